/*
 * Runs one IMAP connection over TLS, from the greeting to the close. Most commands go through
 * `exchange`: `send` writes the tagged line and any literals, then `await_completion` reads until
 * that tag is answered and passes untagged answers to the command's callback. `read_response` sits
 * below both, feeding the reader, holding the deadline and noting capabilities and BYE. Once
 * `fail` or `close` has set `broken_`, nothing more is exchanged. IDLE spans three calls, start,
 * wait and done, and `flight` sends many commands before reading their answers.
 */
#include "imap_client/session.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include "helpers/text.hpp"
#include "imap_client/uid_sets.hpp"

namespace vantaro::imap {

namespace {

using helpers::ascii_equal_ignore_case;
using helpers::ascii_starts_with_ignore_case;
using helpers::ascii_upper;

// Takes digits only: an empty text, a sign, a blank or more than 20 characters gives nullopt, not
// a partly read number.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || s.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t next = n * 10 + static_cast<unsigned>(c - '0');
    if (next < n) return std::nullopt;
    n = next;
  }
  return n;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  auto n = parse_number(s);
  // 4294967295 passes and 4294967296 gives nullopt; an oversized number is not cut to its low 32
  // bits.
  if (!n || *n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t from = i;
    while (i < s.size() && s[i] != ' ') ++i;
    // Runs of blanks make no empty words, so " A  B " gives "A" and "B".
    if (i > from) out.emplace_back(s.substr(from, i - from));
  }
  return out;
}

// The keep-alive some servers send while idling.
bool is_keep_alive(const Response& r) {
  // The code must be empty: an OK that carries a response code counts as news even with this text.
  return r.kind == Response::Kind::Untagged && r.status == "OK" && r.code.empty() &&
         ascii_equal_ignore_case(r.text, "Still here");
}

// A change of the selected mailbox: new, recent or removed messages, or a
// message's flags.
bool reports_mailbox_change(const Response& r) {
  return r.kind == Response::Kind::Untagged && r.number &&
         (r.name == "EXISTS" || r.name == "RECENT" || r.name == "EXPUNGE" || r.name == "FETCH");
}

// Reads the FETCH list as pairs of name and value and moves the contents out of `r`. Whatever a
// caller needs from the response, such as its footprint, must be taken before the call. Without a
// list only `seq` is set.
FetchItem fetch_item(Response&& r) {
  FetchItem item;
  item.seq = r.number.value_or(0);
  if (r.values.empty() || !r.values[0].is_list()) return item;
  auto& attrs = r.values[0].items;
  // Stops before a last name that has no value, so `attrs[i + 1]` exists in each pass.
  for (std::size_t i = 0; i + 1 < attrs.size(); i += 2) {
    std::string name = ascii_upper(attrs[i].text);
    Value& v = attrs[i + 1];
    if (name == "UID") {
      item.uid = parse_u32(v.str());
    } else if (name == "FLAGS" && v.is_list()) {
      std::vector<std::string> flags;
      flags.reserve(v.items.size());
      for (Value& f : v.items) flags.push_back(std::move(f.text));
      // `FLAGS ()` gives an empty list, while an answer without FLAGS leaves `flags` unset;
      // callers tell the two apart.
      item.flags = std::move(flags);
    } else if (name == "RFC822.SIZE") {
      // Has to come before the `RFC822` prefix test below, which would take the size for a message
      // section.
      item.size = parse_number(v.str());
    } else if (name.rfind("BODY[", 0) == 0 || name.rfind("BINARY[", 0) == 0 ||
               name.rfind("RFC822", 0) == 0) {
      std::optional<std::string> content;
      // An atom is accepted as content too. NIL records the section name with no content.
      if (v.is_string() || v.kind == Value::Kind::Atom) content = std::move(v.text);
      item.sections.emplace_back(std::move(name), std::move(content));
    } else {
      item.others.emplace_back(std::move(name), std::move(v));
    }
  }
  return item;
}

// The memory a kept answer holds, near enough: its strings and values.
std::size_t footprint(const Value& v) {
  // Literal bytes sit in `text`, so a fetched message counts in full. The recursion over lists is
  // no deeper than the parser allows.
  std::size_t n = sizeof(Value) + v.text.size();
  for (const Value& item : v.items) n += footprint(item);
  return n;
}

std::size_t footprint(const Response& r) {
  std::size_t n = sizeof(Response) + r.tag.size() + r.status.size() + r.code.size() + r.text.size() +
                  r.name.size();
  for (const Value& v : r.values) n += footprint(v);
  return n;
}

// Counts what one command keeps of the untagged answers; past either bound
// the command fails.
class KeptAnswers {
 public:
  explicit KeptAnswers(std::size_t max_bytes = kMaxAnswerBytes) : max_bytes_(max_bytes) {}

  // One more answer kept, holding `bytes`.
  Result<void> add(std::size_t bytes) {
    // The answer that reaches `kMaxAnswers` is still taken and the next one fails. Adding zero
    // bytes counts the answer alone, as `newest_uids` does.
    if (++answers_ > kMaxAnswers) {
      return Err("too many answers from the server (more than " + std::to_string(kMaxAnswers) + ")");
    }
    bytes_ += bytes;
    if (bytes_ > max_bytes_) {
      return Err("answers from the server too large (more than " + std::to_string(max_bytes_) + " bytes)");
    }
    return Ok();
  }
  Result<void> add(const Response& r) { return add(footprint(r)); }

 private:
  std::size_t max_bytes_;
  std::size_t answers_ = 0;
  std::size_t bytes_ = 0;
};

// An untagged status answer without a response code ("* OK Still here"):
// nothing a command reads (a BYE is noted as it comes).
bool carries_nothing(const Response& r) {
  return r.kind == Response::Kind::Untagged && r.is_status() && r.code.empty();
}

bool is_fetch(const Response& r) {
  // Callers dereference `r.number` right after this test, so the check for it has to stay.
  return r.kind == Response::Kind::Untagged && r.number && r.name == "FETCH";
}

// What a SELECT keeps of one untagged answer: EXISTS, FLAGS and the
// response codes UIDVALIDITY and UIDNEXT.
Result<void> take_select_answer(const Response& r, SelectInfo& info, KeptAnswers& bounds) {
    const bool exists = r.number && r.name == "EXISTS";
    const bool flags = r.name == "FLAGS" && !r.values.empty() && r.values[0].is_list();
    const bool coded = r.status == "OK" && !r.code.empty();
    // Answers that give nothing to keep return before the count, so they do not use up the bound.
    if (!exists && !flags && !coded) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    if (exists) info.exists = *r.number;
    if (flags) {
      // The last FLAGS answer wins; lists are not merged.
      info.flags.clear();
      for (const Value& f : r.values[0].items) info.flags.push_back(f.str());
    }
    if (coded) {
      const std::string code = r.code_name();
      // An argument that is no 32-bit number resets the value, even one set by an earlier answer.
      if (code == "UIDVALIDITY") info.uid_validity = parse_u32(r.code_args());
      if (code == "UIDNEXT") info.uid_next = parse_u32(r.code_args());
    }
    return Ok();
}

