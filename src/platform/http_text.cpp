/*
 * Turns the raw bytes of a reply into UTF-8 text. decode_body_text settles on one charset name,
 * from the leading bytes or else through content_type_charset, and that name picks the decoder:
 * the lossy UTF-8 helper, the windows-1252 helper or iconv by way of convert. A name iconv does
 * not know sends the body back to the lossy UTF-8 helper. The functions share no state.
 */
#include "platform/http_text.hpp"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "helpers/text.hpp"

namespace vantaro::platform {

namespace {

// Converts with iconv; every byte the converter refuses becomes U+FFFD.
// False when the charset is unknown.
bool convert(std::string_view bytes, const std::string& from, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  std::vector<char> buffer(4096);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    // Appended before the result is looked at, since iconv may have converted part of the input
    // before it stopped.
    out->append(buffer.data(), buffer.size() - dst_left);
    if (rc != static_cast<std::size_t>(-1)) continue;
    // The output buffer was full; `in` and `in_left` have moved on, so the next round continues
    // with an empty buffer.
    if (errno == E2BIG) continue;
    out->append("\xEF\xBF\xBD");
    if (errno == EINVAL) break;  // an incomplete sequence at the end
    ++in;                        // EILSEQ: skip the refused byte
    --in_left;
    // Returns the converter to its initial shift state, so the refused byte does not colour what
    // follows.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return true;
}

}  // namespace

std::string content_type_charset(std::string_view content_type) {
  std::size_t pos = 0;
  // The first charset parameter wins: `text/html; Charset="UTF-8"` gives `utf-8`.
  while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
    ++pos;
    std::string_view param = content_type.substr(pos);
    param = param.substr(0, param.find(';'));
    const std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (!helpers::ascii_equal_ignore_case(helpers::trim_view(param.substr(0, eq)), "charset")) continue;
    std::string_view value = helpers::trim_view(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return helpers::ascii_lower(value);
  }
  return "";
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
  std::string charset;
  // The mark is cut off so that it does not become a U+FEFF in the text.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
    charset = "utf-8";
  } else if (body.substr(0, 2) == "\xFF\xFE") {
    body.remove_prefix(2);
    charset = "utf-16le";
  } else if (body.substr(0, 2) == "\xFE\xFF") {
    body.remove_prefix(2);
    charset = "utf-16be";
  } else {
    charset = content_type_charset(content_type);
  }
  if (charset.empty() || charset == "utf-8" || charset == "utf8") return helpers::lossy_utf8(body);
  // Latin-1 and ASCII labels mean windows-1252, as web clients read them.
  if (helpers::is_windows_1252_label(charset)) return helpers::windows_1252_to_utf8(body);
  std::string out;
  if (convert(body, charset, &out)) return out;
  return helpers::lossy_utf8(body);
}

}  // namespace vantaro::platform
