#include "sorting/keyword_matcher.hpp"

#include <utility>

namespace vantaro::sorting {

namespace {
// Upper bound on the transition table (entries of 4 bytes).
// Upper bound on the transition table (entries of 4 bytes); row offsets also
// stay below the flag bit.
constexpr std::size_t kMaxTableEntries = std::size_t{1} << 22;
}  // namespace

std::optional<KeywordMatcher> KeywordMatcher::build(const std::vector<std::string>& keywords) {
  KeywordMatcher m;
  std::size_t total_bytes = 0;
  for (const std::string& keyword : keywords) {
    total_bytes += keyword.size();
    for (unsigned char byte : keyword) {
      if (m.class_of_[byte] == 0) m.class_of_[byte] = static_cast<std::uint16_t>(++m.class_count_);
    }
  }
  ++m.class_count_;  // class 0
  const std::size_t max_states = total_bytes + 1;
  if (max_states * m.class_count_ > kMaxTableEntries) return std::nullopt;

  // The trie, its edges kept sparse while it grows.
  std::vector<std::vector<std::pair<std::uint16_t, std::uint32_t>>> children(1);
  std::vector<std::int32_t> keyword_at(1, -1);
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    std::uint32_t state = 0;
    for (unsigned char byte : keywords[k]) {
      const std::uint16_t cls = m.class_of_[byte];
      std::uint32_t child = 0;
      for (const auto& [edge, target] : children[state]) {
        if (edge == cls) child = target;
      }
      if (child == 0) {
        child = static_cast<std::uint32_t>(children.size());
        children[state].emplace_back(cls, child);
        children.emplace_back();
        keyword_at.push_back(-1);
      }
      state = child;
    }
    keyword_at[state] = static_cast<std::int32_t>(k);
  }

  // Breadth first: each state's failure state is shallower, so its row of
  // the table is complete when the state's own row is filled from it.
  const std::size_t states = children.size();
  const std::size_t width = m.class_count_;
  m.next_.assign(states * width, 0);
  m.longest_keyword_.assign(states, -1);
  m.suffix_keyword_.assign(keywords.size(), -1);
  std::vector<std::uint32_t> fail(states, 0);
  std::vector<std::uint32_t> queue;
  queue.reserve(states);
  for (const auto& [cls, child] : children[0]) {
    m.next_[cls] = child;
    queue.push_back(child);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t state = queue[head];
    const std::int32_t inherited = m.longest_keyword_[fail[state]];
    if (keyword_at[state] >= 0) {
      m.longest_keyword_[state] = keyword_at[state];
      m.suffix_keyword_[static_cast<std::size_t>(keyword_at[state])] = inherited;
    } else {
      m.longest_keyword_[state] = inherited;
    }
    std::uint32_t* row = &m.next_[state * width];
    const std::uint32_t* fail_row = &m.next_[fail[state] * width];
    for (std::size_t cls = 0; cls < width; ++cls) row[cls] = fail_row[cls];
    for (const auto& [cls, child] : children[state]) {
      fail[child] = fail_row[cls];
      row[cls] = child;
      queue.push_back(child);
    }
  }
  // From state numbers to row offsets, flagged where a keyword ends.
  for (std::uint32_t& target : m.next_) {
    const bool ends = m.longest_keyword_[target] >= 0;
    target = static_cast<std::uint32_t>(target * width) | (ends ? kEndsKeyword : 0);
  }
  return m;
}

void KeywordMatcher::scan(std::string_view text, std::vector<std::uint8_t>& found) const {
  std::uint32_t row = 0;
  for (unsigned char byte : text) {
    const std::uint32_t next = next_[row + class_of_[byte]];
    row = next & ~kEndsKeyword;
    if ((next & kEndsKeyword) == 0) continue;
    // Once a keyword is marked, so are all its shorter suffix keywords.
    for (std::int32_t k = longest_keyword_[row / class_count_]; k >= 0 && !found[static_cast<std::size_t>(k)];
         k = suffix_keyword_[static_cast<std::size_t>(k)]) {
      found[static_cast<std::size_t>(k)] = 1;
    }
  }
}

}  // namespace vantaro::sorting
