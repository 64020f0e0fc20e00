/*
 * Sends IMAP commands over one transport and pairs the server's answers with them by tag. A write
 * passes through `exchange`, `start` or `finish`, which build a `Window` of open tags;
 * `read_answers` then takes responses one at a time from `read_response` until each tag has its
 * outcome or a continuation arrives. `note` sees each parsed response first, so capabilities, BYE
 * and the answer to an unanswered command are recorded whichever loop is reading. All reads in an
 * exchange share `deadline_`, which must be set before reading starts. Once `broken_` is set, the
 * entry points that send or read return an error.
 */
#include "imap_client/connection.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "helpers/text.hpp"

namespace vantaro::imap {

namespace {

using helpers::ascii_equal_ignore_case;
using helpers::ascii_starts_with_ignore_case;
using helpers::ascii_upper;

// Closes the connection when an exception leaves the scope: the exchange
// stopped somewhere inside an answer (a failed allocation while a literal
// was read), and nothing may read on from there.
class ClosesOnThrow {
 public:
  explicit ClosesOnThrow(Connection& connection) : connection_(connection) {}
  ClosesOnThrow(const ClosesOnThrow&) = delete;
  ClosesOnThrow& operator=(const ClosesOnThrow&) = delete;
  ~ClosesOnThrow() {
    if (std::uncaught_exceptions() > exceptions_) connection_.close();
  }

 private:
  Connection& connection_;
  // Counted at construction, so an object made while an earlier exception is already unwinding
  // closes the connection only for a new one.
  int exceptions_ = std::uncaught_exceptions();
};

// Commands that change messages of a mailbox.
bool is_write(std::string_view verb) {
  // The whole verb must match, so "UID STORE" needs its own entry beside "STORE".
  for (std::string_view w : {"UID STORE", "UID COPY", "UID MOVE", "UID EXPUNGE", "STORE", "COPY", "MOVE",
                             "EXPUNGE", "APPEND"}) {
    if (ascii_equal_ignore_case(verb, w)) return true;
  }
  return false;
}

// Fractions are cut off: 1500 ms reads "1 s".
std::string seconds_text(std::chrono::milliseconds d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

// Overwrites what was written: a line may carry a password.
void wipe(std::string& bytes) {
  // Filled before clearing, since `clear` alone only resets the length and leaves the characters
  // in the buffer.
  std::fill(bytes.begin(), bytes.end(), '\0');
  bytes.clear();
}

// The result refers to `take` and does not own it, so it may be called only while the caller's
// function object is alive.
Connection::Take untagged_only(const std::function<Result<void>(Response&&)>& take) {
  return [&take](std::size_t, Response&& r) { return take(std::move(r)); };
}

}  // namespace

// The commands of one write: their tags, the outcome of each command of
// the exchange, how many are still open and the earliest of them.
struct Connection::Window {
  // The index counts through the whole exchange, not this write: in a second flight of 100,
  // tags[0] belongs to command 100.
  std::vector<std::pair<std::string, std::size_t>> tags;  // tag, index of the command
  // Shared by all windows of an exchange; an empty slot means the command has no outcome yet.
  std::vector<std::optional<Result<Completion>>>& done;
  std::size_t open = 0;
  // A position in `tags`, not in `done`.
  std::size_t next = 0;

