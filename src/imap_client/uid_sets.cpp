/*
 * Reads and writes IMAP UID sets as text, matches FETCH answers to the UIDs asked for, and tells
 * from COPYUID codes which new UID a copied message got. `UidSet::parse` keeps two forms: the
 * ranges as written, by which COPYUID sources and targets are paired by position, and a sorted,
 * merged form for look-ups. COPYUID is served in two ways: `copied_uids` expands codes into one
 * entry per UID, while `CopyUids` holds runs of consecutive UIDs and answers for one source at a
 * time.
 */
#include "imap_client/uid_sets.hpp"

#include <algorithm>
#include <cstddef>

#include "helpers/text.hpp"

namespace vantaro::imap {

namespace {

std::optional<std::uint32_t> parse_uid(std::string_view s) {
  auto n = parse_u32(s);
  if (!n || *n == 0) return std::nullopt;
  return n;
}

// A code naming more sources than this lays nothing in `CopyUids`; a UID named twice counts twice.
constexpr std::size_t kMaxCopyuidUids = 100000;

}  // namespace

// Sorted and freed of duplicates first, so that each stretch of consecutive UIDs becomes one
// range: 9, 4, 3, 5, 4 gives "3:5,9". An empty list gives an empty text, which `UidSet::parse`
// refuses.
std::string uid_set_text(std::vector<std::uint32_t> uids) {
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::string out;
  for (std::size_t i = 0; i < uids.size();) {
    std::size_t j = i;
    while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(uids[i]);
    if (j > i) out += ':' + std::to_string(uids[j]);
    i = j + 1;
  }
  return out;
}

std::optional<UidSet> UidSet::parse(std::string_view text, Star star) {
  constexpr std::uint32_t kHighest = 0xFFFFFFFFu;
  UidSet set;
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t colon = part.find(':');
    const std::string_view left = part.substr(0, colon);
    const std::string_view right = colon == std::string_view::npos ? left : part.substr(colon + 1);
    if ((left == "*" || right == "*") && star == Star::Refused) return std::nullopt;
    // The star stands for the mailbox's highest UID, which is not known here, so a lone star is
    // kept as the whole range from 1 up.
    if (left == "*" && right == "*") {
      set.written_.emplace_back(1, kHighest);
    } else if (left == "*" || right == "*") {
      auto bound = parse_uid(left == "*" ? right : left);
      if (!bound) return std::nullopt;
      set.written_.emplace_back(*bound, kHighest);
    } else {
      auto first = parse_uid(left);
      auto last = parse_uid(right);
      if (!first || !last) return std::nullopt;
      // The ends may come in either order: "5:3" is kept as 3 to 5.
      set.written_.emplace_back(std::min(*first, *last), std::max(*first, *last));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Ascending and without overlaps, so a look-up is a binary search (a
  // header fetch names up to 500 single UIDs).
  set.ranges_ = set.written_;
  // The merge works in place: `kept` never passes the range being read, so no unread range is
  // overwritten. 1:5, 3:9 and 12 become 1:9 and 12.
  std::sort(set.ranges_.begin(), set.ranges_.end());
  std::size_t kept = 0;
  for (const auto& range : set.ranges_) {
    if (kept > 0 && range.first <= set.ranges_[kept - 1].second) {
      set.ranges_[kept - 1].second = std::max(set.ranges_[kept - 1].second, range.second);
    } else {
      set.ranges_[kept++] = range;
    }
  }
  set.ranges_.resize(kept);
  return set;
}

bool UidSet::contains(std::uint32_t uid) const {
  // The first range that ends at or above the UID is the only candidate.
  auto it = std::lower_bound(ranges_.begin(), ranges_.end(), uid,
                             [](const auto& range, std::uint32_t u) { return range.second < u; });
  return it != ranges_.end() && it->first <= uid;
}

// Counts the ranges as written, so overlaps count again: "1:3,2" gives 4. That matches the number
// of UIDs `expand_uid_set` puts out.
std::uint64_t UidSet::count() const {
  std::uint64_t n = 0;
  for (const auto& [low, high] : written_) n += std::uint64_t{high} - low + 1;
  return n;
}

std::optional<std::vector<std::uint32_t>> expand_uid_set(std::string_view text, std::size_t limit) {
  auto set = UidSet::parse(text, UidSet::Star::Refused);
  // Counted before anything is reserved, so a short text naming a huge range costs no memory.
  if (!set || set->count() > limit) return std::nullopt;
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(set->count()));
  for (const auto& [low, high] : set->written()) {
    // The counter is 64 bits wide: a 32-bit one would wrap to 0 after 4294967295 and the loop
    // would never end.
    for (std::uint64_t uid = low; uid <= high; ++uid) out.push_back(static_cast<std::uint32_t>(uid));
  }
  return out;
}

bool FetchAnswers::add(FetchItem&& answer) {
  if (!answer.uid || *answer.uid == 0 || !asked_.contains(*answer.uid)) return false;
  // `slot_` holds positions in `kept_`, not pointers, since `kept_` may move its items as it
  // grows.
  auto [found, fresh] = slot_.try_emplace(*answer.uid, kept_.size());
  if (fresh) {
    kept_.push_back(std::move(answer));
    return true;
  }
  FetchItem& joined = kept_[found->second];
  // A further answer for the same UID is joined to the first: newer flags and size replace the
  // older ones, while sections and other items add up.
  if (answer.flags) joined.flags = std::move(answer.flags);
  if (answer.size) joined.size = answer.size;
  for (auto& section : answer.sections) joined.sections.push_back(std::move(section));
  for (auto& other : answer.others) joined.others.push_back(std::move(other));
  return true;
}

std::vector<FetchItem> answers_for(const UidRanges& asked, std::vector<FetchItem> answers) {
  FetchAnswers kept(asked);
  for (FetchItem& answer : answers) kept.add(std::move(answer));
  return std::move(kept).take();
}

std::optional<CopiedSet> read_copyuid(std::string_view code) {
  auto w = split_words(code);
  if (w.size() != 4 || !helpers::ascii_equal_ignore_case(w[0], "COPYUID")) return std::nullopt;
  auto validity = parse_uid(w[1]);
  if (!validity) return std::nullopt;
  auto sources = expand_uid_set(w[2]);
  auto targets = expand_uid_set(w[3]);
  if (!sources || !targets || sources->size() != targets->size()) return std::nullopt;
  CopiedSet copied{*validity, {}};
  // Pairs by position: "COPYUID 7 3:5 10:12" maps 3 to 10, 4 to 11 and 5 to 12. `emplace` leaves
  // an existing entry alone, so the first mention of a source counts.
  for (std::size_t i = 0; i < sources->size(); ++i) copied.target_of.emplace((*sources)[i], (*targets)[i]);
  return copied;
}

// Lays one run over whatever was there, so the latest call wins. Runs stay free of overlaps, which
// `target` relies on.
void CopyUids::assign(std::uint64_t low, std::uint64_t high, std::uint64_t target) {
  // A boundary at `at`: the run across it is cut in two.
  auto cut = [this](std::uint64_t at) {
    auto it = runs_.upper_bound(at);
    if (it == runs_.begin()) return;
    --it;
    if (it->first < at && it->second.high >= at) {
      // The right half must be taken before the left one is shortened. A run 1 to 10 with target
      // 101, cut at 4, becomes 1 to 3 with target 101 and 4 to 10 with target 104.
      const Run right{it->second.high, it->second.target + (at - it->first)};
      it->second.high = at - 1;
      runs_.emplace(at, right);
    }
  };
  cut(low);
  cut(high + 1);
  // After the two cuts no run crosses either end, so this removes exactly the runs inside `low` to
  // `high`.
  runs_.erase(runs_.lower_bound(low), runs_.upper_bound(high));
  runs_.emplace(low, Run{high, target});
}

void CopyUids::lay(std::string_view code) {
  const auto w = split_words(code);
  if (w.size() != 4 || !helpers::ascii_equal_ignore_case(w[0], "COPYUID") || !parse_uid(w[1])) return;
  const auto sources = UidSet::parse(w[2], UidSet::Star::Refused);
  const auto targets = UidSet::parse(w[3], UidSet::Star::Refused);
  if (!sources || !targets || sources->count() != targets->count() || sources->count() > kMaxCopyuidUids) return;
  // The source and target ranges walked side by side, as runs where both
  // go up together.
  struct Piece {
    std::uint64_t low, high, target;
  };
  std::vector<Piece> pieces;
  const auto& s = sources->written();
  const auto& t = targets->written();
  std::size_t si = 0, ti = 0;
  std::uint64_t s_at = s[0].first, t_at = t[0].first;
  // Each step takes the longest stretch that stays within both current ranges. Sources "1:3,7:8"
  // with targets "20:24" give 1 to 3 at 20, then 7 to 8 at 23. The counts are equal, so both sides
  // run out together.
  while (si < s.size() && ti < t.size()) {
    const std::uint64_t length = std::min(s[si].second - s_at, t[ti].second - t_at) + 1;
    pieces.push_back({s_at, s_at + length - 1, t_at});
    s_at += length;
    t_at += length;
    if (s_at > s[si].second && ++si < s.size()) s_at = s[si].first;
    if (t_at > t[ti].second && ++ti < t.size()) t_at = t[ti].first;
  }
  // Within one code the first mention of a UID counts: laid last.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) assign(it->low, it->high, it->target);
}

CopyUids CopyUids::of(const Completion& done) {
  CopyUids index;
  // Laid from last to first, so where untagged answers disagree on a UID the earliest one wins;
  // the code of the tagged completion is laid after them and overrides them all.
  for (auto it = done.untagged.rbegin(); it != done.untagged.rend(); ++it) {
    if (it->kind == Response::Kind::Untagged && it->status == "OK") index.lay(it->code);
  }
  index.lay(done.code);
  return index;
}

std::optional<std::uint32_t> CopyUids::target(std::uint32_t source_uid) const {
  auto it = runs_.upper_bound(source_uid);
  if (it == runs_.begin()) return std::nullopt;
  --it;
  if (it->second.high < source_uid) return std::nullopt;
  // The offset within the run carries over: in a run 7 to 8 with target 23, source 8 gives 24.
  return static_cast<std::uint32_t>(it->second.target + (source_uid - it->first));
}

std::optional<std::uint32_t> copyuid_target(std::string_view code, std::uint32_t source_uid) {
  Completion done;
  done.code = std::string(code);
  return CopyUids::of(done).target(source_uid);
}

std::optional<CopiedSet> copied_uids(const Completion& done) {
  if (auto copied = read_copyuid(done.code)) return copied;
  // After UID MOVE a server may report the set in parts, one untagged OK
  // each; parts of different UIDVALIDITYs contradict each other.
  std::optional<CopiedSet> all;
  for (const Response& r : done.untagged) {
    if (r.kind != Response::Kind::Untagged || r.status != "OK") continue;
    auto part = read_copyuid(r.code);
    if (!part) continue;
    if (!all) {
      all = std::move(part);
    } else if (all->uid_validity != part->uid_validity) {
      return std::nullopt;
    } else {
      // `merge` moves over only the sources not yet present, so an earlier part wins over a later
      // one.
      all->target_of.merge(part->target_of);
    }
  }
  return all;
}

std::optional<std::uint32_t> copied_uid(const Completion& done, std::uint32_t source_uid) {
  // Without a stored index one is built anew on each call, which adds up when many UIDs of one
  // completion are looked up.
  if (done.copy_uids) return done.copy_uids->target(source_uid);
  return CopyUids::of(done).target(source_uid);
}

}  // namespace vantaro::imap