// For commands whose callers read only the tagged completion.
Result<void> drop_all(Response&&) { return Ok(); }

// Zero means no override. Atomic, so one thread may set it while another reads it.
std::atomic<std::int64_t> test_total_ms{0};

// Closes the session when an exception leaves the scope: the exchange
// stopped somewhere inside an answer (a failed allocation while a literal
// was read), and nothing may read on from there.
class ClosesOnThrow {
 public:
  explicit ClosesOnThrow(Session& session) : session_(session) {}
  ClosesOnThrow(const ClosesOnThrow&) = delete;
  ClosesOnThrow& operator=(const ClosesOnThrow&) = delete;
  ~ClosesOnThrow() {
    // Compares with the count at construction rather than with zero, so a guard made while another
    // exception is already unwinding does not close the session on a normal return.
    if (std::uncaught_exceptions() > exceptions_) session_.close();
  }

 private:
  Session& session_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

Timeouts default_timeouts() {
  Timeouts t;
  if (const std::int64_t ms = test_total_ms.load(); ms > 0) {
    // The override shortens the two totals; the connect and per-read times keep their defaults.
    t.command_total = std::chrono::milliseconds(ms);
    t.message_total = std::chrono::milliseconds(ms);
  }
  return t;
}

void set_total_bounds_for_tests(std::chrono::milliseconds total) { test_total_ms.store(total.count()); }

std::string refusal_text(const std::string& status, const std::string& code,
                         const std::string& text) {
  // "NO", "TRYCREATE" and "No such mailbox" give `NO [TRYCREATE] No such mailbox`; an empty code
  // leaves no brackets behind.
  std::string out = status;
  if (!code.empty()) out += " [" + code + "]";
  if (!text.empty()) out += " " + text;
  return out;
}

std::vector<FetchItem> fetch_items(std::vector<Response>&& responses) {
  std::vector<FetchItem> out;
  out.reserve(responses.size());
  for (Response& r : responses) {
    if (is_fetch(r)) out.push_back(fetch_item(std::move(r)));
  }
  return out;
}

// The first matching key decides. A section answered with NIL and one that is missing both give
// nullptr. The pointer leads into this item and is valid only while the item is unchanged.
const std::string* FetchItem::section(std::string_view name) const {
  for (const auto& [key, content] : sections) {
    if (ascii_equal_ignore_case(key, name)) return content ? &*content : nullptr;
  }
  return nullptr;
}

// For keys whose end the caller does not know: "BODY[TEXT]" finds `BODY[TEXT]<0>`, the key of a
// partial fetch.
const std::string* FetchItem::section_starting(std::string_view prefix) const {
  for (const auto& [key, content] : sections) {
    if (ascii_starts_with_ignore_case(key, prefix)) return content ? &*content : nullptr;
  }
  return nullptr;
}

Session::Session(platform::TlsStream stream, const Timeouts& timeouts)
    : stream_(std::move(stream)), timeouts_(timeouts) {}

// Connects, shakes hands and reads the greeting, in that order; the first failure ends the
// attempt. The session returned has not sent any command yet.
Result<Session> Session::connect(const std::string& host, std::uint16_t port,
                                 const platform::TlsClientConfig& tls, const Timeouts& timeouts) {
  // A C-string interface would read the name only up to the NUL, so the host reached could differ
  // from the one given.
  if (host.find('\0') != std::string::npos) return Err("host name holds a NUL character");
  auto socket = platform::tcp_connect(host, port, timeouts.connect);
  if (!socket) return Err(socket.error());
  auto stream = platform::TlsStream::handshake(tls, std::move(*socket), host, timeouts.io);
  if (!stream) return Err(stream.error());
  Session session(std::move(*stream), timeouts);
  auto greeting = session.read_greeting();
  if (!greeting) return Err(greeting.error());
  return session;
}

// The greeting is the first untagged OK, PREAUTH or BYE. A server whose
// login service is still starting may first send "* OK Waiting for
// authentication process to respond." and greet properly afterwards.
Result<void> Session::read_greeting() {
  // One deadline covers the whole greeting, so repeated "Waiting" lines cannot stretch the loop
  // past it.
  begin_exchange(timeouts_.command_total);
  while (true) {
    auto r = read_response(timeouts_.io);
    if (!r) return Err("no greeting: " + r.error());
    if (r->kind != Response::Kind::Untagged || !r->is_status()) continue;
    if (r->status == "BYE") return fail("server refused the connection: " + r->text);
    if (r->status == "OK" && ascii_starts_with_ignore_case(r->text, "Waiting for authentication")) {
      continue;
    }
    return Ok();
  }
}

std::string Session::next_tag() {
  char buf[16];
  // A counter of 7 gives V0007 and 12345 gives V12345; after 99999 the tags start again at V0000.
  // At most six characters are written, well within the buffer.
  std::snprintf(buf, sizeof buf, "V%04u", static_cast<unsigned>(++tag_counter_ % 100000));
  return buf;
}

// For errors after which the position in the stream is unknown or the connection is gone.
// `broken_` keeps later calls from reading on in the middle of an answer. A command refused by the
// server does not come here, since the session survives that.
Result<void> Session::fail(std::string text) {
  broken_ = true;
  stream_.close();
  return Err(std::move(text));
}

// Remembers what any response tells about the session itself.
void Session::note(const Response& r) {
  if (r.kind == Response::Kind::Untagged && r.name == "CAPABILITY" && !r.number) {
    // The new list replaces the old one. What a server offers can shrink, for instance after
    // login, and merging would keep names that no longer hold.
    capabilities_.clear();
    for (const Value& v : r.values) capabilities_.push_back(ascii_upper(v.str()));
    capabilities_seen_ = true;
  } else if (r.is_status() && r.code_name() == "CAPABILITY") {
    capabilities_.clear();
    // The same list inside a status line: `* OK [CAPABILITY IMAP4rev1 IDLE] ready` stores
    // IMAP4REV1 and IDLE.
    for (auto& w : split_words(r.code_args())) capabilities_.push_back(ascii_upper(w));
    capabilities_seen_ = true;
  }
  // Only remembered here. `check_idle` ends the session on it, and `read_response` adds the text
  // to its error once the server closes the connection.
  if (r.kind == Response::Kind::Untagged && r.status == "BYE") bye_ = r.text;
}

// Sets the point in time that `read_response` measures against. It must run before the first read
// of an exchange, or the deadline of the previous one would still apply.
void Session::begin_exchange(std::chrono::milliseconds total) {
  exchange_total_ = total;
  deadline_ = std::chrono::steady_clock::now() + total;
}

// Gives the next response, after noting what it says about the session. Each read may last
// `timeout`, and all reads of an exchange together may last until `deadline_`. A malformed
// response, a closed connection or a passed deadline closes the session, except that
// `deadline_ends_wait_` turns the deadline into an ordinary end of waiting.
Result<Response> Session::read_response(std::chrono::milliseconds timeout, bool* timed_out) {
  if (timed_out != nullptr) *timed_out = false;
  if (broken_) return Err("connection is closed");
  char buffer[65536];
  while (true) {
    // Responses already buffered come first, even past the deadline, because they need no waiting.
    if (auto parsed = reader_.next()) {
      if (!parsed->ok) {
        // A bound passed is said as it is; any other fault is a malformed answer.
        auto f = fail(parsed->fatal ? parsed->error
                                    : "malformed response from the server: " + parsed->error);
        return Err(f.error());
      }
      note(parsed->response);
      return std::move(parsed->response);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    // With 12 s left and a timeout of 30 s the read waits 12 s, and running out then means the
    // whole exchange is over time, not just this read.
    const bool deadline_first = left < timeout;
    bool read_timed_out = false;
    // With no time left the stream is not touched; a timeout is made up instead and marked as one
    // below.
    auto n = left.count() > 0
                 ? stream_.read(buffer, sizeof buffer, deadline_first ? left : timeout, &read_timed_out)
                 : Result<std::size_t>(Err(std::string("timed out")));
    if (left.count() <= 0) read_timed_out = true;
    if (!n) {
      if (read_timed_out && (deadline_first || left.count() <= 0)) {
        if (deadline_ends_wait_) {
          // The IDLE wait is over but the connection is fine, so the session stays open.
          if (timed_out != nullptr) *timed_out = true;
          return Err(n.error());
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(exchange_total_).count();
        auto f = fail("timed out after " + std::to_string(seconds) + " s in total waiting for the server");
        return Err(f.error());
      }
      if (read_timed_out && timed_out != nullptr) {
        *timed_out = true;
        return Err(n.error());
      }
      // A timeout also ends up here when the caller passed no `timed_out`. The answer may still be
      // on its way and would otherwise be read as part of the next command's.
      auto f = fail(n.error());
      return Err(f.error());
    }
    // A read of zero bytes means that the server has closed its side.
    if (*n == 0) {
      std::string text = "connection closed by the server";
      if (!bye_.empty()) text += " (BYE " + bye_ + ")";
      auto f = fail(text);
      return Err(f.error());
    }
    // One read can complete several responses; later calls take the others from the reader without
    // reading the stream.
    reader_.feed(std::string_view(buffer, *n));
  }
}

// Writes one command, pausing at each literal until the server invites it. Gives the tag to wait
// for. If the server completes the command instead of inviting a literal, `finished` is true and
// `early` holds that completion, so nothing is left to await.
Result<std::string> Session::send(Command& command, Completion& early, bool& finished, const Take& take,
                                  std::optional<std::chrono::milliseconds> total) {
  ClosesOnThrow on_throw(*this);
  finished = false;
  // An invalid command is refused before a tag is used or a byte sent, so the session stays
  // usable.
  if (!command.valid()) return Err(command.error());
  if (broken_) return Err("connection is closed");
  begin_exchange(total.value_or(timeouts_.command_total));
  // Recorded before the bytes leave: a writing command may take effect even if its answer never
  // arrives.
  note_sent(command.verb());
  std::string tag = next_tag();
  // The tag opens the first line only. `out` is emptied after each write, so later parts continue
  // the same command without one.
  std::string out = tag + " ";
  for (const auto& seg : command.segments()) {
    out += seg.text;
    out += "\r\n";
    auto w = stream_.write(out, timeouts_.io);
    // The line may carry a password: wipe it once it is out.
    std::fill(out.begin(), out.end(), '\0');
    out.clear();
    if (!w) return fail(w.error()).take_error();
    // The line end just sent closes the command when no literal follows.
    if (!seg.has_literal) break;
    // A synchronising literal: the server's "+" invites the bytes; a
    // tagged answer instead refuses the command.
    while (true) {
      auto r = read_response(timeouts_.io);
      if (!r) return Err(r.error());
      if (r->kind == Response::Kind::Continuation) break;
      if (r->kind == Response::Kind::Tagged && r->tag == tag) {
        early.status = r->status;
        early.code = r->code;
        early.text = r->text;
        // The remaining parts must not be sent now: the server would read them as new commands.
        finished = true;
        return tag;
      }
      if (r->kind != Response::Kind::Untagged) continue;  // another command's completion
      // Closes the session when the callback fails, because unread answers to this command would
      // otherwise be taken for the next one's.
      if (auto took = take(std::move(*r)); !took) return fail(took.error()).take_error();
    }
    w = stream_.write(seg.literal, timeouts_.io);
    if (!w) return fail(w.error()).take_error();
  }
  return tag;
}

// Reads until `tag` is answered and hands untagged answers to `take` as they come. It has its own
// guard against exceptions because `idle_done` and `append_at_once` call it without going through
// `exchange`.
Result<Completion> Session::await_completion(const std::string& tag, Completion done, const Take& take) {
  ClosesOnThrow on_throw(*this);
  while (true) {
    auto r = read_response(timeouts_.io);
    if (!r) return Err(r.error());
    if (r->kind == Response::Kind::Tagged && r->tag == tag) {
      done.status = r->status;
      done.code = r->code;
      done.text = r->text;
      break;
    }
    if (r->kind == Response::Kind::Tagged) continue;  // not ours: ignored
    if (r->kind == Response::Kind::Continuation) {
      // The command has been sent in full, so there is nothing the server could be inviting.
      return fail("unexpected continuation request from the server").take_error();
    }
    if (auto took = take(std::move(*r)); !took) return fail(took.error()).take_error();
  }
  if (done.status != "OK") {
    // A NO or BAD fails the command and not the connection. `refused_` notes it, and the session
    // stays open.
    refused_ = true;
    return Err(refusal_text(done.status, done.code, done.text));
  }
  return done;
}


// One command from sending to completion. `total` bounds all of it, literals included, since
// `send` starts the deadline and `await_completion` goes on under it.
Result<Completion> Session::exchange(Command& command, std::chrono::milliseconds total, const Take& take) {
  ClosesOnThrow on_throw(*this);
  Completion done;
  bool finished = false;
  auto tag = send(command, done, finished, take, total);
  if (!tag) return Err(tag.error());
  // The completion came in place of a literal's invitation. It gets the same treatment as in
  // `await_completion`, which must not run, as no second completion will come.
  if (finished) {
    if (done.status != "OK") {
      refused_ = true;
      return Err(refusal_text(done.status, done.code, done.text));
    }
    return done;
  }
  return await_completion(*tag, std::move(done), take);
}

Result<Completion> Session::execute(Command& command) {
  std::vector<Response> kept;
  KeptAnswers bounds;
  auto done = exchange(command, timeouts_.command_total, [&](Response&& r) -> Result<void> {
    if (carries_nothing(r)) return Ok();
    // The footprint has to be taken before the move below empties the response.
    if (auto counted = bounds.add(r); !counted) return counted;
    kept.push_back(std::move(r));
    return Ok();
  });
  // The answers go out only with a successful completion; after a refusal they are dropped.
  if (done) done->untagged = std::move(kept);
  return done;
}

Result<void> Session::login(std::string_view user, std::string_view password) {
  Command cmd("LOGIN");
  cmd.string(user).string(password);
  // Capabilities announced before login may no longer hold. The flag is cleared so that only a
  // list sent during this exchange counts.
  capabilities_seen_ = false;
  auto done = exchange(cmd, timeouts_.command_total, drop_all);  // capabilities are noted as they come
  // Wiped before the result is looked at, so the password goes from the command after a failure
  // too.
  cmd.wipe();
  if (!done) return Err(done.error());
  // Asks only when the login answer brought no list, which saves a round trip with servers that
  // send one.
  if (!capabilities_seen_) return capability();
  return Ok();
}

Result<void> Session::capability() {
  Command cmd("CAPABILITY");
  // The answers can be dropped because `note` has stored the list by then.
  auto done = exchange(cmd, timeouts_.command_total, drop_all);
  if (!done) return Err(done.error());
  return Ok();
}

bool Session::has_capability(std::string_view name) const {
  // Compares whole names, so "AUTH=PLAIN" has to be given in full.
  return std::any_of(capabilities_.begin(), capabilities_.end(),
                     [&](const std::string& c) { return ascii_equal_ignore_case(c, name); });
}

Result<SelectInfo> Session::select(std::string_view mailbox) {
  Command cmd("SELECT");
  cmd.string(mailbox);
  SelectInfo info;
  KeptAnswers bounds;
  auto done = exchange(cmd, timeouts_.command_total, [&](Response&& r) -> Result<void> {
    return take_select_answer(r, info, bounds);
  });
  if (!done) return Err(done.error());
  // Only an explicit READ-ONLY code sets this; a completion without a code counts as writable.
  info.read_only = ascii_equal_ignore_case(done->code, "READ-ONLY");
  return info;
}

Result<std::vector<ListEntry>> Session::list(std::string_view reference, std::string_view pattern) {
  Command cmd("LIST");
  cmd.string(reference).atom(pattern);
  std::vector<ListEntry> out;
  KeptAnswers bounds;
  auto done = exchange(cmd, timeouts_.command_total, [&](Response&& r) -> Result<void> {
    // Attributes, delimiter and name are read by position, so an answer with fewer than three
    // values is skipped.
    if (r.name != "LIST" || r.number || r.values.size() < 3) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    ListEntry entry;
    if (r.values[0].is_list()) {
      // The callback owns `r`, so the texts can be moved, but only after the count above has
      // measured them.
      for (Value& a : r.values[0].items) entry.attributes.push_back(std::move(a.text));
    }
    entry.delimiter = r.values[1].str();
    entry.name = r.values[2].str();
    out.push_back(std::move(entry));
    return Ok();
  });
  if (!done) return Err(done.error());
  return out;
}

// Gives the UIDs in the order the server sent them; several SEARCH answers are joined, and nothing
// is sorted or made unique.
Result<std::vector<std::uint32_t>> Session::uid_search(std::string_view criteria) {
  Command cmd("UID SEARCH");
  cmd.atom(criteria);
  std::vector<std::uint32_t> uids;
  KeptAnswers bounds;
  auto done = exchange(cmd, timeouts_.command_total, [&](Response&& r) -> Result<void> {
    if (r.name != "SEARCH" || r.number) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    for (const Value& v : r.values) {
      // No message has UID 0: such a number names nothing that could be fetched.
      if (auto n = parse_u32(v.str()); n && *n != 0 && v.kind == Value::Kind::Atom) uids.push_back(*n);
    }
    return Ok();
  });
  if (!done) return Err(done.error());
  return uids;
}

// Gives the UIDs of the last `count` messages, sorted and without repeats. `exists` is the mailbox
// size from SELECT; an empty mailbox or a count of zero sends nothing, as message numbers start at
// 1.
Result<std::vector<std::uint32_t>> Session::newest_uids(std::uint32_t exists, std::uint32_t count) {
  std::vector<std::uint32_t> uids;
  if (exists == 0 || count == 0) return uids;
  // 500 messages and a count of 100 give 401, so 401:500 is fetched. With 30 messages the
  // comparison avoids an unsigned wrap and gives 1.
  const std::uint32_t first = exists > count ? exists - count + 1 : 1;
  // One slot per message number asked for, filled as the answers come:
  // answers for other numbers (unsolicited flag changes) are dropped, and
  // a repeated one cannot add UIDs.
  std::vector<std::uint32_t> by_number(exists - first + 1, 0);
  KeptAnswers bounds;
  auto done = fetch_command("FETCH", std::to_string(first) + ":" + std::to_string(exists), "(UID)",
                            timeouts_.command_total, [&](Response&& r) -> Result<void> {
                              if (!is_fetch(r) || *r.number < first || *r.number > exists) return Ok();
                              const FetchItem item = fetch_item(std::move(r));
                              if (!item.uid || *item.uid == 0) return Ok();
                              // Only the number of answers is bounded here; their contents go into
                              // the fixed slots and take no further memory.
                              if (auto counted = bounds.add(std::size_t{0}); !counted) return counted;
                              // The range check above keeps the index within the vector: with
                              // `first` 401, message 401 goes to slot 0 and 500 to slot 99.
                              by_number[item.seq - first] = *item.uid;
                              return Ok();
                            });
  if (!done) return Err(done.error());
  for (std::uint32_t uid : by_number) {
    // A slot still at zero had no answer, for instance because the message was removed in the
    // meantime.
    if (uid != 0) uids.push_back(uid);
  }
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  return uids;
}

// The UID ranges of a set text such as "41,43:116" (either end of a range
// may come first); nullopt for a malformed set, "*" or a zero UID.
static std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> uid_ranges(std::string_view text) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  std::size_t at = 0;
  // The comparison includes the end, so an empty text or a trailing comma yields an empty part,
  // which fails to parse and rejects the set.
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view part = text.substr(at, comma - at);
    const std::size_t colon = part.find(':');
    auto low = parse_u32(part.substr(0, colon));
    auto high = colon == std::string_view::npos ? low : parse_u32(part.substr(colon + 1));
    if (!low || !high || *low == 0 || *high == 0) return std::nullopt;
    // "41,43:116" gives 41 to 41 and 43 to 116; "9:5" is stored as 5 to 9, so the low end is
    // always first.
    ranges.emplace_back(std::min(*low, *high), std::max(*low, *high));
    at = comma + 1;
  }
  return ranges;
}

Result<bool> Session::enable_qresync() {
  // Lasts for the whole session, so the command is not repeated once it has worked.
  if (qresync_enabled_) return true;
  Command cmd("ENABLE");
  cmd.atom("QRESYNC");
  auto done = exchange(cmd, timeouts_.command_total, [&](Response&& r) -> Result<void> {
    if (r.name != "ENABLED" || r.number) return Ok();
    for (const Value& v : r.values) {
      // Only the ENABLED answer proves it: with a plain OK the result is false, and
      // `select_changes` then asks for CONDSTORE.
      if (v.is_atom("QRESYNC")) qresync_enabled_ = true;
    }
    return Ok();
  });
  if (!done) return Err(done.error());
  return qresync_enabled_;
}

// Selects a mailbox and, with QRESYNC enabled and a known state, collects the flag changes and
// removals since then. The server sends those as FETCH and VANISHED answers ahead of the
// completion. Otherwise the result has just the SELECT data and the mod-sequence.
Result<SelectedChanges> Session::select_changes(std::string_view mailbox,
                                                const std::optional<KnownMailbox>& known) {
  Command cmd("SELECT");
  cmd.string(mailbox);
  // The server accepts the QRESYNC parameter only after ENABLE, so both conditions are needed.
  if (known && qresync_enabled_) {
    std::string args = "(QRESYNC (" + std::to_string(known->uid_validity) + " " +
                       std::to_string(known->highest_modseq);
    if (!known->known_uids.empty()) args += " " + known->known_uids;
    // UIDVALIDITY 7, mod-sequence 90 and UIDs 1:50 make `(QRESYNC (7 90 1:50))`; the two closing
    // parentheses end the inner and the outer list.
    cmd.atom(args + "))");
  } else {
    cmd.atom("(CONDSTORE)");
  }
  SelectedChanges out;
  SelectInfo& info = out.info;
  // The changes are kept as a UID and at most a few short flags each, so
  // they are counted in bytes only.
  KeptAnswers bytes(kMaxAnswerBytes);
  KeptAnswers bounds;
  auto done = exchange(cmd, timeouts_.command_total, [&](Response&& r) -> Result<void> {
    if (is_fetch(r)) {
      FetchItem item = fetch_item(std::move(r));
      // Without a UID the change cannot be matched to a message, and without flags there is
      // nothing to record.
      if (!item.uid || *item.uid == 0 || !item.flags) return Ok();
      std::size_t size = sizeof(UidFlags);
      for (const std::string& f : *item.flags) size += f.size() + sizeof(std::string);
      if (auto counted = bytes.add(size); !counted) return counted;
      out.changed.push_back(UidFlags{*item.uid, std::move(item.flags)});
      return Ok();
    }
    if (r.name == "VANISHED" && !r.number && !r.values.empty()) {
      auto ranges = uid_ranges(r.values.back().str());
      if (!ranges) return Ok();
      // A range is two 32-bit numbers, hence 8 bytes. `43:116` costs the same as a single UID, as
      // it is not expanded.
      if (auto counted = bytes.add(ranges->size() * 8); !counted) return counted;
      out.vanished.insert(out.vanished.end(), ranges->begin(), ranges->end());
      return Ok();
    }
    if (r.status == "OK" && r.code_name() == "HIGHESTMODSEQ") out.highest_modseq = parse_number(r.code_args());
    // The mailbox has no lasting mod-sequences, so a value given earlier in the same answer is
    // withdrawn.
    if (r.status == "OK" && r.code_name() == "NOMODSEQ") out.highest_modseq.reset();
    return take_select_answer(r, info, bounds);
  });
  if (!done) return Err(done.error());
  info.read_only = ascii_equal_ignore_case(done->code, "READ-ONLY");
  // Valid mod-sequences are above zero, so zero is reported as none.
  if (out.highest_modseq && *out.highest_modseq == 0) out.highest_modseq.reset();
  return out;
}

// Like `newest_uids`, but keeps the flags and the order of message numbers, so the result ascends
// from the oldest of the `count` messages to the newest.
Result<std::vector<UidFlags>> Session::newest_flags(std::uint32_t exists, std::uint32_t count) {
  std::vector<UidFlags> out;
  if (exists == 0 || count == 0) return out;
  const std::uint32_t first = exists > count ? exists - count + 1 : 1;
  // One slot per message number asked for, as in `newest_uids`.
  std::vector<UidFlags> by_number(exists - first + 1);
  KeptAnswers bounds;
  auto done = fetch_command("FETCH", std::to_string(first) + ":" + std::to_string(exists), "(UID FLAGS)",
                            timeouts_.command_total, [&](Response&& r) -> Result<void> {
                              if (!is_fetch(r) || *r.number < first || *r.number > exists) return Ok();
                              FetchItem item = fetch_item(std::move(r));
                              if (!item.uid || *item.uid == 0) return Ok();
                              // Counted as taken, as in `newest_uids`; a repeat
                              // replaces its slot, so memory stays bounded.
                              if (auto counted = bounds.add(std::size_t{0}); !counted) return counted;
                              UidFlags& slot = by_number[item.seq - first];
                              slot.uid = *item.uid;
                              // A repeated answer without FLAGS leaves the flags stored before it.
                              if (item.flags) slot.flags = std::move(item.flags);
                              return Ok();
                            });
  if (!done) return Err(done.error());
  for (UidFlags& entry : by_number) {
    if (entry.uid != 0) out.push_back(std::move(entry));
  }
  return out;
}

// UID FETCH, UID STORE and FETCH: the set and one argument; the answers go to `take`.
Result<Completion> Session::fetch_command(const char* verb, std::string_view set, std::string_view argument,
                                          std::chrono::milliseconds total, const Take& take) {
  // The verb may be two words, such as "UID FETCH"; the set and the argument follow in this order.
  Command cmd(verb);
  cmd.atom(set).atom(argument);
  return exchange(cmd, total, take);
}

Result<std::vector<FetchItem>> Session::uid_fetch(std::string_view set, std::string_view items,
                                                  FetchKind kind) {
  // Parsed before anything is sent, both to refuse a malformed set and because the parsed ranges
  // tell `answers` what was asked for.
  auto asked = UidRanges::parse(set);
  if (!asked) return Err("invalid UID set: " + std::string(set));
  const bool message = kind == FetchKind::Message;
  FetchAnswers answers(std::move(*asked));
  // Whole messages get a larger byte bound and, below, a longer total time than plain attributes.
  KeptAnswers bounds(message ? kMaxMessageAnswerBytes : kMaxAnswerBytes);
  auto done = fetch_command("UID FETCH", set, items, message ? timeouts_.message_total : timeouts_.command_total,
                            [&](Response&& r) -> Result<void> {
                              if (!is_fetch(r)) return Ok();
                              // Measured before `fetch_item` moves the contents out; afterwards
                              // the response would look almost empty.
                              const std::size_t bytes = footprint(r);
                              // An answer that `answers` does not take is dropped and not counted.
                              if (!answers.add(fetch_item(std::move(r)))) return Ok();
                              return bounds.add(bytes);
                            });
  if (!done) return Err(done.error());
  return std::move(answers).take();
}

Result<void> Session::uid_store(std::string_view set, std::string_view change) {
  // The server may answer with the new flags; they are dropped, and only the completion decides
  // the result.
  auto done = fetch_command("UID STORE", set, change, timeouts_.command_total, drop_all);
  if (!done) return Err(done.error());
  return Ok();
}

// UID COPY and UID MOVE: the set and the target mailbox as an IMAP string.
// Of the untagged answers only the OKs with a code are kept: after UID
// MOVE the COPYUID comes in one, before the EXPUNGEs, which are dropped.
Result<Completion> Session::transfer_command(const char* verb, std::string_view set,
                                             std::string_view mailbox) {
  Command cmd(verb);
  cmd.atom(set).string(mailbox);
  std::vector<Response> kept;
  KeptAnswers bounds;
  auto done = exchange(cmd, timeouts_.command_total, [&](Response&& r) -> Result<void> {
    if (r.status != "OK" || r.code.empty()) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    kept.push_back(std::move(r));
    return Ok();
  });
  if (done) done->untagged = std::move(kept);
  return done;
}

Result<Completion> Session::uid_copy(std::string_view set, std::string_view mailbox) {
  return transfer_command("UID COPY", set, mailbox);
}

Result<Completion> Session::uid_move(std::string_view set, std::string_view mailbox) {
  return transfer_command("UID MOVE", set, mailbox);
}

// Removes only messages that are in the set and marked \Deleted; others marked \Deleted stay.
Result<Completion> Session::uid_expunge(std::string_view set) {
  Command cmd("UID EXPUNGE");
  cmd.atom(set);
  return exchange(cmd, timeouts_.command_total, drop_all);
}

// Removes every message marked \Deleted in the selected mailbox, whoever marked it.
Result<Completion> Session::expunge() {
  Command cmd("EXPUNGE");
  return exchange(cmd, timeouts_.command_total, drop_all);
}

Result<Completion> Session::append(std::string_view mailbox, std::string_view flags,
                                   std::string_view message) {
  Command cmd("APPEND");
  cmd.string(mailbox);
  if (!flags.empty()) cmd.atom(flags);
  cmd.literal(message);
  // The message goes up within the exchange: it takes the bound of a
  // whole-message transfer, not that of a plain command.
  return exchange(cmd, timeouts_.message_total, drop_all);
}

Result<Completion> Session::noop() {
  Command cmd("NOOP");
  return exchange(cmd, timeouts_.command_total, drop_all);
}

// Sends IDLE and waits for the server's "+". `idle_tag_` is set only after that, so a failed start
// leaves no running IDLE for `idle_wait` or `idle_done` to act on.
Result<void> Session::idle_start() {
  Command cmd("IDLE");
  Completion early;
  bool finished = false;
  idle_activity_ = false;
  auto tag = send(cmd, early, finished, drop_all);
  if (!tag) return Err(tag.error());
  while (true) {
    auto r = read_response(timeouts_.io);
    if (!r) return Err(r.error());
    if (r->kind == Response::Kind::Continuation) break;
    if (r->kind == Response::Kind::Tagged && r->tag == *tag) {
      // A completion before the "+" means that idling never began; even an OK is an error here.
      return Err(r->status == "OK" ? std::string("server ended IDLE at once")
                                   : refusal_text(r->status, r->code, r->text));
    }
    // News ahead of the "+" would be lost to the caller, so it is remembered and the first
    // `idle_wait` returns at once.
    if (r->kind == Response::Kind::Untagged && !is_keep_alive(*r)) idle_activity_ = true;
  }
  idle_tag_ = *tag;
  return Ok();
}

// Waits for one piece of news. After Activity or Timeout the IDLE still runs, so the caller may
// wait again or call `idle_done`, which has to come before any other command.
Result<IdleEvent> Session::idle_wait(std::chrono::milliseconds timeout) {
  if (idle_tag_.empty()) return Err("IDLE is not running");
  if (idle_activity_) {
    idle_activity_ = false;
    return IdleEvent::Activity;
  }
  // The wait's end is the deadline: a server that trickles cannot
  // stretch it.
  deadline_ = std::chrono::steady_clock::now() + timeout;
  // Makes `read_response` treat the deadline as a plain end of waiting instead of closing the
  // session.
  deadline_ends_wait_ = true;
  struct WaitEnds {
    bool& flag;
    // Reset on whichever path leaves the wait. A flag left set would let later exchanges time out
    // without closing the session.
    ~WaitEnds() { flag = false; }
  } wait_ends{deadline_ends_wait_};
  while (true) {
    bool timed_out = false;
    auto r = read_response(timeout, &timed_out);
    if (!r) {
      if (timed_out) return IdleEvent::Timeout;
      return Err(r.error());
    }
    if (r->kind == Response::Kind::Tagged && r->tag == idle_tag_) {
      // The server has ended IDLE, so a later `idle_done` must not send DONE: it would arrive as
      // an unknown command.
      idle_tag_.clear();
      return Err("server ended IDLE: " + refusal_text(r->status, r->code, r->text));
    }
    if (r->kind == Response::Kind::Untagged && !is_keep_alive(*r)) return IdleEvent::Activity;
  }
}

// Ends IDLE and tells whether a mailbox change arrived between the DONE and the completion. Such
// answers would otherwise go unnoticed, since no wait is running any more.
Result<bool> Session::idle_done() {
  if (idle_tag_.empty()) return Err("IDLE is not running");
  std::string tag = std::move(idle_tag_);
  // A moved-from string need not be empty, and an empty tag is what marks IDLE as not running.
  idle_tag_.clear();
  idle_activity_ = false;
  // `deadline_` still holds the end of the last wait, which may have passed, so the completion
  // needs a fresh one.
  begin_exchange(timeouts_.command_total);
  auto w = stream_.write("DONE\r\n", timeouts_.io);
  if (!w) return fail(w.error()).take_error();
  bool changed = false;
  auto done = await_completion(tag, Completion{}, [&](Response&& r) -> Result<void> {
    changed = changed || reports_mailbox_change(r);
    return Ok();
  });
  if (!done) return Err(done.error());
  return changed;
}

// Commands that change messages of a mailbox.
static bool is_write(std::string_view verb) {
  for (std::string_view w : {"UID STORE", "UID COPY", "UID MOVE", "UID EXPUNGE", "STORE", "COPY", "MOVE",
                             "EXPUNGE", "APPEND"}) {
    if (ascii_equal_ignore_case(verb, w)) return true;
  }
  return false;
}

// Follows from the commands sent, not from their results, whether a mailbox is selected and
// whether something was written since. Code that writes to the stream without `send` has to call
// this itself, as `flight` and `append_at_once` do.
void Session::note_sent(const std::string& verb) {
  if (ascii_equal_ignore_case(verb, "SELECT") || ascii_equal_ignore_case(verb, "EXAMINE")) {
    selected_ = true;
    // Writes are tracked per selection, so a new mailbox starts without any.
    wrote_ = false;
  } else if (ascii_equal_ignore_case(verb, "UNSELECT") || ascii_equal_ignore_case(verb, "CLOSE")) {
    selected_ = false;
    wrote_ = false;
  } else if (is_write(verb)) {
    wrote_ = true;
  }
}

// Commands of one flight sent before their answers are read.
constexpr std::size_t kFlightSize = 100;

// Sends many commands without waiting for each answer and gives one result per command, in the
// order of `commands`. An error of one command leaves the others running; a lost connection fails
// those still open and keeps the results already there. Untagged answers go to `take` with the
// index of the command they are assigned to.
std::vector<Result<Completion>> Session::flight(std::vector<Command>& commands, const FlightTake& take) {
  const std::size_t n = commands.size();
  std::vector<std::optional<Result<Completion>>> done(n);
  // A literal has to wait for the server's invitation, so a single command with one makes the
  // whole list run one after another.
  const bool at_once = std::none_of(commands.begin(), commands.end(), [](const Command& c) {
    return c.segments().size() > 1 || c.segments().front().has_literal;
  });
  if (!at_once) {
    std::vector<Result<Completion>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(exchange(commands[i], timeouts_.command_total,
                             [&](Response&& r) { return take(i, std::move(r)); }));
    }
    return out;
  }
  auto finish_all = [&](const std::string& text) {
    for (auto& d : done) {
      // Fills only the empty results; completed commands keep theirs. Later parts of the flight
      // then find their entries filled and send nothing.
      if (!d) d = Err(text);
    }
  };
  // At most `kFlightSize` commands go out before their answers are read:
  // a server that reads a command only once it has answered the earlier
  // ones, while this side writes and does not read, would otherwise wait
  // on its full output for ever.
  for (std::size_t from = 0; from < n; from += kFlightSize) {
    // 250 commands go out as 0 to 99, 100 to 199 and 200 to 249.
    const std::size_t to = std::min(n, from + kFlightSize);
    // Tag -> index of the command.
    std::vector<std::pair<std::string, std::size_t>> tags;
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
      if (done[i]) continue;  // failed with an earlier part of the flight
      if (!commands[i].valid()) {
        done[i] = Err(commands[i].error());
        continue;
      }
      if (broken_) {
        done[i] = Err(std::string("connection is closed"));
        continue;
      }
      note_sent(commands[i].verb());
      tags.emplace_back(next_tag(), i);
      // The lines are gathered and written in one go, which is what saves the round trips.
      out += tags.back().first + " " + commands[i].segments().front().text + "\r\n";
    }
    if (!tags.empty()) {
      begin_exchange(timeouts_.command_total);
      if (auto w = stream_.write(out, timeouts_.io); !w) {
        finish_all(fail(w.error()).error());
        // Without tags the reading loop below does not run on the closed stream.
        tags.clear();
      }
    }
    std::size_t next = 0;  // the earliest command in `tags` not yet completed
    // Untagged answers carry no tag, so they are assigned to the earliest open command. `next`
    // only moves forward and stays within `tags` while `open` is above zero.
    std::size_t open = tags.size();
    while (open > 0) {
      while (done[tags[next].second]) ++next;
      auto r = read_response(timeouts_.io);
      if (!r) {
        finish_all(r.error());
        break;
      }
      if (r->kind == Response::Kind::Tagged) {
        auto found = std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t.first == r->tag; });
        // Skipping a tag that is already completed also keeps `open` from going down twice for one
        // command.
        if (found == tags.end() || done[found->second]) continue;  // not ours: ignored
        if (r->status != "OK") {
          refused_ = true;
          done[found->second] = Err(refusal_text(r->status, r->code, r->text));
        } else {
          Completion c;
          c.status = r->status;
          c.code = r->code;
          c.text = r->text;
          done[found->second] = std::move(c);
        }
        --open;
        // Each completion restarts the deadline, so the total applies to the wait for the next
        // completion and not to the whole flight.
        begin_exchange(timeouts_.command_total);
        continue;
      }
      if (r->kind == Response::Kind::Continuation) {
        // None of these commands has a literal, so a continuation means that the two sides are out
        // of step.
        finish_all(fail("unexpected continuation request from the server").error());
        break;
      }
      if (auto took = take(tags[next].second, std::move(*r)); !took) {
        finish_all(fail(took.error()).error());
        break;
      }
    }
  }
  std::vector<Result<Completion>> results;
  results.reserve(n);
  // Each entry is filled by now: by a completion, by a check before sending or by `finish_all`.
  // The dereference relies on that.
  for (auto& d : done) results.push_back(std::move(*d));
  return results;
}

