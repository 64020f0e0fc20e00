// A scripted byte stream for the IMAP client: the client's exact lines and
// the server's answers in the order a server would see and send them, on
// a clock of its own (a silence costs no real time). A dialogue runs
// whole and then with the server's bytes split at every byte, so no rule
// of the client may depend on how the stream happens to be cut.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imap_client/session.hpp"
#include "imap_client/transport.hpp"

namespace vantaro::imap::testing {

struct Step {
  enum class Kind { Client, Server, Silence, Close };
  Kind kind;
  std::string bytes;
  std::chrono::milliseconds wait{0};
};

inline Step C(std::string bytes) { return {Step::Kind::Client, std::move(bytes)}; }
inline Step S(std::string bytes) { return {Step::Kind::Server, std::move(bytes)}; }
// The server says nothing for `wait`, then goes on with the script.
inline Step Silence(std::chrono::milliseconds wait) { return {Step::Kind::Silence, {}, wait}; }
// The server closes the connection.
inline Step Closed() { return {Step::Kind::Close, {}}; }

class ScriptedTransport final : public Transport {
 public:
  // `split` 0: what the server sent before the client's next line comes
  // in one read; otherwise no read crosses the server's byte `split`.
  ScriptedTransport(std::vector<Step> steps, std::size_t split) : steps_(std::move(steps)), split_(split) {}

  Result<void> write(std::string_view bytes, std::chrono::milliseconds) override {
    if (closed_) return Err(ErrorKind::connection, "connection is closed");
    // What the server sent before the client writes has been sent, read or not.
    while (at_ < steps_.size() && steps_[at_].kind == Step::Kind::Server) available_ += steps_[at_++].bytes;
    for (char c : bytes) {
      if (at_ >= steps_.size() || steps_[at_].kind != Step::Kind::Client) {
        fault("the client wrote " + std::string(bytes) + " where the script expects " + expected());
        return Err(ErrorKind::connection, "script: unexpected write");
      }
      const std::string& line = steps_[at_].bytes;
      if (line[matched_] != c) {
        fault("the client wrote " + std::string(bytes) + " where the script expects " + expected());
        return Err(ErrorKind::connection, "script: unexpected write");
      }
      if (++matched_ == line.size()) {
        matched_ = 0;
        ++at_;
      }
    }
    return Ok();
  }

  Result<std::size_t> read_some(char* buffer, std::size_t size, std::chrono::milliseconds timeout,
                                bool* timed_out) override {
    if (timed_out != nullptr) *timed_out = false;
    if (closed_) return Err(ErrorKind::connection, "connection is closed");
    while (available_.empty()) {
      if (at_ < steps_.size() && matched_ == 0 && steps_[at_].kind == Step::Kind::Server) {
        while (at_ < steps_.size() && steps_[at_].kind == Step::Kind::Server) available_ += steps_[at_++].bytes;
        break;
      }
      if (at_ < steps_.size() && steps_[at_].kind == Step::Kind::Silence) {
        auto& left = steps_[at_].wait;
        if (timeout >= left) {
          clock_ += left;
          ++at_;
          continue;
        }
        left -= timeout;
      }
      if (at_ < steps_.size() && steps_[at_].kind == Step::Kind::Close) {
        ++at_;
        return std::size_t{0};
      }
      // The server waits for the client (or has nothing more to say).
      clock_ += timeout;
      if (timed_out != nullptr) *timed_out = true;
      return Err(ErrorKind::bound, "timed out after " + std::to_string(timeout.count() / 1000) + " s");
    }
    std::size_t n = std::min(size, available_.size());
    if (split_ > sent_) n = std::min(n, split_ - sent_);
    std::copy_n(available_.data(), n, buffer);
    available_.erase(0, n);
    sent_ += n;
    return n;
  }

  void close() override { closed_ = true; }
  Clock::time_point now() const override { return Clock::time_point{} + std::chrono::hours(1) + clock_; }

  // True when every step ran: the client wrote each expected line and the
  // server's answers were all given.
  // A silence left at the end is no step the client missed.
  bool finished() const {
    return available_.empty() && std::all_of(steps_.begin() + static_cast<std::ptrdiff_t>(at_), steps_.end(),
                                             [](const Step& s) { return s.kind == Step::Kind::Silence; });
  }
  const std::string& fault_text() const { return fault_; }
  std::string expected() const {
    for (std::size_t i = at_; i < steps_.size(); ++i) {
      if (steps_[i].kind == Step::Kind::Client) return steps_[i].bytes.substr(matched_);
    }
    return "nothing more";
  }

 private:
  void fault(std::string text) {
    if (fault_.empty()) fault_ = std::move(text);
  }

  std::vector<Step> steps_;
  std::size_t split_;
  std::size_t at_ = 0;
  std::size_t matched_ = 0;
  std::size_t sent_ = 0;
  std::string available_;
  std::string fault_;
  bool closed_ = false;
  std::chrono::milliseconds clock_{0};
};

inline std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline constexpr const char* kGreeting = "* OK IMAP4rev1 ready\r\n";

// The steps of a login whose server announces `capabilities` in its OK.
inline std::vector<Step> login_steps(const std::string& capabilities) {
  return {C("V0001 LOGIN \"u\" \"p\"\r\n"), S("V0001 OK [CAPABILITY IMAP4rev1 " + capabilities + "] in\r\n")};
}

inline std::size_t server_bytes(const std::vector<Step>& steps) {
  std::size_t n = std::string_view(kGreeting).size();
  for (const Step& s : steps) n += s.kind == Step::Kind::Server ? s.bytes.size() : 0;
  return n;
}

// A session over the script (the greeting first); `run` is the client's
// side and checks what it got.
inline std::unique_ptr<Session> scripted_session(std::vector<Step> steps, std::size_t split,
                                                 ScriptedTransport*& transport) {
  steps.insert(steps.begin(), S(kGreeting));
  auto owned = std::make_unique<ScriptedTransport>(std::move(steps), split);
  transport = owned.get();
  auto session = Session::over(std::move(owned));
  if (!session) {
    ADD_FAILURE() << "no greeting: " << session.error();
    return nullptr;
  }
  return std::make_unique<Session>(std::move(*session));
}

// Runs the dialogue whole, then split at every byte of the server's side
// (`every_split` false: whole only, for a dialogue of a megabyte, whose
// rule is not one of framing).
inline void run_dialogue(const std::vector<Step>& steps, const std::function<void(Session&)>& run,
                         bool every_split = true) {
  const std::size_t total = every_split ? server_bytes(steps) : 1;
  for (std::size_t split = 0; split < total; ++split) {
    SCOPED_TRACE(split == 0 ? std::string("whole") : "split at server byte " + std::to_string(split));
    ScriptedTransport* transport = nullptr;
    auto session = scripted_session(steps, split, transport);
    if (!session) return;
    run(*session);
    EXPECT_EQ(transport->fault_text(), "");
    EXPECT_TRUE(transport->finished()) << "the client stopped before " << transport->expected();
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace vantaro::imap::testing
