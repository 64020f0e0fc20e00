// The session's reading commands: UID FETCH, the FETCH sweeps of the newest
// messages, UID SEARCH.
#include <algorithm>

#include "imap_client/session.hpp"
#include "imap_client/uid_sets.hpp"

namespace vantaro::imap {

// UID FETCH, UID STORE and FETCH: the set and one argument; the answers go to `take`.
Result<Completion> Session::fetch_command(const char* verb, std::string_view set, std::string_view argument,
                                          std::chrono::milliseconds total, const Take& take) {
  Command cmd(verb);
  cmd.atom(set).atom(argument);
  return conn_.exchange(cmd, total, take);
}

Result<std::vector<std::uint32_t>> Session::uid_search(std::string_view criteria) {
  Command cmd("UID SEARCH");
  cmd.atom(criteria);
  std::vector<std::uint32_t> uids;
  KeptAnswers bounds;
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
    if (r.name != "SEARCH" || r.number) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    for (const Value& v : r.values) {
      // No message has UID 0: such a number names nothing that could be fetched.
      if (auto n = parse_u32(v.str()); n && *n != 0 && v.kind == Value::Kind::Atom) uids.push_back(*n);
    }
    return Ok();
  });
  if (!done) return std::move(done).take_error();
  return uids;
}

Result<std::vector<std::uint32_t>> Session::newest_uids(std::uint32_t exists, std::uint32_t count) {
  std::vector<std::uint32_t> uids;
  if (exists == 0 || count == 0) return uids;
  const std::uint32_t first = exists > count ? exists - count + 1 : 1;
  // One slot per message number asked for, filled as the answers come:
  // answers for other numbers (unsolicited flag changes) are dropped, and
  // a repeated one cannot add UIDs.
  std::vector<std::uint32_t> by_number(exists - first + 1, 0);
  KeptAnswers bounds;
  auto done = fetch_command("FETCH", std::to_string(first) + ":" + std::to_string(exists), "(UID)",
                            conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
                              if (!is_fetch(r) || *r.number < first || *r.number > exists) return Ok();
                              const FetchItem item = fetch_item(std::move(r));
                              if (!item.uid || *item.uid == 0) return Ok();
                              if (auto counted = bounds.add(std::size_t{0}); !counted) return counted;
                              by_number[item.seq - first] = *item.uid;
                              return Ok();
                            });
  if (!done) return std::move(done).take_error();
  for (std::uint32_t uid : by_number) {
    if (uid != 0) uids.push_back(uid);
  }
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  return uids;
}

Result<std::vector<UidFlags>> Session::newest_flags(std::uint32_t exists, std::uint32_t count) {
  std::vector<UidFlags> out;
  if (exists == 0 || count == 0) return out;
  const std::uint32_t first = exists > count ? exists - count + 1 : 1;
  // One slot per message number asked for, as in `newest_uids`.
  std::vector<UidFlags> by_number(exists - first + 1);
  KeptAnswers bounds;
  auto done = fetch_command("FETCH", std::to_string(first) + ":" + std::to_string(exists), "(UID FLAGS)",
                            conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
                              if (!is_fetch(r) || *r.number < first || *r.number > exists) return Ok();
                              FetchItem item = fetch_item(std::move(r));
                              if (!item.uid || *item.uid == 0) return Ok();
                              // Counted as taken, as in `newest_uids`; a repeat
                              // replaces its slot, so memory stays bounded.
                              if (auto counted = bounds.add(std::size_t{0}); !counted) return counted;
                              UidFlags& slot = by_number[item.seq - first];
                              slot.uid = *item.uid;
                              slot.seq = item.seq;
                              if (item.flags) slot.flags = std::move(item.flags);
                              return Ok();
                            });
  if (!done) return std::move(done).take_error();
  for (UidFlags& entry : by_number) {
    if (entry.uid != 0) out.push_back(std::move(entry));
  }
  return out;
}

Result<std::vector<FetchItem>> Session::uid_fetch(std::string_view set, std::string_view items, FetchKind kind) {
  auto asked = UidSet::parse(set);
  if (!asked) return Err(ErrorKind::input, "invalid UID set: " + std::string(set));
  const bool message = kind == FetchKind::Message;
  FetchAnswers answers(std::move(*asked));
  KeptAnswers bounds(message ? kMaxMessageAnswerBytes : kMaxAnswerBytes);
  auto done = fetch_command("UID FETCH", set, items,
                            message ? conn_.timeouts().message_total : conn_.timeouts().command_total,
                            [&](Response&& r) -> Result<void> {
                              if (!is_fetch(r)) return Ok();
                              const std::size_t bytes = footprint(r);
                              if (!answers.add(fetch_item(std::move(r)))) return Ok();
                              return bounds.add(bytes);
                            });
  if (!done) return std::move(done).take_error();
  return std::move(answers).take();
}

}  // namespace vantaro::imap
