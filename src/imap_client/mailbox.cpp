// The session's mailbox commands: SELECT, ENABLE QRESYNC, SELECT with
// mod-sequences, LIST.
#include "helpers/text.hpp"
#include "imap_client/session.hpp"
#include "imap_client/uid_sets.hpp"

namespace vantaro::imap {

namespace {

using helpers::ascii_equal_ignore_case;

// What a SELECT keeps of one untagged answer: EXISTS, FLAGS and the
// response codes UIDVALIDITY and UIDNEXT.
Result<void> take_select_answer(const Response& r, SelectInfo& info, KeptAnswers& bounds) {
  const bool exists = r.number && r.name == "EXISTS";
  const bool flags = r.name == "FLAGS" && !r.values.empty() && r.values[0].is_list();
  const bool coded = r.status == "OK" && !r.code.empty();
  if (!exists && !flags && !coded) return Ok();
  // Counted before anything is stored, so an answer past the bound fails the command and leaves no
  // trace in `info`.
  if (auto counted = bounds.add(r); !counted) return counted;
  if (exists) info.exists = *r.number;
  if (flags) {
    // A later FLAGS answer replaces the earlier list instead of adding to it.
    info.flags.clear();
    for (const Value& f : r.values[0].items) info.flags.push_back(f.str());
  }
  if (coded) {
    const std::string code = r.code_name();
    // `[UIDVALIDITY 38505]` stores 38505; an argument that is no 32-bit number stores none, even
    // over an earlier value.
    if (code == "UIDVALIDITY") info.uid_validity = parse_u32(r.code_args());
    if (code == "UIDNEXT") info.uid_next = parse_u32(r.code_args());
  }
  return Ok();
}

}  // namespace

Result<SelectInfo> Session::select(std::string_view mailbox) {
  Command cmd("SELECT");
  cmd.string(mailbox);
  SelectInfo info;
  KeptAnswers bounds;
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total,
                             [&](Response&& r) -> Result<void> { return take_select_answer(r, info, bounds); });
  if (!done) return std::move(done).take_error();
  // The access mode comes from the tagged completion, which is why it is read after the exchange
  // and not in the callback.
  info.read_only = ascii_equal_ignore_case(done->code, "READ-ONLY");
  return info;
}

Result<std::vector<ListEntry>> Session::list(std::string_view reference, std::string_view pattern) {
  Command cmd("LIST");
  cmd.string(reference).atom(pattern);
  std::vector<ListEntry> out;
  KeptAnswers bounds;
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
    // A usable answer has attributes, delimiter and name, in this order; a shorter one is passed
    // over uncounted.
    if (r.name != "LIST" || r.number || r.values.size() < 3) return Ok();
    if (auto counted = bounds.add(r); !counted) return counted;
    ListEntry entry;
    if (r.values[0].is_list()) {
      // Moving the text empties it, so the answer has to be counted first.
      for (Value& a : r.values[0].items) entry.attributes.push_back(std::move(a.text));
    }
    // A NIL delimiter, as sent for a flat namespace, becomes empty text.
    entry.delimiter = r.values[1].str();
    entry.name = r.values[2].str();
    out.push_back(std::move(entry));
    return Ok();
  });
  if (!done) return std::move(done).take_error();
  return out;
}

Result<bool> Session::enable_qresync() {
  if (qresync_enabled_) return true;
  Command cmd("ENABLE");
  cmd.atom("QRESYNC");
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
    if (r.name != "ENABLED" || r.number) return Ok();
    for (const Value& v : r.values) {
      // Only the ENABLED answer counts, since a server may complete ENABLE with OK and turn
      // nothing on.
      if (v.is_atom("QRESYNC")) qresync_enabled_ = true;
    }
    return Ok();
  });
  if (!done) return std::move(done).take_error();
  return qresync_enabled_;
}

// Selects the mailbox and gathers what changed since `known`. Without a known state, or before
// QRESYNC is enabled, it asks for mod-sequences only.
Result<SelectedChanges> Session::select_changes(std::string_view mailbox, const std::optional<KnownMailbox>& known) {
  Command cmd("SELECT");
  cmd.string(mailbox);
  if (known && qresync_enabled_) {
    std::string args = "(QRESYNC (" + std::to_string(known->uid_validity) + " " +
                       std::to_string(known->highest_modseq);
    // UIDVALIDITY 7, mod-sequence 90 and known UIDs 1:50 give `(QRESYNC (7 90 1:50))`; without
    // known UIDs it is `(QRESYNC (7 90))`.
    if (!known->known_uids.empty()) args += " " + known->known_uids;
    cmd.atom(args + "))");
  } else {
    cmd.atom("(CONDSTORE)");
  }
  SelectedChanges out;
  SelectInfo& info = out.info;
  // The changes are kept as a UID and at most a few short flags each, so
  // they are counted in bytes only.
  KeptAnswers bytes = KeptAnswers::bytes_only(kMaxAnswerBytes);
  KeptAnswers bounds;
  auto done = conn_.exchange(cmd, conn_.timeouts().command_total, [&](Response&& r) -> Result<void> {
    if (is_fetch(r)) {
      FetchItem item = fetch_item(std::move(r));
      // A change needs a real UID to attach to and flags to record; UID 0 names no message.
      if (!item.uid || *item.uid == 0 || !item.flags) return Ok();
      std::size_t size = sizeof(UidFlags);
      for (const std::string& f : *item.flags) size += f.size() + sizeof(std::string);
      if (auto counted = bytes.add(size); !counted) return counted;
      out.changed.push_back(UidFlags{*item.uid, std::move(item.flags)});
      return Ok();
    }
    if (r.name == "VANISHED" && !r.number && !r.values.empty()) {
      // "* VANISHED (EARLIER) 41,43:116": the set is the last value.
      auto removed = UidSet::parse(r.values.back().str(), UidSet::Star::Refused);
      // A set that does not parse is skipped and the SELECT goes on.
      if (!removed) return Ok();
      if (auto counted = bytes.add(removed->written().size() * 8); !counted) return counted;
      out.vanished.insert(out.vanished.end(), removed->written().begin(), removed->written().end());
      return Ok();
    }
    if (r.status == "OK" && r.code_name() == "HIGHESTMODSEQ") out.highest_modseq = parse_number(r.code_args());
    // The server keeps no mod-sequences for this mailbox, so a value read earlier in the same
    // answer is withdrawn.
    if (r.status == "OK" && r.code_name() == "NOMODSEQ") out.highest_modseq.reset();
    // The two codes above also pass through here, so they count toward `bounds`.
    return take_select_answer(r, info, bounds);
  });
  if (!done) return std::move(done).take_error();
  info.read_only = ascii_equal_ignore_case(done->code, "READ-ONLY");
  // Mod-sequences start at 1, so zero is treated as no value.
  if (out.highest_modseq && *out.highest_modseq == 0) out.highest_modseq.reset();
  return out;
}

}  // namespace vantaro::imap