std::vector<Result<void>> Session::uid_store_each(const std::vector<std::uint32_t>& uids, std::string_view change) {
  return uid_store_each(uids, change, ThenExpunge::Nothing);
}

// Stores `change` on each UID with a command of its own, so that one refusal does not affect the
// others, and can add one expunge at the end. The result has one entry per UID, in the order
// given.
std::vector<Result<void>> Session::uid_store_each(const std::vector<std::uint32_t>& uids, std::string_view change,
                                                  ThenExpunge then) {
  std::vector<Command> commands;
  commands.reserve(uids.size() + 1);
  for (std::uint32_t uid : uids) {
    commands.emplace_back("UID STORE");
    commands.back().atom(std::to_string(uid)).atom(change);
  }
  if (!uids.empty() && then == ThenExpunge::TheseUids) {
    // Queued in the same flight, so it is sent even when a STORE is refused. It removes only
    // messages that are marked \Deleted.
    commands.emplace_back("UID EXPUNGE");
    commands.back().atom(uid_set_text(uids));
  } else if (!uids.empty() && then == ThenExpunge::Mailbox) {
    commands.emplace_back("EXPUNGE");
  }
  auto done = flight(commands, [](std::size_t, Response&&) -> Result<void> { return Ok(); });
  std::vector<Result<void>> out;
  out.reserve(uids.size());
  // Runs over the UIDs and not over `done`, which has one entry more when an expunge was added.
  for (std::size_t i = 0; i < uids.size(); ++i) {
    if (done[i]) {
      out.push_back(Ok());
    } else {
      out.push_back(Err(done[i].error()));
    }
  }
  return out;
}

