// Module imap_client: the IMAP protocol and nothing else — the response
// reader, command writing, the connection over a byte-stream transport,
// the session's commands, UID sets and the Sent copy. It knows no store
// and no account: callers hand it host, port and credentials.
//
// A blocking IMAP session, used by one thread from connect to logout, over
// a `Connection` (connection.hpp: tags, bounds and the exchange loop). Its
// commands live in files of their own: mailbox.cpp (SELECT, QRESYNC,
// LIST), fetch.cpp (FETCH, SEARCH), writes.cpp (STORE, COPY, MOVE,
// EXPUNGE, APPEND and their flights), idle.cpp (IDLE).
// Every wait is bounded: each TCP connect attempt by `Timeouts::connect`,
// the TLS handshake, the greeting and every later wait for the server by
// `Timeouts::io`; IDLE waits take their own time.
// Besides, one command's whole exchange (from sending it to its completion)
// is bounded in total, so a server that trickles its answer cannot hold a
// command for ever: `Timeouts::message_total` for a fetch of whole messages
// or parts and for APPEND (which carries one up), `Timeouts::command_total`
// for every other command and for the greeting.
// Nothing is remembered between sessions: the capabilities are read afresh
// in each one.
// What a command keeps of the untagged answers that come before its
// completion is bounded too: each command takes only the answers it uses
// (others are dropped as they arrive, so a flood of them costs time, never
// memory), and one that has kept more than `kMaxAnswers` answers or
// `kMaxAnswerBytes` (`kMaxMessageAnswerBytes` for a fetch of whole
// messages) fails with "too many answers from the server" or "answers from
// the server too large" and closes the session.
// Every error carries a kind: refused (NO or BAD, the response code in
// `code`), connection, bound (a time, size or count bound), malformed, or
// input (a command that cannot be sent).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "imap_client/answers.hpp"
#include "imap_client/command.hpp"
#include "imap_client/connection.hpp"
#include "imap_client/response.hpp"
#include "imap_client/transport.hpp"
#include "platform/tls.hpp"

namespace vantaro::imap {

inline constexpr std::chrono::milliseconds kLogoutBound{10000};

// The timeouts sessions take when none are given: those of `Timeouts`, or
// the total bounds set by `set_total_bounds_for_tests`.
Timeouts default_timeouts();
// Shortens both total bounds of sessions opened afterwards; only the test
// driver calls it, so tests of the bound need not wait minutes.
void set_total_bounds_for_tests(std::chrono::milliseconds total);

// What a fetch brings: whole messages or parts take the longer total bound.
enum class FetchKind { Other, Message };

enum class IdleEvent { Activity, Timeout };

class Session {
 public:
  // TCP (each resolved address in turn), TLS handshake with `host` as the
  // server name, and the greeting.
  static Result<Session> connect(const std::string& host, std::uint16_t port,
                                 const platform::TlsClientConfig& tls,
                                 const Timeouts& timeouts = default_timeouts());
  // A session over any transport (the unit tests' scripted one): reads
  // the greeting.
  static Result<Session> over(std::unique_ptr<Transport> transport,
                              const Timeouts& timeouts = default_timeouts());

  Session(Session&&) = default;
  Session& operator=(Session&&) = default;
  ~Session() = default;

  // LOGIN; the command bytes holding the password are wiped once sent.
  // Afterwards the capabilities are those the server announced at login,
  // or, when it announced none, those of a CAPABILITY command.
  Result<void> login(std::string_view user, std::string_view password);

  // CAPABILITY, replacing what is known.
  Result<void> capability();
  const std::vector<std::string>& capabilities() const { return conn_.capabilities(); }
  bool has_capability(std::string_view name) const;