  // Fails every command of the exchange not yet answered.
  void fail_open(const Error& error) {
    // This reaches commands of later flights too, which `exchange` then skips because their slots
    // are filled.
    for (auto& d : done) {
      if (!d) d = error;
    }
    open = 0;
  }
};

Connection::Connection(std::unique_ptr<Transport> transport, const Timeouts& timeouts)
    : transport_(std::move(transport)), timeouts_(timeouts) {}

std::string Connection::next_tag() {
  char buf[16];
  // The first tag is V0001. The number grows to five digits and wraps from V99999 to V0000, so a
  // tag is unique only among recent commands.
  std::snprintf(buf, sizeof buf, "V%04u", static_cast<unsigned>(++tag_counter_ % 100000));
  return buf;
}

Result<void> Connection::fail(ErrorKind kind, std::string text) {
  close();
  return Err(kind, std::move(text));
}

void Connection::close() {
  // Nothing sets this back, so a connection that has failed cannot be used again.
  broken_ = true;
  transport_->close();
}

bool Connection::has_capability(std::string_view name) const {
  return std::any_of(capabilities_.begin(), capabilities_.end(),
                     [&](const std::string& c) { return ascii_equal_ignore_case(c, name); });
}

// Remembers what any response tells about the connection itself.
void Connection::note(const Response& r) {
  // A new announcement replaces the whole list, so capabilities that the server no longer names
  // after login disappear.
  if (r.kind == Response::Kind::Untagged && r.name == "CAPABILITY" && !r.number) {
    capabilities_.clear();
    for (const Value& v : r.values) capabilities_.push_back(ascii_upper(v.str()));
    capabilities_seen_ = true;
  } else if (r.is_status() && r.code_name() == "CAPABILITY") {
    capabilities_.clear();
    const std::string words = r.code_args();
    for (auto w : split_words(words)) capabilities_.push_back(ascii_upper(w));
    capabilities_seen_ = true;
  }
  if (r.kind == Response::Kind::Untagged && r.status == "BYE") bye_ = r.text;
  // Clearing the tag is what lets `check_idle` stop waiting, also when an ordinary exchange
  // happened to read the answer.
  if (r.kind == Response::Kind::Tagged && !unanswered_tag_.empty() && r.tag == unanswered_tag_) {
    unanswered_tag_.clear();
  }
}

// Called before the bytes go out, whatever the answer will be: a write whose answer is lost may
// still have changed the mailbox.
void Connection::note_sent(std::string_view verb) {
  if (ascii_equal_ignore_case(verb, "SELECT") || ascii_equal_ignore_case(verb, "EXAMINE")) {
    selected_ = true;
    wrote_ = false;
  } else if (ascii_equal_ignore_case(verb, "UNSELECT") || ascii_equal_ignore_case(verb, "CLOSE")) {
    selected_ = false;
    wrote_ = false;
  } else if (is_write(verb)) {
    wrote_ = true;
  }
}

void Connection::begin_exchange(std::chrono::milliseconds total) {
  // Kept beside the deadline because each completion restarts the clock with it and the time-out
  // text names it.
  exchange_total_ = total;
  deadline_ = transport_->now() + total;
}

void Connection::wait_until(std::chrono::milliseconds wait) {
  deadline_ = transport_->now() + wait;
  deadline_ends_wait_ = true;
}

Result<void> Connection::write(std::string& bytes) {
  auto written = transport_->write(bytes, timeouts_.io);
  // Wiped after success and failure alike; the caller's string is empty afterwards and can be
  // filled again.
  wipe(bytes);
  if (!written) return fail(ErrorKind::connection, written.error());
  return Ok();
}

Result<Response> Connection::read_response(std::chrono::milliseconds timeout, bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  if (broken_) return Err(ErrorKind::connection, "connection is closed");
  char buffer[65536];
  while (true) {
    // One read can bring several answers, so those already buffered are handed out before the
    // transport is asked again.
    if (auto parsed = reader_.next()) {
      if (!parsed->ok) {
        // A bound passed is said as it is; any other fault is a malformed answer.
        if (parsed->fatal) return fail(ErrorKind::bound, parsed->error).take_error();
        return fail(ErrorKind::malformed, "malformed response from the server: " + parsed->error).take_error();
      }
      note(parsed->response);
      return std::move(parsed->response);
    }
    // Cut to whole milliseconds, so less than one millisecond left counts as the deadline passed
    // and no read is tried.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - transport_->now());
    // Tells which bound a time-out belongs to. With 3000 ms left and a `timeout` of 60000, the
    // read waits 3000 ms and running out means the deadline; with 90000 ms left it waits 60000 ms
    // and means a silent server.
    const bool deadline_first = left < timeout;
    bool read_timed_out = false;
    auto n = left.count() > 0 ? transport_->read_some(buffer, sizeof buffer, deadline_first ? left : timeout,
                                                      &read_timed_out)
                              : Result<std::size_t>(Err(ErrorKind::bound, "timed out"));
    if (left.count() <= 0) read_timed_out = true;
    if (!n) {
      if (read_timed_out && (deadline_first || left.count() <= 0)) {
        // In a wait, the deadline is an expected end: the error is returned without `fail`, so the
        // connection stays open.
        if (deadline_ends_wait_) {
          if (timed_out != nullptr) *timed_out = true;
          return Err(ErrorKind::bound, n.error());
        }
        return fail(ErrorKind::bound,
                    "timed out after " + seconds_text(exchange_total_) + " in total waiting for the server")
            .take_error();
      }
      // A caller that passes `timed_out` handles a silent server itself and keeps the connection;
      // for the others the same silence closes it.
      if (read_timed_out && timed_out != nullptr) {
        *timed_out = true;
        return Err(ErrorKind::bound, n.error());
      }
      return fail(read_timed_out ? ErrorKind::bound : ErrorKind::connection, n.error()).take_error();
    }
    // A read of zero bytes is the end of the stream; an earlier BYE is added because it usually
    // holds the server's reason.
    if (*n == 0) {
      std::string text = "connection closed by the server";
      if (!bye_.empty()) text += " (BYE " + bye_ + ")";
      return fail(ErrorKind::connection, text).take_error();
    }
    reader_.feed(std::string_view(buffer, *n));
  }
}

// A server whose login service is still starting may first send "* OK
// Waiting for authentication process to respond." and greet properly
// afterwards.
Result<void> Connection::read_greeting() {
  // Sets one deadline for the whole greeting, so repeated "Waiting" lines cannot extend it.
  begin_exchange(timeouts_.command_total);
  while (true) {
    auto r = read_response(timeouts_.io);
    if (!r) return Err(r.error_kind(), "no greeting: " + r.error());
    if (r->kind != Response::Kind::Untagged || !r->is_status()) continue;
    if (r->status == "BYE") return fail(ErrorKind::refused, "server refused the connection: " + r->text);
    if (r->status == "OK" && ascii_starts_with_ignore_case(r->text, "Waiting for authentication")) continue;
    return Ok();
  }
}

Connection::Stop Connection::read_answers(Window& window, const Take& take, bool until_continuation) {
  // An open command guarantees an empty slot, so the skip below stays within `tags`. If the second
  // of three commands completes first, `next` stays at 0; once the first completes too, it moves
  // to 2.
  while (window.open > 0) {
    while (window.done[window.tags[window.next].second]) ++window.next;
    auto r = read_response(timeouts_.io);
    if (!r) {
      window.fail_open(r.failure());
      return Stop::Failed;
    }
    if (r->kind == Response::Kind::Tagged) {
      auto found = std::find_if(window.tags.begin(), window.tags.end(),
                                [&](const auto& t) { return t.first == r->tag; });
      // Covers the late answer to a command sent unanswered, and a second completion for one tag,
      // which would otherwise lower `open` twice.
      if (found == window.tags.end() || window.done[found->second]) continue;  // not ours: ignored
      if (r->status != "OK") {
        // A refusal settles only this command; the connection stays open and the rest of the
        // window is still read.
        refused_ = true;
        window.done[found->second] = refusal(r->status, r->code, r->text);
      } else {
        window.done[found->second] = Completion{r->status, r->code, r->text, {}};
      }
      --window.open;
      begin_exchange(exchange_total_);
      continue;
    }
    if (r->kind == Response::Kind::Continuation) {
      // The window stays open here: the caller sends what was invited and reads on with the same
      // tag.
      if (until_continuation) return Stop::Continuation;
      window.fail_open(fail(ErrorKind::malformed, "unexpected continuation request from the server").failure());
      return Stop::Failed;
    }
    // Untagged answers carry no tag, so they are credited to the earliest open command. An error
    // from `take` leaves the other answers unread, hence the connection is closed.
    if (auto took = take(window.tags[window.next].second, std::move(*r)); !took) {
      window.fail_open(fail(took.error_kind(), took.error()).failure());
      return Stop::Failed;
    }
  }
  return Stop::Completed;
}

bool Connection::send_with_literals(Command& command, Window& window, const Take& take) {
  std::string out = window.tags.front().first + " ";
  const auto& segments = command.segments();
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const auto& seg = segments[s];
    out += seg.text;
    out += "\r\n";
    // A literal is written only together with the segment after it, so the last segment must have
    // none.
    if (seg.has_literal && seg.at_once) {
      out += seg.literal;
      continue;
    }
    if (auto written = write(out); !written) {
      window.fail_open(written.failure());
      return false;
    }
    if (!seg.has_literal) break;
    // A tagged answer instead of the invitation ends the command.
    if (read_answers(window, take, true) != Stop::Continuation) return false;
    // Goes out at the start of the next write, ahead of the following segment's text.
    out = seg.literal;
  }
  return true;
}

std::vector<Result<Completion>> Connection::exchange(std::span<Command> commands, std::chrono::milliseconds total,
                                                     const Take& take) {
  ClosesOnThrow on_throw(*this);
  const std::size_t n = commands.size();
  std::vector<std::optional<Result<Completion>>> done(n);
  // A synchronising literal waits for the server: such commands go one
  // after the other. Otherwise at most `kFlightSize` go out before their
  // answers are read: a server that reads a command only once it has
  // answered the earlier ones, while this side writes and does not read,
  // would otherwise wait on its full output for ever.
  const bool alone =
      std::any_of(commands.begin(), commands.end(), [](const Command& c) { return c.waits_for_continuation(); });
  // For 250 commands without a waiting literal the flights are 0 to 99, 100 to 199 and 200 to 249.
  const std::size_t size = alone ? 1 : kFlightSize;
  for (std::size_t from = 0; from < n; from += size) {
    const std::size_t to = std::min(n, from + size);
    Window window{{}, done};
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
      if (done[i]) continue;  // failed with an earlier part of the exchange
      // An invalid command gets its error without a tag or a byte sent, and the others still go
      // out.
      if (!commands[i].valid()) {
        done[i] = Err(ErrorKind::input, commands[i].error());
        continue;
      }
      if (broken_) {
        done[i] = Err(ErrorKind::connection, "connection is closed");
        continue;
      }
      note_sent(commands[i].verb());
      window.tags.emplace_back(next_tag(), i);
      // `send_with_literals` writes this one itself, stopping at each literal that needs an
      // invitation.
      if (alone) continue;
      out += window.tags.back().first + " ";
      for (const auto& seg : commands[i].segments()) {
        out += seg.text;
        out += "\r\n";
        if (seg.has_literal) out += seg.literal;
      }
    }
    // With no tag issued there is nothing to write or wait for.
    if (window.tags.empty()) continue;
    window.open = window.tags.size();
    begin_exchange(total);
    if (alone) {
      if (!send_with_literals(commands[from], window, take)) continue;
    } else if (auto written = write(out); !written) {
      window.fail_open(written.failure());
      continue;
    }
    read_answers(window, take, false);
  }
  std::vector<Result<Completion>> results;
  results.reserve(n);
  // Each slot is filled by now: by a check before sending, by a completion, or by `fail_open`.
  for (auto& d : done) results.push_back(std::move(*d));
  return results;
}