// The same change for a whole set in one STORE, with the expunge sent right behind it. The result
// is that of the STORE alone.
Result<void> Session::uid_store_set(std::string_view set, std::string_view change, ThenExpunge then) {
  if (!UidRanges::parse(set)) return Err("invalid UID set: " + std::string(set));
  std::vector<Command> commands;
  commands.emplace_back("UID STORE");
  commands.back().atom(set).atom(change);
  if (then == ThenExpunge::TheseUids) {
    commands.emplace_back("UID EXPUNGE");
    commands.back().atom(set);
  } else if (then == ThenExpunge::Mailbox) {
    commands.emplace_back("EXPUNGE");
  }
  auto done = flight(commands, [](std::size_t, Response&&) -> Result<void> { return Ok(); });
  if (!done.front()) return Err(done.front().error());
  return Ok();
}

// The source UID of a COPYUID code that names one message, else none.
static std::optional<std::uint32_t> single_copy_source(const std::string& code) {
  const auto words = split_words(code);
  // `COPYUID 38505 304 3956` has four words and gives 304, the source UID. A set such as
  // `304,319:320` is no plain number and gives none.
  if (words.size() != 4 || !ascii_equal_ignore_case(words[0], "COPYUID")) return std::nullopt;
  return parse_u32(words[2]);
}

