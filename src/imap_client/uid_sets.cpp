#include "imap_client/uid_sets.hpp"

#include <algorithm>
#include <cstddef>

#include "helpers/text.hpp"

namespace vantaro::imap {

namespace {

std::optional<std::uint32_t> parse_uid(std::string_view s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0 || n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// The words of a code text, split at blanks.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t from = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > from) out.push_back(s.substr(from, i - from));
  }
  return out;
}

}  // namespace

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

std::optional<std::vector<std::uint32_t>> expand_uid_set(std::string_view text,
                                                         std::size_t limit) {
  std::vector<std::uint32_t> out;
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view part =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::size_t colon = part.find(':');
    auto first = parse_uid(part.substr(0, colon));
    auto last = colon == std::string_view::npos ? first : parse_uid(part.substr(colon + 1));
    if (!first || !last) return std::nullopt;
    std::uint32_t low = std::min(*first, *last);
    std::uint32_t high = std::max(*first, *last);
    if (static_cast<std::uint64_t>(high) - low + 1 > limit - out.size()) return std::nullopt;
    for (std::uint64_t uid = low; uid <= high; ++uid) out.push_back(static_cast<std::uint32_t>(uid));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::optional<UidRanges> UidRanges::parse(std::string_view text) {
  constexpr std::uint32_t kHighest = 0xFFFFFFFFu;
  UidRanges set;
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t colon = part.find(':');
    const std::string_view left = part.substr(0, colon);
    const std::string_view right = colon == std::string_view::npos ? left : part.substr(colon + 1);
    if (left == "*" && right == "*") {
      set.ranges_.emplace_back(1, kHighest);
    } else if (left == "*" || right == "*") {
      auto bound = parse_uid(left == "*" ? right : left);
      if (!bound) return std::nullopt;
      set.ranges_.emplace_back(*bound, kHighest);
    } else {
      auto first = parse_uid(left);
      auto last = parse_uid(right);
      if (!first || !last) return std::nullopt;
      set.ranges_.emplace_back(std::min(*first, *last), std::max(*first, *last));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Ascending and without overlaps, so a look-up is a binary search (a
  // header fetch names up to 500 single UIDs).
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

bool UidRanges::contains(std::uint32_t uid) const {
  // The first range that ends at or above the UID is the only candidate.
  auto it = std::lower_bound(ranges_.begin(), ranges_.end(), uid,
                             [](const auto& range, std::uint32_t u) { return range.second < u; });
  return it != ranges_.end() && it->first <= uid;
}

bool FetchAnswers::add(FetchItem&& answer) {
  if (!answer.uid || *answer.uid == 0 || !asked_.contains(*answer.uid)) return false;
  auto [found, fresh] = slot_.try_emplace(*answer.uid, kept_.size());
  if (fresh) {
    kept_.push_back(std::move(answer));
    return true;
  }
  FetchItem& joined = kept_[found->second];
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

std::optional<CopyUids> read_copyuid(std::string_view code) {
  auto w = words(code);
  if (w.size() != 4 || !helpers::ascii_equal_ignore_case(w[0], "COPYUID")) return std::nullopt;
  auto validity = parse_uid(w[1]);
  if (!validity) return std::nullopt;
  auto sources = expand_uid_set(w[2]);
  auto targets = expand_uid_set(w[3]);
  if (!sources || !targets || sources->size() != targets->size()) return std::nullopt;
  CopyUids copied{*validity, {}};
  for (std::size_t i = 0; i < sources->size(); ++i) copied.target_of.emplace((*sources)[i], (*targets)[i]);
  return copied;
}

std::optional<std::uint32_t> copyuid_target(std::string_view code, std::uint32_t source_uid) {
  auto copied = read_copyuid(code);
  if (!copied) return std::nullopt;
  if (auto found = copied->target_of.find(source_uid); found != copied->target_of.end()) return found->second;
  return std::nullopt;
}

std::optional<CopyUids> copied_uids(const Completion& done) {
  if (auto copied = read_copyuid(done.code)) return copied;
  // After UID MOVE a server may report the set in parts, one untagged OK
  // each; parts of different UIDVALIDITYs contradict each other.
  std::optional<CopyUids> all;
  for (const Response& r : done.untagged) {
    if (r.kind != Response::Kind::Untagged || r.status != "OK") continue;
    auto part = read_copyuid(r.code);
    if (!part) continue;
    if (!all) {
      all = std::move(part);
    } else if (all->uid_validity != part->uid_validity) {
      return std::nullopt;
    } else {
      all->target_of.merge(part->target_of);
    }
  }
  return all;
}

std::optional<std::uint32_t> copied_uid(const Completion& done, std::uint32_t source_uid) {
  if (auto uid = copyuid_target(done.code, source_uid)) return uid;
  for (const Response& r : done.untagged) {
    if (r.kind != Response::Kind::Untagged || r.status != "OK") continue;
    if (auto uid = copyuid_target(r.code, source_uid)) return uid;
  }
  return std::nullopt;
}

}  // namespace vantaro::imap
