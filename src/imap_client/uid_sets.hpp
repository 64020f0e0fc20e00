// UID sets as commands carry them and as the COPYUID response code
// (RFC 4315) reports them. Uses only the standard library and the response
// types, so it is table-tested without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imap_client/session.hpp"

namespace vantaro::imap {

// The UIDs as a compact set text, ascending, duplicates dropped and runs
// written as ranges: {7, 3, 4, 5, 3} gives "3:5,7". Empty for no UIDs.
std::string uid_set_text(std::vector<std::uint32_t> uids);

// The UIDs a set text names, in the order written (a range a:b or b:a
// counts upwards). Nullopt for a malformed set, "*", a zero UID, or more
// than `limit` UIDs.
std::optional<std::vector<std::uint32_t>> expand_uid_set(std::string_view text,
                                                         std::size_t limit = 100000);

// The UIDs a set text names, kept as ranges (nothing is expanded, so
// "1:*" costs no more than "7"). "*" stands for the highest UID in use,
// which the client does not know: alone it matches every UID, and "n:*"
// matches n and every UID above it.
class UidRanges {
 public:
  // Nullopt for a malformed set or a zero UID.
  static std::optional<UidRanges> parse(std::string_view text);
  bool contains(std::uint32_t uid) const;

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // low, high
};

// The FETCH answers that belong to a UID FETCH of `asked`, one per UID in
// the order each UID first came: an answer without a UID, with UID 0 or
// with a UID outside the set is dropped (servers add unsolicited answers
// for other messages, for example when another client changes a flag), and
// the answers for one UID are joined into one, in the order they came (a
// later FLAGS or RFC822.SIZE replaces an earlier one; sections and other
// items are appended, so the first of a name is the one found).
std::vector<FetchItem> answers_for(const UidRanges& asked, std::vector<FetchItem> answers);

// `answers_for` one answer at a time, as the answers arrive, so that what
// is dropped is never held.
class FetchAnswers {
 public:
  explicit FetchAnswers(UidRanges asked) : asked_(std::move(asked)) {}
  // True when the answer was kept (alone or joined to an earlier one).
  bool add(FetchItem&& answer);
  std::vector<FetchItem> take() && { return std::move(kept_); }

 private:
  UidRanges asked_;
  std::vector<FetchItem> kept_;
  std::unordered_map<std::uint32_t, std::size_t> slot_;  // UID -> index in kept_
};

// What a COPYUID code ("COPYUID <uidvalidity> <source set> <target set>",
// brackets removed) says: the target's UIDVALIDITY and the target UID of
// each source UID, the n-th source UID mapping to the n-th target UID.
// Nullopt when the code is no COPYUID, is malformed, or its two sets differ
// in length.
struct CopyUids {
  std::uint32_t uid_validity = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> target_of;
};
std::optional<CopyUids> read_copyuid(std::string_view code);

// The same for a whole COPY or MOVE exchange of a set, read once: the
// tagged completion's code, else those of the untagged OKs together (a
// server may report a moved set in parts); nullopt when there is none, or
// when parts name different UIDVALIDITYs.
std::optional<CopyUids> copied_uids(const Completion& done);

// The UID that a COPYUID code ("COPYUID <uidvalidity> <source set> <target
// set>", brackets removed) gives the message that had `source_uid`; the
// n-th source UID maps to the n-th target UID. Nullopt when the code is
// no COPYUID, is malformed, or does not name the UID.
std::optional<std::uint32_t> copyuid_target(std::string_view code, std::uint32_t source_uid);

// The same for a whole COPY or MOVE exchange: the tagged completion's code
// (after UID COPY), else the first untagged OK with a COPYUID code that
// names the UID (after UID MOVE, the code arrives before the EXPUNGEs).
std::optional<std::uint32_t> copied_uid(const Completion& done, std::uint32_t source_uid);

}  // namespace vantaro::imap
