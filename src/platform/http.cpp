/*
 * Runs one blocking POST or GET through libcurl, each with a local client that lives until the
 * call returns. Both paths open the client, set the header lines, hang an exchange record on the
 * callbacks and perform the transfer. The callbacks follow the header blocks, decide whether the
 * body is wanted, collect it up to the cap and note in flags why they stopped. A deliberate stop
 * reaches the caller of libcurl as an ordinary write error, so the flags are looked at before the
 * result code is turned into an outcome.
 */
#include "platform/http.hpp"

#include <sys/socket.h>

#include <string_view>

#include "helpers/text.hpp"
#include "platform/curl_support.hpp"

namespace vantaro::platform {

namespace {

// What the callbacks saw of one exchange.
struct Exchange {
  // http_post fills this member and the next by position, so their order matters.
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
  // A line shorter than five characters is no problem here, since substr clamps the length. In
  // "HTTP/2 200" the space is at index 6 and the size is 10, just enough for the three digits at 7
  // to 9.
  if (line.substr(0, 5) != "HTTP/") return 0;
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    char c = line[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  // Zero doubles as "not a status line", so a literal code 000 reads as none.
  return code;
}

bool ends_block(std::string_view line) { return line == "\r\n" || line == "\n"; }

// Gets one complete header line per call, line ending included. Returning anything other than n
// makes libcurl abort the transfer with a write error.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (long code = status_of_line(line); code != 0) {
    ex->status = code;
    // A new status line starts a new block, so a type from an earlier block must not survive into
    // this one.
    ex->content_type.clear();
    return n;
  }
  // The prefix "content-type:" is 13 characters long, so longer lines alone can carry a value.
  // When the header is repeated, the last value wins.
  if (line.size() > 13 && (line[0] == 'C' || line[0] == 'c')) {
    if (helpers::ascii_equal_ignore_case(line.substr(0, 13), "content-type:")) {
      std::string_view value = line.substr(13);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
      }
      ex->content_type = std::string(value);
    }
  }
  if (ends_block(line)) {
    // The end of one header block; informational (1xx) blocks come before
    // the final one.
    if (ex->status < 200) return n;
    // Set before the decision below, because classify_failure reads it to tell a body failure from
    // one before the status.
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
  // The held body never exceeds the cap, so the subtraction cannot wrap, while adding the two
  // sizes could. With a cap of 10 and 8 bytes held, a chunk of 2 is taken; a chunk of 3 is refused
  // whole and ends the transfer.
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

// The arrival of a status outranks the code: a time-out gives Timeout before the status but Body
// after it. Codes not listed, such as TLS failures, fall to Send.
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

namespace {

// One client for one exchange: the handle, its parsed URL, the error
// buffer libcurl writes into and the request header list. It stays where
// it was made, since libcurl keeps pointers into it.
struct Client {
  // Declared before the handle and so destroyed after it: the handle refers to this URL object and
  // must not outlive it.
  std::unique_ptr<CURLU, CurlUrlFree> url;
  CurlHandle curl;
  // Starts empty, which is how error_text notices that libcurl left no detailed message.
  char error_buffer[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<curl_slist, SlistFree> headers;

  // The error text of a failed exchange: libcurl's detailed words, or the
  // code's general ones.
  std::string error_text(CURLcode rc) const {
    return error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(rc);
  }
};

// http_get uses the flag to choose between NoClient and NoResponse; http_post reports both as a
// Send fault.
struct ClientFault {
  bool no_client = false;  // the client itself could not be made
  std::string text;
};

// Makes the handle for `url` with the options every request shares (http
// and https only, TLS 1.2 or later with the peer verified, no signals, the
// whole-exchange bound); the failure otherwise.
std::optional<ClientFault> open_client(Client& client, const std::string& url,
                                       std::chrono::milliseconds timeout) {
  // Has to come before curl_easy_init, which would otherwise run the global set-up itself, outside
  // the once flag.
  ensure_curl_global();
  client.url.reset(curl_url());
  client.curl.reset(curl_easy_init());
  if (!client.url || !client.curl) return ClientFault{true, "cannot create an HTTP client"};
  // The URL is taken as written: no scheme is guessed for a text without one.
  const std::string url_text(strip_url(url));
  // Parsing here reports a malformed URL before any network activity. The stripped view was copied
  // into a string because curl_url_set needs a terminated text; the message quotes the URL as the
  // caller gave it.
  if (CURLUcode rc = curl_url_set(client.url.get(), CURLUPART_URL, url_text.c_str(), 0);
      rc != CURLUE_OK) {
    return ClientFault{false, "invalid URL '" + url + "': " + curl_url_strerror(rc)};
  }
  CURL* c = client.curl.get();
  curl_easy_setopt(c, CURLOPT_CURLU, client.url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, client.error_buffer);
  // Keeps libcurl from using signals for time-outs, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name, which the peer check above does
  // not cover.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  apply_ca_file(c);
  return std::nullopt;
}

// Sets the request header lines, in order.
bool set_headers(Client& client, const std::vector<std::string>& lines) {
  for (const std::string& h : lines) {
    // On failure the old list is untouched and still owned by the client. On success the result
    // may be the same head pointer, so ownership is released before the reset; resetting alone
    // would free the list just extended.
    curl_slist* grown = curl_slist_append(client.headers.get(), h.c_str());
    if (grown == nullptr) return false;
    (void)client.headers.release();
    client.headers.reset(grown);
  }
  // libcurl keeps the pointer and does not copy the list, so it stays in the client until the
  // transfer is over.
  curl_easy_setopt(client.curl.get(), CURLOPT_HTTPHEADER, client.headers.get());
  return true;
}

// The header and body callbacks, both handed the exchange they fill.
void set_callbacks(CURL* c, curl_write_callback on_head, curl_write_callback on_data, void* ex) {
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_head);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, ex);
}

}  // namespace

HttpOutcome http_post(const HttpPost& request) {
  Client client;
  if (auto fault = open_client(client, request.url, request.timeout)) {
    return failed(HttpFault::Send, std::move(fault->text));
  }
  // "Expect:" without a value removes the header libcurl may add by itself for larger bodies, so
  // the body is sent without waiting for a 100 Continue.
  if (!set_headers(client, {"Content-Type: " + request.content_type, "Expect:"})) {
    return failed(HttpFault::Send, "out of memory");
  }
  CURL* c = client.curl.get();
  Exchange ex{request.read_body, request.max_body};
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // The body is not copied: libcurl reads it from the request during the transfer. The explicit
  // size below lets it contain zero bytes, which a length taken from the text would cut short.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  set_callbacks(c, on_header, on_body, &ex);

  const CURLcode rc = curl_easy_perform(c);
  HttpOutcome out;
  out.reply.status = ex.status;
  out.reply.content_type = std::move(ex.content_type);
  // Stopping at the status makes libcurl report a write error, yet for the caller it is a success
  // with body_read false.
  if (rc == CURLE_OK || ex.stopped_at_status) {
    out.reply.body_read = !ex.stopped_at_status;
    if (out.reply.body_read) out.reply.body = std::move(ex.body);
    return out;
  }
  HttpOutcome fault;
  // Tested ahead of the result code, whose text would speak of a failed write and not of the
  // limit.
  if (ex.over_cap) {
    fault = failed(HttpFault::Body,
                   "reply body larger than " + std::to_string(request.max_body) + " bytes");
  } else {
    fault = failed(classify_failure(rc, ex.status_arrived), client.error_text(rc));
  }
  // A body that failed after its status still tells which status it was.
  if (fault.error->fault == HttpFault::Body) fault.reply = std::move(out.reply);
  return fault;
}

// ---- GET -------------------------------------------------------------------

namespace {

struct GetExchange {
  CURL* curl = nullptr;
  const HttpGet* request = nullptr;
  // Follows the latest status line, redirects and informational answers included; head.status
  // holds the final one.
  long status = 0;
  bool location = false;  // the current header block names a Location
  // Gates on_get_body, and later separates failures of the body from those before any final
  // response.
  bool head_in = false;
  bool head_refused = false;
  bool over_cap = false;
  bool address_refused = false;
  HttpHead head;
  std::string body;
};

// Lowers the letters of the text alone, so the prefix must be given in lower case.
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

std::string_view trim_blanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' ||
                        v.back() == '\n')) {
    v.remove_suffix(1);
  }
  return v;
}

