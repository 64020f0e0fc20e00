#include "helpers/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>

namespace vantaro::helpers {

namespace {

// Far above what any of the program's patterns needs on sound input of
// many megabytes, low enough that a runaway match ends within tens of
// milliseconds.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// The JIT stack grows on demand up to this size.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

std::atomic<std::uint64_t> limit_hits{0};

// Match data, match context and JIT stack of one thread. A compiled
// pattern is shared by every thread; these are not.
class ThreadMatcher {
 public:
  ThreadMatcher()
      : data_(pcre2_match_data_create(RegexMatch::kMaxGroups + 1, nullptr)),
        context_(pcre2_match_context_create(nullptr)),
        stack_(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)) {
    if (context_ != nullptr) {
      pcre2_set_match_limit(context_, kMatchLimit);
      if (stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
  }
  ~ThreadMatcher() {
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
  }
  ThreadMatcher(const ThreadMatcher&) = delete;
  ThreadMatcher& operator=(const ThreadMatcher&) = delete;

  bool ok() const { return data_ != nullptr && context_ != nullptr; }
  pcre2_match_data* data() const { return data_; }
  pcre2_match_context* context() const { return context_; }

 private:
  pcre2_match_data* data_;
  pcre2_match_context* context_;
  pcre2_jit_stack* stack_;
};

ThreadMatcher& thread_matcher() {
  thread_local ThreadMatcher matcher;
  return matcher;
}

}  // namespace

std::string_view RegexMatch::group(std::size_t n) const {
  if (n > kMaxGroups || !set_[n]) return {};
  return subject_.substr(spans_[n].first, spans_[n].second - spans_[n].first);
}

Regex::Regex(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                        PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (code_ == nullptr) return;
  std::uint32_t groups = 0;
  pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
  if (groups > RegexMatch::kMaxGroups) {
    pcre2_code_free(code_);
    code_ = nullptr;
    return;
  }
  // Without JIT (a machine that refuses executable memory) the interpreter
  // gives the same matches, only slower.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() { pcre2_code_free(code_); }

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t from) const {
  ThreadMatcher& matcher = thread_matcher();
  if (code_ == nullptr || !matcher.ok() || from > subject.size()) return std::nullopt;
  int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                       matcher.data(), matcher.context());
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    limit_hits.fetch_add(1, std::memory_order_relaxed);
  }
  if (rc <= 0) return std::nullopt;
  RegexMatch match;
  match.subject_ = subject;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matcher.data());
  for (std::size_t n = 0; n <= RegexMatch::kMaxGroups && n < static_cast<std::size_t>(rc); ++n) {
    if (ovector[2 * n] == PCRE2_UNSET) continue;
    match.spans_[n] = {ovector[2 * n], ovector[2 * n + 1]};
    match.set_[n] = true;
  }
  return match;
}

std::uint64_t regex_match_limit_hits() { return limit_hits.load(std::memory_order_relaxed); }

}  // namespace vantaro::helpers
