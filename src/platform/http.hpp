// One HTTP POST over libcurl, made with a client of its own and dropped
// after it (nothing is shared between requests).
//
// Bounds: `timeout` covers the whole exchange, from connecting until the
// last byte of the reply body that is read; a reply body is read into
// memory only up to `max_body` bytes (a larger one is a body failure).
// Redirects are never followed: a 3xx answer is a status like any other.
// Only http and https URLs are sent. For https the peer is verified
// (SSL_CERT_FILE, when set, names the trusted CA file); proxies come from
// the usual environment variables.
//
// When the body is not to be read for the status that arrived, the
// exchange ends as soon as the status and headers are in: a reply whose
// body never ends still gives its status.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vantaro::platform {

// Which reply bodies are read.
enum class HttpBodyRead { Never, OnSuccess, Always };

struct HttpPost {
  std::string url;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds timeout{0};  // required: the whole exchange
  HttpBodyRead read_body = HttpBodyRead::OnSuccess;
  std::size_t max_body = 16u << 20;
};

// Where an exchange failed: before any status arrived (time-out, no
// connection made, or anything else), or while the body was read.
enum class HttpFault { Timeout, Connect, Send, Body };

struct HttpError {
  HttpFault fault = HttpFault::Send;
  std::string text;  // the client's own words
};

struct HttpReply {
  long status = 0;
  bool body_read = false;
  std::string body;  // empty when not read
  std::string content_type;  // the final reply's Content-Type value, "" when none
};

struct HttpOutcome {
  std::optional<HttpError> error;  // set on failure; `reply` then holds only the status
                                   // (and content type) when one arrived
  HttpReply reply;
  bool ok() const { return !error.has_value(); }
};

HttpOutcome http_post(const HttpPost& request);

// The standard reason phrase of a status code, or nullptr when it has none.
const char* reason_phrase(long status);

// "404 Not Found"; a code without a standard phrase reads
// "599 <unknown status code>".
std::string status_text(long status);

// How a libcurl result code is classed when the exchange failed before
// (`status_arrived` false) or after the status arrived.
HttpFault classify_failure(int curl_code, bool status_arrived);

}  // namespace vantaro::platform
