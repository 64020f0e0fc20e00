// Text files the page may read and write: only paths that a file dialog
// returned in this run (open for reading, save for writing), compared as
// the exact text the dialog gave. Used on the GTK thread only.
#pragma once

#include <set>
#include <string>

#include "base/result.hpp"

namespace vantaro::desktop {

class TextFiles {
 public:
  void allow_read(const std::string& path) { readable_.insert(path); }
  void allow_write(const std::string& path) { writable_.insert(path); }

  // The whole file as UTF-8 text.
  Result<std::string> read(const std::string& path) const;
  // Replaces the file with `contents` (written to a temporary file and
  // renamed, so a failed write leaves the old file as it was).
  Result<void> write(const std::string& path, const std::string& contents) const;

 private:
  std::set<std::string> readable_;
  std::set<std::string> writable_;
};

}  // namespace vantaro::desktop
