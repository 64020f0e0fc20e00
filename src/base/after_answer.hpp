// Work a command leaves for after its answer. The thread that runs a
// command opens a scope around the command and the giving of its answer;
// what is deferred inside the scope runs when it closes, in the order it was
// deferred, so that work the answer need not wait for (closing a kept IMAP
// session's mailbox) costs the user nothing. A thread with no scope open (a
// background thread) is told so, and the caller does the work at once.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace vantaro {

class AfterAnswerScope {
 public:
  AfterAnswerScope() : outer_(current()) { current() = this; }
  ~AfterAnswerScope() {
    current() = outer_;
    // Work deferred while this runs goes to the outer scope, or is done at
    // once by its caller.
    for (auto& work : work_) {
      try {
        work();
      } catch (...) {
        // Nothing waits for this work: what it raises has no one to go to.
      }
    }
  }
  AfterAnswerScope(const AfterAnswerScope&) = delete;
  AfterAnswerScope& operator=(const AfterAnswerScope&) = delete;

  // Defers `work` to the end of this thread's innermost scope. False, with
  // `work` not kept, when the thread has none open or `work` cannot be kept
  // (no memory).
  static bool defer(std::function<void()>& work) noexcept {
    AfterAnswerScope* scope = current();
    if (scope == nullptr) return false;
    try {
      scope->work_.push_back(std::move(work));
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  static AfterAnswerScope*& current() {
    thread_local AfterAnswerScope* scope = nullptr;
    return scope;
  }

  AfterAnswerScope* outer_;
  std::vector<std::function<void()>> work_;
};

}  // namespace vantaro
