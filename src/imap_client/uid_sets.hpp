// UID sets as commands carry them and as the COPYUID response code
// (RFC 4315) reports them. Uses only the standard library and the response
// types, so it is table-tested without a server.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imap_client/answers.hpp"

namespace vantaro::imap {

// The UIDs as a compact set text, ascending, duplicates dropped and runs
// written as ranges: {7, 3, 4, 5, 3} gives "3:5,7". Empty for no UIDs.
std::string uid_set_text(std::vector<std::uint32_t> uids);

// The UIDs a set text names, kept as ranges (nothing is expanded, so
// "1:*" costs no more than "7"). "*" stands for the highest UID in use,
// which the client does not know: alone it matches every UID, and "n:*"
// matches n and every UID above it. The one UID-set type of the client:
// FETCH answers are matched against it, VANISHED and COPYUID read with it.
class UidSet {
 public:
  enum class Star { Allowed, Refused };
  // Nullopt for a malformed set, a zero UID, or "*" where it is refused.
  static std::optional<UidSet> parse(std::string_view text, Star star = Star::Allowed);
  bool contains(std::uint32_t uid) const;
  // The ranges in the order written, each low to high (either end of a
  // range may come first in the text; it counts upwards).
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& written() const { return written_; }
  // How many UIDs the written ranges name, repeats counted.
  std::uint64_t count() const;

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> written_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;  // ascending, merged
};
using UidRanges = UidSet;

// The UIDs a set text names, in the order written (a range a:b or b:a
// counts upwards). Nullopt for a malformed set, "*", a zero UID, or more
// than `limit` UIDs.
std::optional<std::vector<std::uint32_t>> expand_uid_set(std::string_view text,
                                                         std::size_t limit = 100000);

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
struct CopiedSet {
  std::uint32_t uid_validity = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> target_of;
};
std::optional<CopiedSet> read_copyuid(std::string_view code);

// The same for a whole COPY or MOVE exchange of a set, read once: the
// tagged completion's code, else those of the untagged OKs together (a
// server may report a moved set in parts); nullopt when there is none, or
// when parts name different UIDVALIDITYs.
std::optional<CopiedSet> copied_uids(const Completion& done);

// The COPYUID codes of one answer, indexed once: the n-th source UID of a
// code maps to its n-th target UID, and where codes name one source UID
// twice the first one counts (the tagged completion's code before the
// untagged ones, in the order they came). A code that is malformed, whose
// sets differ in size or name more than 100,000 UIDs is passed over. The
// index holds ranges, never single UIDs, so building it and each look-up
// cost the codes' length, not the UIDs they name.
class CopyUids {
 public:
  // The codes of a COPY or MOVE exchange: the tagged completion's, then
  // each untagged OK's.
  static CopyUids of(const Completion& done);
  std::optional<std::uint32_t> target(std::uint32_t source_uid) const;

 private:
  struct Run {
    std::uint64_t high;    // last source UID of the run
    std::uint64_t target;  // target of the run's first source UID
  };
  // Lays one code over what is there: codes are laid in reverse order, so
  // the one that counts more overwrites what it covers.
  void lay(std::string_view code);
  void assign(std::uint64_t low, std::uint64_t high, std::uint64_t target);

  std::map<std::uint64_t, Run> runs_;  // first source UID -> run
};

// The UID that a COPYUID code gives the message that had `source_uid`.
// Nullopt when the code is no COPYUID, is malformed, or does not name the
// UID.
std::optional<std::uint32_t> copyuid_target(std::string_view code, std::uint32_t source_uid);

// The same for a whole COPY or MOVE exchange: the tagged completion's code
// (after UID COPY), else the first untagged OK with a COPYUID code that
// names the UID (after UID MOVE, the code arrives before the EXPUNGEs).
// Uses the completion's index where the session built one.
std::optional<std::uint32_t> copied_uid(const Completion& done, std::uint32_t source_uid);

}  // namespace vantaro::imap