Result<Completion> Connection::exchange(Command& command, std::chrono::milliseconds total,
                                        const std::function<Result<void>(Response&&)>& take) {
  auto done = exchange(std::span<Command>(&command, 1), total, untagged_only(take));
  return std::move(done.front());
}

Result<std::optional<Completion>> Connection::start(Command& command, std::string& tag,
                                                    const std::function<Result<void>(Response&&)>& take) {
  ClosesOnThrow on_throw(*this);
  if (!command.valid()) return Err(ErrorKind::input, command.error());
  if (broken_) return Err(ErrorKind::connection, "connection is closed");
  std::vector<std::optional<Result<Completion>>> done(1);
  Window window{{}, done};
  note_sent(command.verb());
  tag = next_tag();
  window.tags.emplace_back(tag, 0);
  window.open = 1;
  begin_exchange(timeouts_.command_total);
  // Only the first segment is sent, so this serves commands without literals.
  std::string out = tag + " " + command.segments().front().text + "\r\n";
  if (auto written = write(out); !written) return std::move(written).take_error();
  // Empty means the command is still running; `finish` must later be given the same `tag`.
  if (read_answers(window, untagged_only(take), true) == Stop::Continuation) return std::optional<Completion>();
  Result<Completion> completed = std::move(*done.front());
  if (!completed) return std::move(completed).take_error();
  return std::optional<Completion>(std::move(*completed));
}