// As `transfer_command` for each UID: the OKs with a code are kept. After
// UID MOVE the COPYUID comes in one, and a server may send those of
// several commands of the flight before their completions: one that names
// a single source UID goes with that UID's command, any other with the
// command it arrived under.
std::vector<Result<Completion>> Session::transfer_each(const char* verb, const std::vector<std::uint32_t>& uids,
                                                       std::string_view mailbox) {
  std::vector<Command> commands;
  commands.reserve(uids.size());
  std::unordered_map<std::uint32_t, std::size_t> command_of;
  for (std::size_t i = 0; i < uids.size(); ++i) {
    commands.emplace_back(verb);
    commands.back().atom(std::to_string(uids[i])).string(mailbox);
    // `emplace` keeps the first entry, so a UID listed twice leads to its first command.
    command_of.emplace(uids[i], i);
  }
  std::vector<std::vector<Response>> kept(uids.size());
  // Shared by all commands of the flight, so the bound does not grow with the number of UIDs.
  KeptAnswers bounds;
  auto done = flight(commands, [&](std::size_t i, Response&& r) -> Result<void> {
    if (r.status != "OK" || r.code.empty()) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    if (auto source = single_copy_source(r.code)) {
      // Redirects the answer to the command that moved this UID; an unknown UID leaves the index
      // as it came.
      if (auto named = command_of.find(*source); named != command_of.end()) i = named->second;
    }
    kept[i].push_back(std::move(r));
    return Ok();
  });
  for (std::size_t i = 0; i < done.size(); ++i) {
    // A refused command has no completion to attach answers to, so its kept ones are dropped.
    if (done[i]) done[i]->untagged = std::move(kept[i]);
  }
  return done;
}

