// The page's files compiled into the executable: each one Brotli-compressed
// at build time with its MIME type, looked up by its path from the page
// root ("/index.html", "/assets/…"). Each executable links the table made
// for it by the embedding tool (vantaro-embed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantaro::desktop {

struct EmbeddedFile {
  const char* path;               // from the page root, starting with '/'
  const char* mime_type;
  const unsigned char* data;      // Brotli-compressed bytes
  std::size_t compressed_size;
  std::size_t size;               // size once decompressed
};

struct EmbeddedFiles {
  const EmbeddedFile* files;      // sorted by path
  std::size_t count;

  // Exact lookup by path; nullptr when the table has no such file.
  const EmbeddedFile* find(std::string_view path) const;
};

// The decompressed bytes of one file.
Result<std::string> decompress(const EmbeddedFile& file);

// Defined by the generated table of each executable.
const EmbeddedFiles& embedded_files();

// The 32×32 window icon, RGBA, four bytes per pixel, rows top to bottom.
struct WindowIcon {
  int width;
  int height;
  const unsigned char* rgba;
};

// Defined by the generated icon table.
const WindowIcon& window_icon();

}  // namespace vantaro::desktop
