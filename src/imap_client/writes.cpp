// The session's writing commands: STORE, COPY, MOVE, EXPUNGE and APPEND,
// alone and in flights of one command per UID.
#include <unordered_map>

#include "helpers/text.hpp"
#include "imap_client/session.hpp"
#include "imap_client/uid_sets.hpp"

namespace vantaro::imap {

namespace {

Result<void> drop_all(Response&&) { return Ok(); }

// The source UID of a COPYUID code that names one message, else none.
std::optional<std::uint32_t> single_copy_source(const std::string& code) {
  const auto words = split_words(code);
  if (words.size() != 4 || !helpers::ascii_equal_ignore_case(words[0], "COPYUID")) return std::nullopt;
  return parse_u32(words[2]);
}

// Of a COPY's or MOVE's untagged answers only the OKs with a code are kept.
bool kept_by_transfer(const Response& r) { return r.status == "OK" && !r.code.empty(); }

void index_copy_uids(Completion& done) { done.copy_uids = std::make_shared<const CopyUids>(CopyUids::of(done)); }

}  // namespace

Result<void> Session::uid_store(std::string_view set, std::string_view change) {
  auto done = fetch_command("UID STORE", set, change, conn_.timeouts().command_total, drop_all);
  if (!done) return std::move(done).take_error();
  return Ok();
}

// UID COPY and UID MOVE: the set and the target mailbox as an IMAP string.
// After UID MOVE the COPYUID comes in an untagged OK, before the
// EXPUNGEs, which are dropped.
Result<Completion> Session::transfer_command(const char* verb, std::string_view set, std::string_view mailbox) {
  Command cmd(verb);
  cmd.atom(set).string(mailbox);
  std::vector<Response> kept;
  KeptAnswers bounds;
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
    if (!kept_by_transfer(r)) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    kept.push_back(std::move(r));
    return Ok();
  });
  if (done) {
    done->untagged = std::move(kept);
    index_copy_uids(*done);
  }
  return done;
}

Result<Completion> Session::uid_copy(std::string_view set, std::string_view mailbox) {
  return transfer_command("UID COPY", set, mailbox);
}

Result<Completion> Session::uid_move(std::string_view set, std::string_view mailbox) {
  return transfer_command("UID MOVE", set, mailbox);
}

Result<Completion> Session::uid_expunge(std::string_view set) {
  Command cmd("UID EXPUNGE");
  cmd.atom(set);
  return conn_.exchange(cmd, conn_.timeouts().command_total, drop_all);
}

Result<Completion> Session::expunge() {
  Command cmd("EXPUNGE");
  return conn_.exchange(cmd, conn_.timeouts().command_total, drop_all);
}

Result<Completion> Session::append(std::string_view mailbox, std::string_view flags, std::string_view message) {
  Command cmd("APPEND");
  cmd.string(mailbox);
  if (!flags.empty()) cmd.atom(flags);
  cmd.literal(message);
  // The message goes up within the exchange: it takes the bound of a
  // whole-message transfer, not that of a plain command.
  return conn_.exchange(cmd, conn_.timeouts().message_total, drop_all);
}

Result<Completion> Session::append_at_once(std::string_view mailbox, std::string_view flags,
                                           std::string_view message) {
  Command head("APPEND");
  head.string(mailbox);
  if (!flags.empty()) head.atom(flags);
  if (!has_capability("LITERAL+") || !head.valid() || head.segments().size() > 1 ||
      head.segments().front().has_literal) {
    return append(mailbox, flags, message);
  }
  head.literal_at_once(message);
  return conn_.exchange(head, conn_.timeouts().message_total, drop_all);
}

std::vector<Result<void>> Session::uid_store_each(const std::vector<std::uint32_t>& uids, std::string_view change) {
  return uid_store_each(uids, change, ThenExpunge::Nothing);
}

std::vector<Result<void>> Session::uid_store_each(const std::vector<std::uint32_t>& uids, std::string_view change,
                                                  ThenExpunge then) {
  std::vector<Command> commands;
  commands.reserve(uids.size() + 1);
  for (std::uint32_t uid : uids) {
    commands.emplace_back("UID STORE");
    commands.back().atom(std::to_string(uid)).atom(change);
  }
  if (!uids.empty() && then == ThenExpunge::TheseUids) {
    commands.emplace_back("UID EXPUNGE");
    commands.back().atom(uid_set_text(uids));
  } else if (!uids.empty() && then == ThenExpunge::Mailbox) {
    commands.emplace_back("EXPUNGE");
  }
  auto done = conn_.exchange(commands, conn_.timeouts().command_total,
                             [](std::size_t, Response&&) -> Result<void> { return Ok(); });
  std::vector<Result<void>> out;
  out.reserve(uids.size());
  for (std::size_t i = 0; i < uids.size(); ++i) {
    if (done[i]) {
      out.push_back(Ok());
    } else {
      out.push_back(std::move(done[i]).take_error());
    }
  }
  return out;
}

Result<void> Session::uid_store_set(std::string_view set, std::string_view change, ThenExpunge then) {
  if (!UidSet::parse(set)) return Err(ErrorKind::input, "invalid UID set: " + std::string(set));
  std::vector<Command> commands;
  commands.emplace_back("UID STORE");
  commands.back().atom(set).atom(change);
  if (then == ThenExpunge::TheseUids) {
    commands.emplace_back("UID EXPUNGE");
    commands.back().atom(set);
  } else if (then == ThenExpunge::Mailbox) {
    commands.emplace_back("EXPUNGE");
  }
  auto done = conn_.exchange(commands, conn_.timeouts().command_total,
                             [](std::size_t, Response&&) -> Result<void> { return Ok(); });
  if (!done.front()) return std::move(done.front()).take_error();
  return Ok();
}

// As `transfer_command` for each UID. A server may send the COPYUID codes
// of several commands of the flight before their completions: one that
// names a single source UID goes with that UID's command, any other with
// the command it arrived under.
std::vector<Result<Completion>> Session::transfer_each(const char* verb, const std::vector<std::uint32_t>& uids,
                                                       std::string_view mailbox) {
  std::vector<Command> commands;
  commands.reserve(uids.size());
  std::unordered_map<std::uint32_t, std::size_t> command_of;
  for (std::size_t i = 0; i < uids.size(); ++i) {
    commands.emplace_back(verb);
    commands.back().atom(std::to_string(uids[i])).string(mailbox);
    command_of.emplace(uids[i], i);
  }
  std::vector<std::vector<Response>> kept(uids.size());
  KeptAnswers bounds;
  auto done = conn_.exchange(commands, conn_.timeouts().command_total, [&](std::size_t i, Response&& r) -> Result<void> {
    if (!kept_by_transfer(r)) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    if (auto source = single_copy_source(r.code)) {
      if (auto named = command_of.find(*source); named != command_of.end()) i = named->second;
    }
    kept[i].push_back(std::move(r));
    return Ok();
  });
  for (std::size_t i = 0; i < done.size(); ++i) {
    if (!done[i]) continue;
    done[i]->untagged = std::move(kept[i]);
    index_copy_uids(*done[i]);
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

}  // namespace vantaro::imap