  Result<SelectInfo> select(std::string_view mailbox);
  // ENABLE QRESYNC, sent at most once in a session; true once the server
  // has enabled it (it answers ENABLED QRESYNC). Afterwards the server
  // reports removed messages as VANISHED instead of EXPUNGE.
  Result<bool> enable_qresync();
  bool qresync_enabled() const { return qresync_enabled_; }
  // SELECT with "(CONDSTORE)", or, on a session with QRESYNC enabled and
  // `known` given, "(QRESYNC (uidvalidity modseq [known-uids]))". The
  // changes reported are kept within the byte bound of a command's
  // answers, a few bytes each, so their number is not bounded by
  // `kMaxAnswers`.
  Result<SelectedChanges> select_changes(std::string_view mailbox, const std::optional<KnownMailbox>& known);
  // The UIDs and flags of the last `count` messages of the selected
  // mailbox, which held `exists` when it was selected, in message-number
  // order: "FETCH first:exists (UID FLAGS)". As `newest_uids`, only
  // answers numbered within the range count, one per number; a number the
  // server did not answer for is left out, so the caller can tell a full
  // answer (`count` entries, or `exists` when fewer) from a partial one.
  // An answer with a UID but without flags still counts.
  Result<std::vector<UidFlags>> newest_flags(std::uint32_t exists, std::uint32_t count);
  // LIST with `reference` as an IMAP string and `pattern` written bare.
  Result<std::vector<ListEntry>> list(std::string_view reference, std::string_view pattern);
  Result<std::vector<std::uint32_t>> uid_search(std::string_view criteria);
  // The UIDs of the last `count` messages of the selected mailbox, which
  // held `exists` messages when it was selected, ascending:
  // "FETCH first:exists (UID)". Message numbers run in UID order, so these
  // are its newest UIDs, and each comes on a short line of its own, so the
  // answer grows with `count`, never with the mailbox. Only answers
  // numbered within that range and carrying a UID other than 0 count, one
  // per number. Nothing is sent when either number is 0.
  Result<std::vector<std::uint32_t>> newest_uids(std::uint32_t exists, std::uint32_t count);
  // Gives only the answers for UIDs of `set`, one per UID (see
  // `answers_for`): unsolicited answers for other messages never stand in
  // for those asked for. A malformed set is refused before it is sent.
  Result<std::vector<FetchItem>> uid_fetch(std::string_view set, std::string_view items,
                                           FetchKind kind = FetchKind::Other);
  // The FETCH answers the server sends back are dropped as they arrive:
  // nothing uses them, and a store on 1:* gets one for every message.
  Result<void> uid_store(std::string_view set, std::string_view change);
  Result<Completion> uid_copy(std::string_view set, std::string_view mailbox);
  Result<Completion> uid_move(std::string_view set, std::string_view mailbox);
  Result<Completion> uid_expunge(std::string_view set);
  Result<Completion> expunge();
  // APPEND through a synchronising literal; `flags` like "(\\Seen)" or empty.
  Result<Completion> append(std::string_view mailbox, std::string_view flags,
                            std::string_view message);
  Result<Completion> noop();

  // Per-UID commands in one flight: every UID's command goes out at once,
  // each with its own tag, and the answers are read afterwards, so a list
  // of UIDs costs one round trip (one per hundred UIDs: no more go out
  // before their answers are read). One outcome per UID of `uids`, in order,
  // as the single command would give it (a refusal is that command's
  // error; a connection that fails fails every command not yet answered).
  // A target name that needs a synchronising literal makes the commands go
  // one after the other. Nothing is sent for an empty list.
  std::vector<Result<void>> uid_store_each(const std::vector<std::uint32_t>& uids, std::string_view change);
  std::vector<Result<Completion>> uid_copy_each(const std::vector<std::uint32_t>& uids, std::string_view mailbox);
  std::vector<Result<Completion>> uid_move_each(const std::vector<std::uint32_t>& uids, std::string_view mailbox);
  // What follows the STOREs in their flight: nothing, UID EXPUNGE of the
  // same UIDs, or a plain EXPUNGE. The server runs it after the STOREs;
  // its outcome is not given.
  enum class ThenExpunge { Nothing, TheseUids, Mailbox };
  std::vector<Result<void>> uid_store_each(const std::vector<std::uint32_t>& uids, std::string_view change,
                                           ThenExpunge then);
  // One UID STORE of a whole set with `then` behind it in the same flight:
  // the STORE's outcome (the expunge's is not given). A malformed set is
  // refused before anything is sent.
  Result<void> uid_store_set(std::string_view set, std::string_view change, ThenExpunge then);
  // APPEND in one round trip where the server offers LITERAL+ (RFC 7888):
  // the message follows its command at once in a non-synchronising
  // literal. Elsewhere, and when the mailbox name itself needs a literal,
  // as `append`.
  Result<Completion> append_at_once(std::string_view mailbox, std::string_view flags, std::string_view message);

