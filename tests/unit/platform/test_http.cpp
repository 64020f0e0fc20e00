// The HTTP layer: reason phrases, how failures are classed, and one POST
// against the AI endpoint stand-in for each bound (whole-exchange
// time-out, body cap, no redirects, stopping at the status).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "ai_stand_in.hpp"
#include "platform/http.hpp"

namespace vantaro::platform {
namespace {

using namespace std::chrono_literals;
using testing::AiStandIn;

TEST(HttpStatus, StandardPhrasesAndUnknownCodes) {
  // Codes without a phrase of their own, such as 299 and 599, keep their number and get a fixed
  // text in place of the phrase.
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {302, "302 Found"},
      {308, "308 Permanent Redirect"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {299, "299 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text) << code;
}

// The curl code alone does not settle the class. The same CURLE_OPERATION_TIMEDOUT is Timeout
// before the status has arrived and Body after it. Before the status, failures to find or reach
// the host are Connect, and the TLS and protocol errors listed are Send.
TEST(HttpFailures, ClassedByWhereTheyHappen) {
  struct Case {
    CURLcode code;
    bool status_arrived;
    HttpFault fault;
  };
  const Case cases[] = {
      {CURLE_OPERATION_TIMEDOUT, false, HttpFault::Timeout},
      {CURLE_COULDNT_CONNECT, false, HttpFault::Connect},
      // A name that does not resolve: no connection was made either.
      {CURLE_COULDNT_RESOLVE_HOST, false, HttpFault::Connect},
      {CURLE_COULDNT_RESOLVE_PROXY, false, HttpFault::Connect},
      {CURLE_PEER_FAILED_VERIFICATION, false, HttpFault::Send},
      {CURLE_SSL_CONNECT_ERROR, false, HttpFault::Send},
      {CURLE_GOT_NOTHING, false, HttpFault::Send},
      {CURLE_UNSUPPORTED_PROTOCOL, false, HttpFault::Send},
      // Once the status is in, every failure is one of reading the body.
      {CURLE_OPERATION_TIMEDOUT, true, HttpFault::Body},
      {CURLE_PARTIAL_FILE, true, HttpFault::Body},
      {CURLE_RECV_ERROR, true, HttpFault::Body},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_failure(c.code, c.status_arrived), c.fault)
        << curl_easy_strerror(c.code) << " after status: " << c.status_arrived;
  }
}

// GoogleTest builds a new fixture for each test, so scripted replies and recorded requests do not
// carry over from one test to the next.
class HttpPostTest : public ::testing::Test {
 protected:
  // The default bound is long enough that a test which wrongly waits for an endless body fails at
  // the bound instead of hanging.
  HttpPost post(HttpBodyRead read = HttpBodyRead::OnSuccess,
                std::chrono::milliseconds timeout = 20s) {
    HttpPost p;
    p.url = ai.url() + "/api/generate";
    p.body = R"({"x":1})";
    p.timeout = timeout;
    p.read_body = read;
    return p;
  }
  AiStandIn ai;
};

TEST_F(HttpPostTest, SendsTheBodyAsJsonAndReadsTheReply) {
  // Each entry of the script answers one request, in order, so a test that posts twice lists two
  // entries.
  ai.script(Json::array({{{"body", "plain reply"}}}));
  HttpOutcome out = http_post(post());
  // The message is evaluated only when the check fails, so the error is read only when there is
  // one.
  ASSERT_TRUE(out.ok()) << out.error->text;
  EXPECT_EQ(out.reply.status, 200);
  EXPECT_TRUE(out.reply.body_read);
  EXPECT_EQ(out.reply.body, "plain reply");
  Json seen = ai.requests();
  // Must stop the test on failure, since the lines below index the first request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["path"], "/api/generate");
  EXPECT_EQ(seen[0]["body"], R"({"x":1})");
}

TEST_F(HttpPostTest, EndsAtTheStatusWhenTheBodyIsNotWanted) {
  // Bodies that never end: a wait for them would run into the 20 s bound.
  ai.script(Json::array({{{"endless", true}}, {{"endless", true}, {"status", 404}}}));
  HttpOutcome never = http_post(post(HttpBodyRead::Never));
  ASSERT_TRUE(never.ok()) << never.error->text;
  EXPECT_EQ(never.reply.status, 200);
  EXPECT_FALSE(never.reply.body_read);
  // A 404 is still a completed exchange: the outcome is ok and carries the status, and only the
  // reading of the body is left out.
  HttpOutcome not_found = http_post(post(HttpBodyRead::OnSuccess));
  ASSERT_TRUE(not_found.ok()) << not_found.error->text;
  EXPECT_EQ(not_found.reply.status, 404);
  EXPECT_FALSE(not_found.reply.body_read);
}

TEST_F(HttpPostTest, ReadsANonSuccessBodyWhenAskedTo) {
  ai.script(Json::array({{{"status", 500}, {"body", "model not loaded"}}}));
  HttpOutcome out = http_post(post(HttpBodyRead::Always));
  ASSERT_TRUE(out.ok()) << out.error->text;
  EXPECT_EQ(out.reply.status, 500);
  EXPECT_EQ(out.reply.body, "model not loaded");
}

TEST_F(HttpPostTest, BodiesAboveTheCapAreBodyFailures) {
  // The cap is inclusive: 4096 bytes pass, and one byte more is a failure even though the status
  // was a success.
  ai.script(Json::array({{{"size", 4096}}, {{"size", 4097}}}));
  HttpPost p = post();
  p.max_body = 4096;
  HttpOutcome at_cap = http_post(p);
  ASSERT_TRUE(at_cap.ok()) << at_cap.error->text;
  EXPECT_EQ(at_cap.reply.body.size(), 4096u);
  HttpOutcome above = http_post(p);
  ASSERT_FALSE(above.ok());
  EXPECT_EQ(above.error->fault, HttpFault::Body);
  EXPECT_EQ(above.error->text, "reply body larger than 4096 bytes");
}

TEST_F(HttpPostTest, RedirectsAreNotFollowed) {
  for (long code : {301L, 302L, 307L, 308L}) {
    // Drops what the previous code's pass recorded. Without it the count of requests below would
    // grow with each pass.
    ai.clear();
    ai.script(Json::array({{{"status", code}, {"headers", {{"Location", ai.url() + "/elsewhere"}}}}}));
    HttpOutcome out = http_post(post());
    ASSERT_TRUE(out.ok()) << out.error->text;
    EXPECT_EQ(out.reply.status, code);
    EXPECT_FALSE(out.reply.body_read);
    EXPECT_EQ(ai.requests().size(), 1u) << code;
  }
}

TEST_F(HttpPostTest, TheTimeOutBoundsTheWholeExchange) {
  // No status at all: a time-out of the send.
  ai.script(Json::array({{{"never", true}}, {{"endless", true}}}));
  HttpOutcome silent = http_post(post(HttpBodyRead::OnSuccess, 300ms));
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error->fault, HttpFault::Timeout);
  EXPECT_NE(silent.error->text.find("timed out"), std::string::npos) << silent.error->text;
  // The status came, the body never ends: the bound still ends the read.
  HttpOutcome endless = http_post(post(HttpBodyRead::OnSuccess, 300ms));
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error->fault, HttpFault::Body);
}

TEST_F(HttpPostTest, RefusedConnectionsAndUnusableUrls) {
  // Taken before the port is closed, so that one URL below can be built on the real address.
  const std::string base = ai.url();
  ai.close_port();
  HttpPost p = post();
  HttpOutcome refused = http_post(p);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->fault, HttpFault::Connect);

  // In turn: no host, nothing at all, no scheme, a scheme that is not HTTP, and a space inside the
  // URL. The port is closed by now, so a connection attempt with the last one would end as
  // Connect; Send shows that the URL was turned down before that.
  const std::string urls[] = {"/api/generate", "", "127.0.0.1:9/api/generate",
                              "ftp://127.0.0.1:9/api/generate", base + " /api/generate"};
  for (const std::string& url : urls) {
    p.url = url;
    HttpOutcome out = http_post(p);
    ASSERT_FALSE(out.ok()) << url;
    EXPECT_EQ(out.error->fault, HttpFault::Send) << url << ": " << out.error->text;
  }
}

TEST_F(HttpPostTest, SpacesAroundTheUrlAreNotPartOfIt) {
  HttpPost p = post();
  // White space at either end is dropped, unlike the space inside a URL, which makes it unusable.
  // The path must stay intact for the request to succeed.
  p.url = "  " + p.url + "\t";
  HttpOutcome out = http_post(p);
  ASSERT_TRUE(out.ok()) << out.error->text;
  EXPECT_EQ(out.reply.status, 200);
}

}  // namespace
}  // namespace vantaro::platform
