/*
 * Reads pixel sizes straight from header bytes, without decoding an image, and matches URLs and
 * styles against word lists. The content type or the signature picks a format reader, and each
 * reader checks the length before the unchecked byte helpers touch the data. Sizes are returned as
 * the header states them, zero included.
 */
#include "helpers/images.hpp"

#include <string>

#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

// The cast stops a byte of 0x80 or more from turning negative where char is signed. Like the
// helpers built on it, this does no bounds check.
std::uint8_t byte_at(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }

std::uint32_t be16(std::string_view b, std::size_t i) {
  return (std::uint32_t{byte_at(b, i)} << 8) | byte_at(b, i + 1);
}

std::uint32_t be32(std::string_view b, std::size_t i) {
  return (be16(b, i) << 16) | be16(b, i + 2);
}

// GIF stores the low byte first: 0x40 0x01 reads as 0x0140, which is 320.
std::uint32_t le16(std::string_view b, std::size_t i) {
  return (std::uint32_t{byte_at(b, i + 1)} << 8) | byte_at(b, i);
}

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// 24 bytes reach the end of the height field, as width fills bytes 16 to 19 and height 20 to 23.
bool png_signed(std::string_view b) { return b.size() >= 24 && b.substr(0, 8) == kPngSignature; }

bool gif_signed(std::string_view b) {
  return b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a");
}

std::optional<ImageSize> png_dimensions(std::string_view b) {
  if (!png_signed(b)) return std::nullopt;
  return ImageSize{be32(b, 16), be32(b, 20)};
}

std::optional<ImageSize> gif_dimensions(std::string_view b) {
  if (!gif_signed(b)) return std::nullopt;
  return ImageSize{le16(b, 6), le16(b, 8)};
}

// Start-of-frame markers C0 to CF, except DHT (C4), JPG (C8) and DAC (CC).
bool is_start_of_frame(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

std::optional<ImageSize> jpeg_dimensions(std::string_view b) {
  const std::size_t len = b.size();
  if (len < 11 || byte_at(b, 0) != 0xFF || byte_at(b, 1) != 0xD8) return std::nullopt;
  std::size_t pos = 2;
  // A frame's width ends at pos + 8, so that byte must exist before a segment is looked at.
  while (pos + 8 < len) {
    if (byte_at(b, pos) != 0xFF) {
      ++pos;
      continue;
    }
    const std::uint8_t m = byte_at(b, pos + 1);
    // These two markers have no length field, so only the marker itself is skipped.
    if (m == 0xD8 || m == 0xD9) {
      pos += 2;
      continue;
    }
    // Every other marker is taken to carry a length (pos + 8 < len, so the
    // length and the frame fields below lie inside the bytes).
    const std::size_t seg = be16(b, pos + 2);
    // The length counts its own two bytes, so a smaller value is malformed.
    if (seg < 2) return std::nullopt;
    const std::size_t next = pos + 2 + seg;
    if (next > len) return std::nullopt;
    // Seven covers the length (2), precision (1), height (2) and width (2).
    if (is_start_of_frame(m) && seg >= 7) {
      // JPEG stores height before width, hence the swapped offsets.
      return ImageSize{be16(b, pos + 7), be16(b, pos + 5)};
    }
    pos = next;
  }
  return std::nullopt;
}

std::optional<ImageSize> image_dimensions(std::string_view bytes, std::string_view content_type) {
  const std::string type = ascii_lower(content_type);
  if (type.find("png") != std::string::npos) return png_dimensions(bytes);
  if (type.find("gif") != std::string::npos) return gif_dimensions(bytes);
  if (type.find("jpeg") != std::string::npos || type.find("jpg") != std::string::npos) {
    return jpeg_dimensions(bytes);
  }
  if (png_signed(bytes)) return png_dimensions(bytes);
  if (gif_signed(bytes)) return gif_dimensions(bytes);
  return jpeg_dimensions(bytes);
}

bool is_tracking_url(std::string_view url) {
  static constexpr std::string_view kWords[] = {"track",     "tracking", "pixel",
                                                "beacon",    "open",     "analytics",
                                                "utm_",      "openrate", "mailtrack"};
  const std::string lower = unicode_lower(url);
  for (std::string_view w : kWords) {
    if (lower.find(w) != std::string::npos) return true;
  }
  return false;
}

bool style_hint_hides_image(std::string_view style) {
  static constexpr std::string_view kHiding[] = {"display:none",  "visibility:hidden",
                                                 "opacity:0",     "width:1px",
                                                 "height:1px",    "max-width:1px",
                                                 "max-height:1px"};
  std::string compact;
  compact.reserve(style.size());
  for (char c : style) {
    if (c != ' ') compact.push_back(c);
  }
  // Spaces are already gone, so "Display: NONE" is compared as "display:none".
  const std::string lower = unicode_lower(compact);
  for (std::string_view w : kHiding) {
    if (lower.find(w) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vantaro::helpers