Result<Completion> Connection::finish(const std::string& tag, std::string_view line, std::chrono::milliseconds total,
                                      const std::function<Result<void>(Response&&)>& take) {
  ClosesOnThrow on_throw(*this);
  if (broken_) return Err(ErrorKind::connection, "connection is closed");
  std::vector<std::optional<Result<Completion>>> done(1);
  // Opens a fresh window under the old tag, so that the completion of the command begun by `start`
  // is recognised. A further continuation is now an error.
  Window window{{{tag, 0}}, done};
  window.open = 1;
  begin_exchange(total);
  std::string out(line);
  out += "\r\n";
  if (auto written = write(out); !written) return std::move(written).take_error();
  read_answers(window, untagged_only(take), false);
  return std::move(*done.front());
}

Result<void> Connection::send_unanswered(Command& command) {
  if (!command.valid()) return Err(ErrorKind::input, command.error());
  if (broken_) return Err(ErrorKind::connection, "connection is closed");
  note_sent(command.verb());
  const std::string tag = next_tag();
  std::string out = tag + " " + command.segments().front().text + "\r\n";
  if (auto written = write(out); !written) return written;
  // Set only after the write succeeded, so `check_idle` does not wait for a command that failed to
  // go out.
  unanswered_tag_ = tag;
  return Ok();
}