std::vector<Result<Completion>> Session::uid_copy_each(const std::vector<std::uint32_t>& uids,
                                                       std::string_view mailbox) {
  return transfer_each("UID COPY", uids, mailbox);
}

std::vector<Result<Completion>> Session::uid_move_each(const std::vector<std::uint32_t>& uids,
                                                       std::string_view mailbox) {
  return transfer_each("UID MOVE", uids, mailbox);
}

// Sends an APPEND with command line and message in one write, using the non-synchronising literal
// of LITERAL+. Falls back to `append`, which waits for the server's invitation, when that is not
// possible.
Result<Completion> Session::append_at_once(std::string_view mailbox, std::string_view flags,
                                           std::string_view message) {
  Command head("APPEND");
  head.string(mailbox);
  if (!flags.empty()) head.atom(flags);
  // A mailbox name that itself needs a literal also takes the fallback, since only one plain line
  // can go in front of the message here.
  if (!has_capability("LITERAL+") || !head.valid() || head.segments().size() > 1 ||
      head.segments().front().has_literal) {
    return append(mailbox, flags, message);
  }
  // IMAP literals exclude NUL. Checked before anything is sent, so the session stays usable.
  if (message.find('\0') != std::string_view::npos) return Err("an IMAP literal cannot hold a NUL character");
  if (broken_) return Err("connection is closed");
  begin_exchange(timeouts_.message_total);
  note_sent(head.verb());
  const std::string tag = next_tag();
  // The length counts the message bytes alone: 11 bytes are announced as `{11+}`, and the line end
  // that closes the command comes on top.
  std::string out = tag + " " + head.segments().front().text + " {" + std::to_string(message.size()) + "+}\r\n";
  out.append(message);
  out += "\r\n";
  auto w = stream_.write(out, timeouts_.io);
  if (!w) return fail(w.error()).take_error();
  return await_completion(tag, Completion{}, drop_all);
}

