// A process locale for one test: the named UTF-8 locale (for example
// "de_DE") while the object lives, compiled with localedef into a temporary
// directory when the system has none. The previous locale comes back when
// it goes out of scope.
#pragma once

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantaro::test {

class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    const std::string full = name + ".UTF-8";
    if (std::setlocale(LC_ALL, full.c_str()) != nullptr) {
      active_ = true;
      return;
    }
    char dir[] = "/tmp/vantaro-locale.XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    compiled_ = dir;
    const std::string command =
        "localedef -i " + name + " -f UTF-8 " + compiled_ + "/" + full + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    ::setenv("LOCPATH", dir, 1);
    active_ = std::setlocale(LC_ALL, full.c_str()) != nullptr;
  }
  ~ScopedLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    if (!compiled_.empty()) {
      ::unsetenv("LOCPATH");
      std::error_code ignored;
      std::filesystem::remove_all(compiled_, ignored);
    }
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool active() const { return active_; }

 private:
  std::string saved_;
  std::string compiled_;
  bool active_ = false;
};

}  // namespace vantaro::test