// The first value of a header of the latest response, when it has one.
std::optional<std::string> first_header(CURL* c, const char* name) {
  // The header struct belongs to the handle and may be overwritten by a later call, so the value
  // is copied out at once. Index 0 picks the first occurrence, and request -1 the latest response
  // in a redirect chain.
  curl_header* h = nullptr;
  if (curl_easy_header(c, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || h == nullptr ||
      h->value == nullptr) {
    return std::nullopt;
  }
  return std::string(trim_blanks(h->value));
}

std::optional<std::uint64_t> decimal(const std::optional<std::string>& text) {
  // Nineteen digits, at most 9999999999999999999, fit in 64 bits, so the loop cannot overflow.
  // Longer texts give none, as do signs, inner blanks and lists such as "12, 12".
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char ch : *text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  return n;
}

// Runs inside the header callback at the end of a block, when the headers of that response can
// already be queried from the handle.
HttpHead read_head(GetExchange& ex) {
  HttpHead head;
  head.status = ex.status;
  char* effective = nullptr;
  if (curl_easy_getinfo(ex.curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
      effective != nullptr) {
    head.effective_url = effective;
  }
  head.content_type = first_header(ex.curl, "Content-Type");
  head.content_length = decimal(first_header(ex.curl, "Content-Length"));
  return head;
}

// Traced over a redirect: a 302 sets the status, its Location line sets the flag, and its blank
// line is passed over. The following 200 clears the flag, and its blank line fills the head and
// asks accept_head.
size_t on_get_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<GetExchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (long code = status_of_line(line); code != 0) {
    ex->status = code;
    ex->location = false;
  } else if (ends_block(line)) {
    // Informational blocks come before the final one, and libcurl follows
    // every 3xx answer that names a non-empty Location (or fails once past
    // the redirect limit): neither is the final response.
    if (ex->status < 200) return n;
    // A 3xx without a usable Location, such as a plain 304, is not followed, so it goes on below
    // as the final response.
    if (ex->status >= 300 && ex->status <= 399 && ex->location) return n;
    ex->head = read_head(*ex);
    ex->head_in = true;
    // An unset accept_head accepts every response.
    if (ex->request->accept_head && !ex->request->accept_head(ex->head)) {
      ex->head_refused = true;
      return 0;  // ends the transfer before the body
    }
  } else if (starts_with_ascii_ci(line, "location:") && !trim_blanks(line.substr(9)).empty()) {
    ex->location = true;
  }
  return n;
}

size_t on_get_body(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<GetExchange*>(user);
  const size_t n = size * count;
  // Reporting the bytes as consumed drops them and keeps the transfer going; returning 0 would
  // abort it.
  if (!ex->head_in) return n;  // not the final response's body
  if (n > ex->request->max_body - ex->body.size()) {
    ex->over_cap = true;
    return 0;
  }
  ex->body.append(data, n);
  return n;
}

// libcurl calls this after name resolution for each connection it opens, redirect hops included,
// so the policy judges the numeric address about to be used and not the name.
curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* ex = static_cast<GetExchange*>(user);
  const AddressPolicy* policy = ex->request->address_policy;
  if (purpose == CURLSOCKTYPE_IPCXN && policy != nullptr &&
      !policy->allows(&address->addr, address->addrlen)) {
    // Only a note: libcurl may go on to another address of the same host, and that one can still
    // succeed. http_get therefore weighs this flag together with the result.
    ex->address_refused = true;
    return CURL_SOCKET_BAD;
  }
  // Close-on-exec keeps the socket from leaking into programs the process starts.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

HttpGetOutcome get_failed(HttpGetEnd end, std::string text) {
  HttpGetOutcome out;
  out.end = end;
  out.error = std::move(text);
  return out;
}

}  // namespace

