/*
 * Finds a file in the sorted table by binary search and unpacks it in one call into a buffer of
 * its recorded size.
 */
#include "desktop/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace vantaro::desktop {

const EmbeddedFile* EmbeddedFiles::find(std::string_view path) const {
  const EmbeddedFile* end = files + count;
  const EmbeddedFile* it = std::lower_bound(
      files, end, path, [](const EmbeddedFile& f, std::string_view p) { return std::string_view(f.path) < p; });
  // The search yields the first path not less than the one asked for, so a missing path lands on a
  // neighbour or the end.
  if (it == end || std::string_view(it->path) != path) return nullptr;
  return it;
}

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t decoded = file.size;
  const auto status = BrotliDecoderDecompress(
      file.compressed_size, file.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // `decoded` goes in as the buffer's capacity and comes back as the bytes written, so a short
  // result fails too.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
    return Err(std::string("embedded file ") + file.path + " does not decompress");
  }
  return out;
}

}  // namespace vantaro::desktop