// Leaves the selected mailbox after writes without waiting for the answer. The completion is read
// later: the next exchange skips it as a tag that is not its own, and `check_idle` takes it in.
// False means that the mailbox was not left.
bool Session::unselect_after_writes() {
  if (!wrote_in_selected() || !reusable() || !has_capability("UNSELECT")) return false;
  note_sent("UNSELECT");
  const std::string line = next_tag() + " UNSELECT\r\n";
  if (auto w = stream_.write(line, timeouts_.io); !w) {
    (void)fail(w.error());
    return false;
  }
  return true;
}

// Says goodbye within a short bound and closes in any case. Nothing is thrown or reported, so it
// suits clean-up paths.
void Session::logout() {
  try {
    if (!broken_) {
      Command cmd("LOGOUT");
      (void)exchange(cmd, std::min(kLogoutBound, timeouts_.command_total), drop_all);
    }
  } catch (...) {
    // A LOGOUT that fails in any way is ignored: the connection is closed below.
  }
  close();
}

// Tests a session that has been unused, without sending anything: takes in what the server sent
// meanwhile and fails if it said BYE, closed the connection or sent too much. No command may be
// open, because the responses read here are noted and then dropped, completions included.
Result<void> Session::check_idle() {
  ClosesOnThrow on_throw(*this);
  if (broken_) return Err("connection is closed");
  auto said_bye = [this] { return fail("the server ended the session (BYE " + bye_ + ")"); };
  if (!bye_.empty()) return said_bye();
  char buffer[65536];
  // Counts over all rounds of the loop, so a server that keeps sending cannot hold the check here
  // without end.
  std::size_t received = 0;
  while (true) {
    // What the reader already holds first, then what the connection has.
    while (auto parsed = reader_.next()) {
      if (!parsed->ok) {
        return fail(parsed->fatal ? parsed->error : "malformed response from the server: " + parsed->error);
      }
      note(parsed->response);
      if (!bye_.empty()) return said_bye();
    }
    bool timed_out = false;
    auto n = stream_.read(buffer, sizeof buffer, std::chrono::milliseconds(0), &timed_out);
    // With a wait of zero a timeout means that nothing more is pending, which is the good outcome;
    // any other error closes the session.
    if (!n) return timed_out ? Ok() : fail(n.error());
    if (*n == 0) return fail("connection closed by the server");
    received += *n;
    if (received > kMaxIdleBytes) {
      return fail("more than " + std::to_string(kMaxIdleBytes) + " bytes sent unasked while the session was unused");
    }
    reader_.feed(std::string_view(buffer, *n));
  }
}

// Setting `broken_` makes later calls answer "connection is closed" instead of using the closed
// stream.
void Session::close() {
  broken_ = true;
  stream_.close();
}

}  // namespace vantaro::imap
