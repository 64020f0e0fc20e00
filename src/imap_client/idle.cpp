// The session's IDLE (RFC 2177).
#include "helpers/text.hpp"
#include "imap_client/session.hpp"

namespace vantaro::imap {

namespace {

// The keep-alive some servers send while idling.
bool is_keep_alive(const Response& r) {
  return r.kind == Response::Kind::Untagged && r.status == "OK" && r.code.empty() &&
         helpers::ascii_equal_ignore_case(r.text, "Still here");
}

// A change of the selected mailbox: new, recent or removed messages, or a
// message's flags.
bool reports_mailbox_change(const Response& r) {
  return r.kind == Response::Kind::Untagged && r.number &&
         (r.name == "EXISTS" || r.name == "RECENT" || r.name == "EXPUNGE" || r.name == "FETCH");
}

}  // namespace

Result<void> Session::idle_start() {
  Command cmd("IDLE");
  // Cleared before IDLE is sent, because the callback below sets it again for news that arrives
  // while IDLE is starting; `idle_wait` hands that out first.
  idle_activity_ = false;
  std::string tag;
  auto started = conn_.start(cmd, tag, [&](Response&& r) -> Result<void> {
    if (!is_keep_alive(r)) idle_activity_ = true;
    return Ok();
  });
  if (!started) return std::move(started).take_error();
  // A true value means IDLE is already over, so no tag is kept.
  if (*started) return Err(ErrorKind::malformed, "server ended IDLE at once");
  idle_tag_ = tag;
  return Ok();
}

// Activity and Timeout leave `idle_tag_` set, so the caller can wait again or go on to
// `idle_done`.
Result<IdleEvent> Session::idle_wait(std::chrono::milliseconds timeout) {
  if (idle_tag_.empty()) return Err(ErrorKind::input, "IDLE is not running");
  if (idle_activity_) {
    idle_activity_ = false;
    return IdleEvent::Activity;
  }
  // The wait's end is the deadline: a server that trickles cannot
  // stretch it.
  conn_.wait_until(timeout);
  // Ends the wait on whichever path leaves the loop, errors included.
  struct WaitEnds {
    Connection& c;
    ~WaitEnds() { c.end_wait(); }
  } wait_ends{conn_};
  while (true) {
    bool timed_out = false;
    auto r = conn_.read_response(timeout, &timed_out);
    if (!r) {
      if (timed_out) return IdleEvent::Timeout;
      return std::move(r).take_error();
    }
    if (r->kind == Response::Kind::Tagged && r->tag == idle_tag_) {
      // The server ended IDLE itself: with the tag gone, `idle_done` sends no DONE for it.
      idle_tag_.clear();
      auto ended = refusal(r->status, r->code, r->text);
      ended.message = "server ended IDLE: " + ended.message;
      // An OK is no refusal, so the kind that `refusal` chose is replaced.
      if (r->status == "OK") ended.kind = ErrorKind::malformed;
      return ended;
    }
    if (r->kind == Response::Kind::Untagged && !is_keep_alive(*r)) return IdleEvent::Activity;
  }
}

Result<bool> Session::idle_done() {
  if (idle_tag_.empty()) return Err(ErrorKind::input, "IDLE is not running");
  std::string tag = std::move(idle_tag_);
  // A moved-from string has unspecified content, and an empty tag is the mark that IDLE is not
  // running.
  idle_tag_.clear();
  idle_activity_ = false;
  bool changed = false;
  auto done = conn_.finish(tag, "DONE", conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
    // One change seen before the completion is enough to make the result true.
    changed = changed || reports_mailbox_change(r);
    return Ok();
  });
  if (!done) return std::move(done).take_error();
  return changed;
}

}  // namespace vantaro::imap
