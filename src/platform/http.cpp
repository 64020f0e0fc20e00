#include "platform/http.hpp"

#include <cctype>
#include <string_view>

#include "platform/curl_support.hpp"

namespace vantaro::platform {

namespace {

// What the callbacks saw of one exchange.
struct Exchange {
  HttpBodyRead read_body;
  std::size_t max_body;
  long status = 0;
  std::string content_type;
  bool status_arrived = false;  // a final status and all its headers are in
  bool stopped_at_status = false;
  bool over_cap = false;
  std::string body;
};

bool is_success(long status) { return status >= 200 && status <= 299; }

// The code of a status line ("HTTP/1.1 404 Not Found", "HTTP/2 200"), or 0.
long status_of_line(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return 0;
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    char c = line[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (long code = status_of_line(line); code != 0) {
    ex->status = code;
    ex->content_type.clear();
    return n;
  }
  if (line.size() > 13 && (line[0] == 'C' || line[0] == 'c')) {
    std::string name(line.substr(0, 13));
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name == "content-type:") {
      std::string_view value = line.substr(13);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
      }
      ex->content_type = std::string(value);
    }
  }
  if (line == "\r\n" || line == "\n") {
    // The end of one header block; informational (1xx) blocks come before
    // the final one.
    if (ex->status < 200) return n;
    ex->status_arrived = true;
    const bool wanted = ex->read_body == HttpBodyRead::Always ||
                        (ex->read_body == HttpBodyRead::OnSuccess && is_success(ex->status));
    if (!wanted) {
      ex->stopped_at_status = true;
      return 0;  // ends the exchange here
    }
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (n > ex->max_body - ex->body.size()) {
    ex->over_cap = true;
    return 0;
  }
  ex->body.append(data, n);
  return n;
}

// Leading and trailing control characters and spaces are not part of a
// URL (web URL parsers drop them the same way).
std::string_view strip_url(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  return url;
}

HttpOutcome failed(HttpFault fault, std::string text) {
  HttpOutcome out;
  out.error = HttpError{fault, std::move(text)};
  return out;
}

}  // namespace

HttpFault classify_failure(int curl_code, bool status_arrived) {
  if (status_arrived) return HttpFault::Body;
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFault::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpFault::Connect;
    default:
      return HttpFault::Send;
  }
}

HttpOutcome http_post(const HttpPost& request) {
  ensure_curl_global();
  std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
  CurlHandle curl(curl_easy_init());
  if (!url || !curl) return failed(HttpFault::Send, "cannot create an HTTP client");
  // The URL is taken as written: no scheme is guessed for a text without one.
  const std::string url_text(strip_url(request.url));
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, url_text.c_str(), 0); rc != CURLUE_OK) {
    return failed(HttpFault::Send, "invalid URL '" + request.url + "': " + curl_url_strerror(rc));
  }

  CURL* c = curl.get();
  char error_buffer[CURL_ERROR_SIZE] = {0};
  Exchange ex{request.read_body, request.max_body};
  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const std::string& h : {"Content-Type: " + request.content_type, std::string("Expect:")}) {
    curl_slist* grown = curl_slist_append(headers.get(), h.c_str());
    if (grown == nullptr) return failed(HttpFault::Send, "out of memory");
    (void)headers.release();
    headers.reset(grown);
  }
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  apply_ca_file(c);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);

  const CURLcode rc = curl_easy_perform(c);
  HttpOutcome out;
  out.reply.status = ex.status;
  out.reply.content_type = std::move(ex.content_type);
  if (rc == CURLE_OK || ex.stopped_at_status) {
    out.reply.body_read = !ex.stopped_at_status;
    if (out.reply.body_read) out.reply.body = std::move(ex.body);
    return out;
  }
  HttpOutcome fault;
  if (ex.over_cap) {
    fault = failed(HttpFault::Body,
                   "reply body larger than " + std::to_string(request.max_body) + " bytes");
  } else {
    std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
    fault = failed(classify_failure(rc, ex.status_arrived), std::move(text));
  }
  // A body that failed after its status still tells which status it was.
  if (fault.error->fault == HttpFault::Body) fault.reply = std::move(out.reply);
  return fault;
}

const char* reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

std::string status_text(long status) {
  const char* phrase = reason_phrase(status);
  return std::to_string(status) + " " + (phrase != nullptr ? phrase : "<unknown status code>");
}

}  // namespace vantaro::platform