Result<void> Connection::check_idle() {
  ClosesOnThrow on_throw(*this);
  if (broken_) return Err(ErrorKind::connection, "connection is closed");
  auto said_bye = [this] { return fail(ErrorKind::connection, "the server ended the session (BYE " + bye_ + ")"); };
  // A BYE may have been noted by an earlier exchange that still completed.
  if (!bye_.empty()) return said_bye();
  // An UNSELECT sent unanswered is waited for, within its bound: a server
  // that read it and is silent since would hold the next command for the
  // whole read time-out.
  const Transport::Clock::time_point unselect_deadline = transport_->now() + kUnselectAnswerBound;
  char buffer[65536];
  std::size_t received = 0;
  while (true) {
    // What the reader already holds first, then what the connection has.
    while (auto parsed = reader_.next()) {
      if (!parsed->ok) {
        if (parsed->fatal) return fail(ErrorKind::bound, parsed->error);
        return fail(ErrorKind::malformed, "malformed response from the server: " + parsed->error);
      }
      note(parsed->response);
      if (!bye_.empty()) return said_bye();
    }
    std::chrono::milliseconds wait{0};
    if (!unanswered_tag_.empty()) {
      // The bound covers all reads together: 500 ms after the start, 1500 ms of the 2000 remain.
      wait = std::chrono::duration_cast<std::chrono::milliseconds>(unselect_deadline - transport_->now());
      if (wait.count() <= 0) {
        return fail(ErrorKind::bound, "no answer to UNSELECT within " + seconds_text(kUnselectAnswerBound));
      }
    }
    bool timed_out = false;
    auto n = transport_->read_some(buffer, sizeof buffer, wait, &timed_out);
    if (!n && !timed_out) return fail(ErrorKind::connection, n.error());
    // Nothing more has arrived and no answer is owed, so the session can be used.
    if (!n && unanswered_tag_.empty()) return Ok();
    // Timed out with an answer still owed: the next round finds the bound passed and fails there.
    if (!n) continue;
    if (*n == 0) return fail(ErrorKind::connection, "connection closed by the server");
    // Summed over all reads of this call and checked before feeding, so a flood is not buffered
    // without limit.
    received += *n;
    if (received > kMaxIdleBytes) {
      return fail(ErrorKind::bound, "more than " + std::to_string(kMaxIdleBytes) +
                                        " bytes sent unasked while the session was unused");
    }
    reader_.feed(std::string_view(buffer, *n));
  }
}

}  // namespace vantaro::imap
