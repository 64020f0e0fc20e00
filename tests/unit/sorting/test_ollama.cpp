// The generate request: its URL forms, its exact body, the reading of the
// reply and the failure classes, against the AI endpoint stand-in.
#include <gtest/gtest.h>

#include <string>

#include "ai_stand_in.hpp"
#include "sorting/ollama.hpp"

namespace vantaro::sorting {
namespace {

using namespace std::chrono_literals;
using testing::AiStandIn;

TEST(GenerateUrl, StrictAndLenientForms) {
  struct Case {
    const char* base;
    const char* strict;
    const char* lenient;
  };
  const Case cases[] = {
      {"http://h:11434", "http://h:11434/api/generate", "http://h:11434/api/generate"},
      {"http://h:11434/", "http://h:11434/api/generate", "http://h:11434/api/generate"},
      {"http://h:11434///", "http://h:11434/api/generate", "http://h:11434/api/generate"},
      {"http://h/api/generate", "http://h/api/generate/api/generate", "http://h/api/generate"},
      {"http://h/api/generate//", "http://h/api/generate/api/generate", "http://h/api/generate"},
      {"  http://h/api/generate/ \n", "  http://h/api/generate/ \n/api/generate",
       "http://h/api/generate"},
      {" http://h/ ", " http://h/ /api/generate", "http://h/api/generate"},
      // Unicode white space is trimmed by the lenient form only.
      {"\u00a0http://h\u3000", "\u00a0http://h\u3000/api/generate", "http://h/api/generate"},
      {"http://h/API/GENERATE", "http://h/API/GENERATE/api/generate",
       "http://h/API/GENERATE/api/generate"},
      {"", "/api/generate", "/api/generate"},
      {"/", "/api/generate", "/api/generate"},
  };
  for (const Case& c : cases) {
    // The brackets make leading and trailing white space visible in a failure message.
    EXPECT_EQ(strict_generate_url(c.base), c.strict) << "[" << c.base << "]";
    EXPECT_EQ(lenient_generate_url(c.base), c.lenient) << "[" << c.base << "]";
  }
}

TEST(GenerateBody, MembersInOrderAndOptionsOnlyWithATemperature) {
  // Without a temperature the whole options member is left out, not sent as null or empty. The
  // comparison is on text, so member order and escaping count too.
  EXPECT_EQ(generate_body("llama3", "Say \"hi\"\n", std::nullopt),
            R"({"model":"llama3","prompt":"Say \"hi\"\n","stream":false})");
  EXPECT_EQ(generate_body("m", "p", 0.1),
            R"({"model":"m","prompt":"p","stream":false,"options":{"temperature":0.1}})");
}

TEST(GenerateFailureText, FillsTheCallersText) {
  EXPECT_EQ(failure_message({GenerateFault::Status, "404 Not Found"}, kOllamaFailureTexts),
            "Ollama returned error: 404 Not Found");
  // The fault picks the sentence and the detail fills it in; a time-out is worded as a failed
  // request.
  EXPECT_EQ(failure_message({GenerateFault::Timeout, "Operation timed out"}, kOllamaFailureTexts),
            "Ollama request failed: Operation timed out");
  EXPECT_EQ(failure_message({GenerateFault::Unreadable, "bad"}, kOllamaFailureTexts),
            "Failed to parse Ollama response: bad");
}

class GenerateTest : public ::testing::Test {
 protected:
  GenerateOutcome ask(bool read_reply = true, std::chrono::milliseconds timeout = 20s) {
    GenerateRequest r;
    r.url = strict_generate_url(ai.url());
    r.model = "m";
    r.prompt = "p";
    r.timeout = timeout;
    r.read_reply = read_reply;
    return ollama_generate(r);
  }
  // Googletest builds a new fixture for each test, so scripted replies, a default reply or a
  // closed port do not carry over to the next one.
  AiStandIn ai;
};

TEST_F(GenerateTest, TheAnswerIsTheResponseStringAlone) {
  struct Case {
    Json reply;
    const char* answer;
  };
  // A JSON reply whose "response" is missing or not a string, or that is not an object at all,
  // still succeeds, with an empty answer. Status 201 shows that success is not limited to 200.
  const Case cases[] = {
      {{{"response", "  Yes.\n"}}, "  Yes.\n"},  // returned exactly as received
      {{{"json", {{"response", 5}}}}, ""},
      {{{"json", {{"response", nullptr}}}}, ""},
      {{{"json", {{"done", true}}}}, ""},
      {{{"json", Json::array({"response"})}}, ""},
      {{{"json", "response"}}, ""},
      {{{"status", 201}, {"response", "made"}}, "made"},
  };
  for (const Case& c : cases) {
    ai.script(Json::array({c.reply}));
    GenerateOutcome out = ask();
    // The streamed text is evaluated only when the assertion fails, so failure is dereferenced
    // only when there is one.
    ASSERT_TRUE(out.ok()) << c.reply.dump() << ": " << out.failure->detail;
    EXPECT_EQ(out.answer, c.answer) << c.reply.dump();
  }
}

TEST_F(GenerateTest, FailureClasses) {
  struct Case {
    Json reply;
    GenerateFault fault;
    const char* detail;  // nullptr: the client's own text
  };
  // The status is judged before the body: the 404 carries a response that is not used, and the 302
  // is reported, not followed. The last row is one byte over the limit, 16 << 20 = 16777216.
  const Case cases[] = {
      {{{"status", 404}, {"response", "x"}}, GenerateFault::Status, "404 Not Found"},
      {{{"status", 302}, {"headers", {{"Location", "/"}}}}, GenerateFault::Status, "302 Found"},
      {{{"status", 599}}, GenerateFault::Status, "599 <unknown status code>"},
      {{{"body", "not json"}}, GenerateFault::Unreadable, nullptr},
      {{{"body", ""}}, GenerateFault::Unreadable, nullptr},
      {{{"size", (16 << 20) + 1}}, GenerateFault::Unreadable, "reply body larger than 16777216 bytes"},
  };
  for (const Case& c : cases) {
    ai.script(Json::array({c.reply}));
    GenerateOutcome out = ask();
    // This must stop the test on success, because the lines below dereference failure.
    ASSERT_FALSE(out.ok()) << c.reply.dump();
    EXPECT_EQ(out.failure->fault, c.fault) << c.reply.dump();
    // Rows without a fixed detail still have to give some text, which the check after this block
    // covers.
    if (c.detail != nullptr) {
      EXPECT_EQ(out.failure->detail, c.detail);
    }
    EXPECT_FALSE(out.failure->detail.empty());
  }
}

TEST_F(GenerateTest, AReplyThatIsNotReadOnlyNeedsItsStatus) {
  // The three calls below take these replies in order, so the calls and the list must stay in
  // step.
  ai.script(Json::array({{{"body", "not json"}}, {{"endless", true}}, {{"status", 500}}}));
  EXPECT_TRUE(ask(false).ok());
  // The body of this reply never ends, so waiting for all of it could not succeed; the status
  // alone decides.
  EXPECT_TRUE(ask(false).ok());
  GenerateOutcome failed = ask(false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure->detail, "500 Internal Server Error");
}

// A short bound stands in for the long ones of the callers (the 120 s of
// the search among them): an endpoint that never answers ends in a send
// time-out, not a wait without end.
TEST_F(GenerateTest, AnEndpointThatNeverAnswersTimesOut) {
  // The 500 ms passed below replaces the helper's 20 s and keeps the test short.
  ai.set_default({{"never", true}});
  GenerateOutcome out = ask(true, 500ms);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.failure->fault, GenerateFault::Timeout);
}

TEST_F(GenerateTest, NoConnectionIsAConnectionFailure) {
  // The port is closed before the request goes out, so the outcome must be Connect and not
  // Timeout.
  ai.close_port();
  GenerateOutcome out = ask();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.failure->fault, GenerateFault::Connect);
}

}  // namespace
}  // namespace vantaro::sorting