  // True when a mailbox is selected and a command that changes messages
  // (STORE, COPY, MOVE, EXPUNGE, APPEND) was sent since it was selected:
  // what the pool asks before it pools the session.
  bool wrote_in_selected() const { return conn_.wrote_in_selected(); }
  // Sends UNSELECT (RFC 3691) without waiting for the answer, when the
  // server offers it and the session is sound; the answer is read before
  // the session serves its next command (`check_idle`), within
  // `kUnselectAnswerBound`. True when UNSELECT was sent.
  bool unselect_unanswered();

  // IDLE: started once the server's continuation arrives; a wait gives
  // Activity on the first untagged response (the keep-alive "* OK Still
  // here" excepted) or Timeout; DONE ends it and reads its completion,
  // giving true when the untagged answers that came with the completion
  // report a change of the mailbox (EXISTS, RECENT, EXPUNGE, FETCH):
  // some servers look at the mailbox only when IDLE ends, and a change
  // can land at the moment of DONE.
  Result<void> idle_start();
  Result<IdleEvent> idle_wait(std::chrono::milliseconds timeout);
  Result<bool> idle_done();

  // LOGOUT, reading up to its completion for at most `kLogoutBound` in
  // all (a server that never answers it holds nobody longer); every
  // failure is ignored. The connection is closed afterwards.
  void logout();

  // Reads, without waiting, what the server sent while the session sat
  // unused between commands (unasked EXISTS, EXPUNGE, FETCH or a BYE).
  // Fails, closing the session, when the server said BYE, closed the
  // connection, sent what cannot be read or more than `kMaxIdleBytes`:
  // such a session must serve no further command.
  Result<void> check_idle();
  // Closes the connection without LOGOUT.
  void close();

  // True once the connection has failed (a wait ran out, the server
  // dropped it, an answer could not be read): every further command then
  // fails at once.
  bool broken() const { return conn_.broken(); }
  // True while nothing went wrong: not broken, no BYE seen, no command
  // refused (NO or BAD) and no IDLE running. Only such a session may serve
  // another command.
  // An exchange that ended in an exception (a failed allocation while an
  // answer was read) closes the session, so it is broken too.
  bool reusable() const { return !conn_.broken() && !conn_.refused() && conn_.bye().empty() && idle_tag_.empty(); }

  // Sends any command and reads up to its tagged completion; NO and BAD
  // are errors ("NO [CODE] text"). The untagged answers are kept, within
  // the bounds, except status answers without a response code.
  Result<Completion> execute(Command& command);

 private:
  explicit Session(Connection connection) : conn_(std::move(connection)) {}

  using Take = std::function<Result<void>(Response&&)>;
  Result<Completion> fetch_command(const char* verb, std::string_view set, std::string_view argument,
                                   std::chrono::milliseconds total, const Take& take);
  Result<Completion> transfer_command(const char* verb, std::string_view set, std::string_view mailbox);
  std::vector<Result<Completion>> transfer_each(const char* verb, const std::vector<std::uint32_t>& uids,
                                                std::string_view mailbox);

  Connection conn_;
  std::string idle_tag_;
  bool idle_activity_ = false;  // an answer came before IDLE's continuation
  bool qresync_enabled_ = false;
};

}  // namespace vantaro::imap
