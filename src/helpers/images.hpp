// What the remote-image fetcher reads from an image and its address: the
// pixel size written in a PNG, GIF or JPEG header, whether a URL reads
// like a tracker's, and whether an inline style hides the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vantaro::helpers {

// Width and height in pixels.
using ImageSize = std::pair<std::uint32_t, std::uint32_t>;

// The size of an image from its first bytes. The content type chooses the
// format when it names one ("png", then "gif", then "jpeg" or "jpg",
// anywhere in it, any letter case), and a format so chosen is not retried
// with another; otherwise the bytes are sniffed (PNG signature with 24
// bytes, GIF signature with 10, else JPEG).
std::optional<ImageSize> image_dimensions(std::string_view bytes, std::string_view content_type);

// The size in the first start-of-frame segment of a JPEG, walking the
// segments from the start-of-image marker; none when the bytes do not get
// there.
std::optional<ImageSize> jpeg_dimensions(std::string_view bytes);

// True when the lower-cased URL holds any of the words trackers use in
// their addresses ("track", "pixel", "beacon", "open", "analytics",
// "utm_", ...), anywhere in it.
bool is_tracking_url(std::string_view url);

// True when an inline style text hides the image or shrinks it to a
// pixel (display:none, visibility:hidden, opacity:0, a 1px width or
// height), read with its spaces removed and in lower case.
bool style_hint_hides_image(std::string_view style);

}  // namespace vantaro::helpers
