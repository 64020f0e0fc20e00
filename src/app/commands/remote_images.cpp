// emailFetchRemoteImage: the guarded fetcher behind every remote image the
// message viewer shows. One GET with fixed request headers, only to public
// addresses (the address policy of the application handle), the final
// response judged by its headers before any body is read, at most 8 MiB
// read, tracking pixels refused, and the image handed back as a data URL.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/commands/commands.hpp"
#include "helpers/images.hpp"
#include "helpers/text.hpp"
#include "platform/http.hpp"
#include "security/base64.hpp"

namespace vantaro::commands {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxImageBytes = 8u << 20;  // 8,388,608: exactly this many pass

// The request headers, in this order ("Referer;" sends it empty; no
// Accept-Encoding is sent).
const std::vector<std::string>& image_request_headers() {
  static const std::vector<std::string> headers = {
      "User-Agent: Mozilla/5.0 (compatible; KestovaImageProxy/1.0)",
      "Accept: image/avif,image/webp,image/apng,image/*,*/*;q=0.8",
      "Cache-Control: no-cache",
      "Pragma: no-cache",
      "Referer;",
  };
  return headers;
}

// The members of the result; absent ones are written as null. Beside the
// reason's text, `reasonKind` names the kind of refusal for the page to
// count: "address" (the address guard refused it), "too_large",
// "not_image", "http_status", "tracker" or "scheme".
struct RemoteImageResult {
  bool ok = false;
  std::optional<std::string> reason;
  std::optional<std::string> reason_kind;
  std::optional<std::string> mime_type;
  std::optional<std::string> data_url;
  std::optional<std::string> final_url;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
};

template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json to_json(const RemoteImageResult& r) {
  Json j = Json::object();
  j["ok"] = r.ok;
  j["blocked"] = !r.ok;
  j["reason"] = or_null(r.reason);
  j["reasonKind"] = or_null(r.reason_kind);
  j["mimeType"] = or_null(r.mime_type);
  j["dataUrl"] = or_null(r.data_url);
  j["finalUrl"] = or_null(r.final_url);
  j["width"] = or_null(r.width);
  j["height"] = or_null(r.height);
  return j;
}

RemoteImageResult blocked(std::string kind, std::string reason) {
  RemoteImageResult r;
  r.reason = std::move(reason);
  r.reason_kind = std::move(kind);
  return r;
}

bool is_visible_ascii_or_tab(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

// The content type of a response: its first Content-Type when that is
// visible ASCII (tabs allowed), the part before the first ";", trimmed;
// "application/octet-stream" when there is none to use.
std::string content_type_of(const platform::HttpHead& head) {
  if (!head.content_type || !is_visible_ascii_or_tab(*head.content_type)) {
    return "application/octet-stream";
  }
  std::string_view v = *head.content_type;
  return helpers::trim(v.substr(0, v.find(';')));
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Only a well-formed image media type ("image/" and a token, any letter
// case) may go into a data URL.
bool is_image_media_type(std::string_view type) {
  if (type.size() < 6 || helpers::ascii_lower(type.substr(0, 6)) != "image/") return false;
  return is_token(type.substr(6));
}

struct Decision {
  std::optional<RemoteImageResult> refusal;  // set when the body is not to be read
  std::string content_type;
};

// Judges the final response from its head: status, media type and a
// declared length above the cap end the fetch before the body.
Decision judge_head(const platform::HttpHead& head) {
  Decision d;
  d.content_type = content_type_of(head);
  if (head.status < 200 || head.status > 299) {
    d.refusal = blocked("http_status", "Image server returned HTTP " + platform::status_text(head.status));
  } else if (!is_image_media_type(d.content_type)) {
    d.refusal = blocked("not_image", "Remote content was not an image (" + d.content_type + ")");
    d.refusal->mime_type = d.content_type;
  } else if (head.content_length && *head.content_length > kMaxImageBytes) {
    d.refusal = blocked("too_large", "Remote image too large");
    d.refusal->mime_type = d.content_type;
  }
  if (d.refusal) d.refusal->final_url = head.effective_url;
  return d;
}

struct ImageRequest {
  std::string url;
  std::optional<std::uint32_t> expected_width;
  std::optional<std::uint32_t> expected_height;
  std::optional<std::string> style_hint;
};

Result<RemoteImageResult> fetch_remote_image(const ImageRequest& req,
                                             const platform::AddressPolicy& policy) {
  const std::string url = helpers::trim(req.url);
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    return blocked("scheme", "Only http/https remote images are allowed");
  }
  // The hint is read, but no outcome depends on it yet.
  if (req.style_hint) (void)helpers::style_hint_hides_image(*req.style_hint);
  const bool tracking = helpers::is_tracking_url(url);
  if (req.expected_width == 1u && req.expected_height == 1u) {
    RemoteImageResult r = blocked("tracker", "Blocked: likely tracker");
    r.final_url = url;
    r.width = 1;
    r.height = 1;
    return r;
  }

  std::optional<Decision> decision;
  platform::HttpGet get;
  get.url = url;
  get.headers = image_request_headers();
  get.timeout = 15s;
  get.connect_timeout = 10s;
  get.max_redirects = 5;
  get.max_body = kMaxImageBytes;
  get.address_policy = &policy;
  get.accept_head = [&decision](const platform::HttpHead& head) {
    decision = judge_head(head);
    return !decision->refusal;
  };
  platform::HttpGetOutcome got = platform::http_get(get);
  switch (got.end) {
    case platform::HttpGetEnd::NoClient:
      return Err("Failed to build HTTP client: " + got.error);
    case platform::HttpGetEnd::NoResponse:
      return Err("Image fetch failed: " + got.error);
    case platform::HttpGetEnd::AddressRefused:
      return blocked("address", "Blocked: address not allowed");
    case platform::HttpGetEnd::BodyFailed:
      return Err("Failed reading image bytes: " + got.error);
    case platform::HttpGetEnd::HeadRefused:
      return *decision->refusal;
    case platform::HttpGetEnd::BodyTooLarge: {
      RemoteImageResult r = blocked("too_large", "Remote image too large");
      r.mime_type = decision->content_type;
      r.final_url = got.head.effective_url;
      return r;
    }
    case platform::HttpGetEnd::Complete:
      break;
  }

  const std::string& type = decision->content_type;
  const auto size = helpers::image_dimensions(got.body, type);
  const std::uint32_t w = size ? size->first : 0;
  const std::uint32_t h = size ? size->second : 0;
  RemoteImageResult r;
  r.mime_type = type;
  r.final_url = got.head.effective_url;
  if ((w == 1 && h == 1) || (tracking && (w == 1 || w == 2) && (h == 1 || h == 2))) {
    r.reason = "Blocked: likely tracker";
    r.reason_kind = "tracker";
    r.width = w;
    r.height = h;
    return r;
  }
  r.ok = true;
  r.data_url = "data:" + type + ";base64," + security::base64_encode(got.body);
  r.width = w != 0 ? std::optional<std::uint32_t>(w) : req.expected_width;
  r.height = h != 0 ? std::optional<std::uint32_t>(h) : req.expected_height;
  return r;
}

}  // namespace

VANTARO_COMMAND(emailFetchRemoteImage) {
  ImageRequest req;
  req.url = args.text("url");
  req.expected_width = args.opt_u32("expectedWidth");
  req.expected_height = args.opt_u32("expectedHeight");
  req.style_hint = args.opt_text("styleHint");
  auto result = fetch_remote_image(req, app.image_address_policy());
  if (!result) return CommandOutput::fail(result.error());
  return CommandOutput::of(to_json(*result));
}

}  // namespace vantaro::commands
