// One IMAP connection over a transport: tags, the deadlines of an
// exchange, the framing of answers, what the server said of itself
// (capabilities, BYE) and the one exchange loop every command goes
// through. A single command is a flight of one; a flight sends its
// commands each with its own tag and reads their completions. Whatever
// way an exchange ends (a bound passed, the stream broke, an exception
// while an answer was read), the rule is written once here: the
// connection is closed and serves nothing more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "imap_client/answers.hpp"
#include "imap_client/command.hpp"
#include "imap_client/response.hpp"
#include "imap_client/transport.hpp"

namespace vantaro::imap {

// What a session may have received unasked while it sat unused before it
// is retired instead of read further.
inline constexpr std::size_t kMaxIdleBytes = std::size_t{1} << 20;
// How long an UNSELECT sent without waiting may take to be answered once
// its session is wanted again; a session whose server has not answered it
// by then is retired.
inline constexpr std::chrono::milliseconds kUnselectAnswerBound{2000};
// Commands of one flight sent before their answers are read.
inline constexpr std::size_t kFlightSize = 100;

struct Timeouts {
  std::chrono::milliseconds connect{15000};
  std::chrono::milliseconds io{60000};
  std::chrono::milliseconds command_total{120000};
  std::chrono::milliseconds message_total{600000};
};

class Connection {
 public:
  Connection(std::unique_ptr<Transport> transport, const Timeouts& timeouts);

  const Timeouts& timeouts() const { return timeouts_; }

  // Takes one untagged answer of the exchange as it arrives, with the
  // index of the command it came under (the earliest not yet completed:
  // servers answer a flight in order); an error ends the exchange and
  // closes the connection.
  using Take = std::function<Result<void>(std::size_t, Response&&)>;

  // The exchange loop. At most `kFlightSize` commands go out before their
  // answers are read; when one of them has a synchronising literal they go
  // one after the other, each literal sent once the server invites it (a
  // tagged answer instead ends the command); a non-synchronising literal
  // goes at once. Each completion restarts the clock of the total
  // bound `total`. One outcome per command, in order: a refusal (NO, BAD)
  // is that command's error; a connection that fails fails every command
  // not yet answered.
  std::vector<Result<Completion>> exchange(std::span<Command> commands, std::chrono::milliseconds total,
                                           const Take& take);
  // A flight of one.
  Result<Completion> exchange(Command& command, std::chrono::milliseconds total,
                              const std::function<Result<void>(Response&&)>& take);

  // Sends `command` and reads until the server's continuation (nullopt:
  // the command runs on, as IDLE does) or its completion. `tag` is set to
  // the command's tag.
  Result<std::optional<Completion>> start(Command& command, std::string& tag,
                                          const std::function<Result<void>(Response&&)>& take);
  // Writes `line` (with its line end) for the command started as `tag`
  // and reads up to its completion, bounded by `total`.
  Result<Completion> finish(const std::string& tag, std::string_view line, std::chrono::milliseconds total,
                            const std::function<Result<void>(Response&&)>& take);

  // Writes `command` without waiting for its answer, which a later
  // `check_idle` reads (within `kUnselectAnswerBound`) and every exchange
  // passes over.
  Result<void> send_unanswered(Command& command);

  // The greeting: the first untagged OK, PREAUTH or BYE.
  Result<void> read_greeting();

  // One answer, waiting at most `timeout` for each read and never past the
  // deadline of the exchange: passing it breaks the connection with the
  // total bound's text, except in a wait that `wait_until` began, where
  // it is the wait's end (`timed_out` set, the connection sound).
  Result<Response> read_response(std::chrono::milliseconds timeout, bool* timed_out = nullptr);
  // Begins a wait that ends at `now + wait` without breaking anything;
  // `end_wait` ends it.
  void wait_until(std::chrono::milliseconds wait);
  void end_wait() { deadline_ends_wait_ = false; }

  // Reads, without waiting, what the server sent while the connection sat
  // unused; first the answer of an UNSELECT sent unanswered, within its
  // bound. Fails, closing the connection, when the server said BYE, closed
  // the connection, sent what cannot be read, more than `kMaxIdleBytes`,
  // or left the UNSELECT unanswered.
  Result<void> check_idle();

  // Breaks the connection with an error of `kind`.
  Result<void> fail(ErrorKind kind, std::string text);
  void close();

  bool broken() const { return broken_; }
  bool refused() const { return refused_; }
  const std::string& bye() const { return bye_; }
  const std::vector<std::string>& capabilities() const { return capabilities_; }
  bool has_capability(std::string_view name) const;
  // Cleared before LOGIN, set when an answer announced capabilities.
  bool capabilities_seen() const { return capabilities_seen_; }
  void forget_capabilities_seen() { capabilities_seen_ = false; }

  // True when a mailbox is selected and a command that changes messages
  // (STORE, COPY, MOVE, EXPUNGE, APPEND) was sent since it was selected.
  bool wrote_in_selected() const { return selected_ && wrote_; }

 private:
  struct Window;
  enum class Stop { Completed, Continuation, Failed };

  std::string next_tag();
  void note(const Response& r);
  // Keeps track of the selected mailbox and of writes in it.
  void note_sent(std::string_view verb);
  void begin_exchange(std::chrono::milliseconds total);
  Result<void> write(std::string& bytes);
  // Sends the command alone, segment by segment, each literal once the
  // server's continuation invites it. False when the command ended
  // before all of it went out.
  bool send_with_literals(Command& command, Window& window, const Take& take);
  // Reads answers until every command of the window is complete or, with
  // `until_continuation`, the server sent a continuation.
  Stop read_answers(Window& window, const Take& take, bool until_continuation);

  std::unique_ptr<Transport> transport_;
  Timeouts timeouts_;
  ResponseReader reader_;
  std::vector<std::string> capabilities_;
  bool capabilities_seen_ = false;
  std::string bye_;
  std::uint32_t tag_counter_ = 0;
  bool broken_ = false;
  bool refused_ = false;
  bool selected_ = false;
  bool wrote_ = false;
  std::string unanswered_tag_;
  Transport::Clock::time_point deadline_;
  std::chrono::milliseconds exchange_total_{0};
  bool deadline_ends_wait_ = false;
};

}  // namespace vantaro::imap