HttpGetOutcome http_get(const HttpGet& request) {
  Client client;
  if (auto fault = open_client(client, request.url, request.timeout)) {
    return get_failed(fault->no_client ? HttpGetEnd::NoClient : HttpGetEnd::NoResponse,
                      std::move(fault->text));
  }
  if (!set_headers(client, request.headers)) {
    return get_failed(HttpGetEnd::NoClient, "out of memory");
  }
  CURL* c = client.curl.get();
  GetExchange ex;
  ex.curl = c;
  ex.request = &request;
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (request.connect_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  }
  // An empty proxy string also overrides the proxy environment variables. With a proxy, the policy
  // would check the proxy's address and not the target's.
  if (request.address_policy != nullptr) curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &ex);
  set_callbacks(c, on_get_header, on_get_body, &ex);

  const CURLcode rc = curl_easy_perform(c);
  HttpGetOutcome out;
  out.head = ex.head;
  // A result of OK is not enough: without a final head there is nothing to hand over, and the last
  // branch below reports "no response".
  if (rc == CURLE_OK && ex.head_in) {
    out.end = HttpGetEnd::Complete;
    out.body = std::move(ex.body);
    return out;
  }
  // A refused head and an overfull body both come with head_in set and a write error, so they must
  // be tested before the general branch, which would call them BodyFailed.
  if (ex.head_refused) {
    out.end = HttpGetEnd::HeadRefused;
  } else if (ex.over_cap) {
    // Counts as a refusal when the exchange ended for want of a connection. If one address was
    // refused and another connected but then timed out, the result is NoResponse.
    out.end = HttpGetEnd::BodyTooLarge;
  } else if (!ex.head_in && ex.address_refused && rc == CURLE_COULDNT_CONNECT) {
    out.end = HttpGetEnd::AddressRefused;
  } else {
    out.end = ex.head_in ? HttpGetEnd::BodyFailed : HttpGetEnd::NoResponse;
    out.error = rc == CURLE_OK ? std::string("no response") : client.error_text(rc);
  }
  return out;
}

// Codes outside the table, such as 306 and 418, give nullptr, so callers must check before using
// the result as text.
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
  // The null check below matters, since appending a null pointer to a string is undefined.
  const char* phrase = reason_phrase(status);
  return std::to_string(status) + " " + (phrase != nullptr ? phrase : "<unknown status code>");
}

}  // namespace vantaro::platform
