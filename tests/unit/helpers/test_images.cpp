// Image sizes read from PNG, GIF and JPEG headers, tracking words in URLs
// and the hiding style hint.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpers/images.hpp"

namespace vantaro::helpers {
namespace {

std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string be32(unsigned v) { return be16(v >> 16) + be16(v & 0xFFFF); }

std::string png(unsigned w, unsigned h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h);
}

std::string gif(unsigned w, unsigned h) {
  return std::string("GIF89a") + static_cast<char>(w & 0xFF) + static_cast<char>(w >> 8) +
         static_cast<char>(h & 0xFF) + static_cast<char>(h >> 8);
}

// A JPEG segment: marker, length (covering itself and the payload), payload.
std::string segment(unsigned marker, const std::string& payload) {
  return std::string("\xFF") + static_cast<char>(marker) + be16(payload.size() + 2) + payload;
}

std::string sof(unsigned marker, unsigned w, unsigned h) {
  return segment(marker, std::string("\x08") + be16(h) + be16(w) + std::string("\x03\x01\x22\x00", 4));
}

const std::string kSoi("\xFF\xD8", 2);

std::optional<ImageSize> size(unsigned w, unsigned h) { return ImageSize{w, h}; }

TEST(ImageDimensions, FormatChosenByContentTypeOrSniffed) {
  const std::string jpeg = kSoi + segment(0xE0, "JFIF\0\x01\x01") + sof(0xC0, 640, 480);
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
    std::optional<ImageSize> expected;
  };
  const Case cases[] = {
      {"png", png(300, 200), "image/png", size(300, 200)},
      {"png upper-case type", png(2, 2), "IMAGE/PNG", size(2, 2)},
      {"png 32-bit sizes", png(0x10000, 0xFFFFFFFF), "image/png", size(0x10000, 0xFFFFFFFF)},
      {"png too short", png(1, 1).substr(0, 23), "image/png", std::nullopt},
      {"gif", gif(1, 1), "image/gif", size(1, 1)},
      {"gif 87a", "GIF87a" + gif(513, 2).substr(6), "image/gif", size(513, 2)},
      {"gif too short", gif(1, 1).substr(0, 9), "image/gif", std::nullopt},
      {"jpeg", jpeg, "image/jpeg", size(640, 480)},
      {"jpg", jpeg, "image/jpg", size(640, 480)},
      // A format chosen by the type is not retried with another.
      {"jpeg bytes as png", jpeg, "image/png", std::nullopt},
      {"png bytes as gif", png(5, 5), "image/gif", std::nullopt},
      {"gif bytes as jpeg", gif(5, 5), "image/jpeg", std::nullopt},
      // "png" wins over "jpeg" wherever they stand in the type.
      {"png before jpeg", png(7, 8), "image/jpeg+png", size(7, 8)},
      // No format word: sniffed.
      {"sniffed png", png(9, 10), "image/webp", size(9, 10)},
      {"sniffed gif", gif(11, 12), "application/octet-stream", size(11, 12)},
      {"sniffed jpeg", jpeg, "image/x-unknown", size(640, 480)},
      {"nothing", "hello world, not an image", "image/webp", std::nullopt},
      {"empty", "", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(image_dimensions(c.bytes, c.type), c.expected) << c.name;
}

TEST(JpegDimensions, WalksTheSegments) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<ImageSize> expected;
  };
  const Case cases[] = {
      {"baseline", kSoi + sof(0xC0, 1, 3), size(1, 3)},
      {"progressive", kSoi + segment(0xDB, std::string(65, 'q')) + sof(0xC2, 800, 600), size(800, 600)},
      // C4, C8 and CC are not frames: skipped by their length.
      {"DHT, JPG and DAC skipped",
       kSoi + segment(0xC4, std::string(8, 'h')) + segment(0xC8, std::string(8, 'j')) +
           segment(0xCC, std::string(8, 'd')) + sof(0xC1, 20, 10),
       size(20, 10)},
      // A frame whose length is 6 or less is passed over for the next one.
      {"short SOF passed over", kSoi + segment(0xC0, "abcd") + sof(0xC0, 33, 44), size(33, 44)},
      // Fill bytes between segments and stray markers D8/D9 are stepped over.
      {"fill and stray markers", kSoi + "\x01\x02" + "\xFF\xD8\xFF\xD9" + sof(0xCF, 5, 6), size(5, 6)},
      {"too short", kSoi + std::string(8, '\0'), std::nullopt},
      {"no SOI", std::string("\xFF\xD9") + sof(0xC0, 1, 1), std::nullopt},
      {"length below 2", kSoi + std::string("\xFF\xE0\x00\x01", 4) + sof(0xC0, 1, 1), std::nullopt},
      {"segment past the end", kSoi + std::string("\xFF\xE0\x01\x00", 4) + sof(0xC0, 1, 1), std::nullopt},
      // The loop stops 8 bytes before the end: a frame marker there is not read.
      {"frame too close to the end", kSoi + std::string("\xFF\xC0\x00\x07\x08\x00\x01", 7),
       std::nullopt},
      {"no frame", kSoi + segment(0xE1, std::string(20, 'x')), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(jpeg_dimensions(c.bytes), c.expected) << c.name;
}

TEST(TrackingUrl, AnyTrackingWordAnywhereInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"https://cdn.example.com/logo.png", false},
      {"https://example.com/TRACK/x.gif", true},
      {"https://example.com/p.gif?utm_source=mail", true},
      {"https://pixel.example.com/a.png", true},
      {"https://example.com/beacon", true},
      {"https://example.com/opensource/logo.png", true},
      {"https://analytics.example.com/x", true},
      {"https://example.com/MailTrack/x", true},
      {"https://example.com/img/banner.jpg?id=7", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_tracking_url(url), expected) << url;
}

TEST(StyleHint, HidingStylesWithSpacesRemoved) {
  const std::pair<const char*, bool> cases[] = {
      {"display: none", true},        {"VISIBILITY : Hidden", true},
      {"opacity:0", true},            {"opacity: 0.5", true},
      {"width: 1px; height: 20px", true},
      {"max-height:1px", true},       {"width: 10px", false},
      {"display:\tnone", false},  // only the space character is removed
      {"", false},
  };
  for (const auto& [style, expected] : cases) EXPECT_EQ(style_hint_hides_image(style), expected) << style;
}

}  // namespace
}  // namespace vantaro::helpers
