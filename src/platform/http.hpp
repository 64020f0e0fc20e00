// HTTP over libcurl: one POST or one GET per call, each made with a client
// of its own and dropped after it (nothing is shared between requests).
//
// POST bounds: `timeout` covers the whole exchange, from connecting until the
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
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/address_policy.hpp"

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

// ---- GET -----------------------------------------------------------------
//
// A GET follows redirects up to a limit (http and https only, in either
// direction) and hands the final response's status and headers to the
// caller before any of its body is read, so the caller can end the
// transfer there. The body is read into memory up to a hard cap; the
// transfer stops at the first byte past it. With an address policy every
// address a connection is opened to, on every hop, is checked after name
// resolution, and no proxy is used (a proxy would hide the real address).

// The final response as its headers arrive.
struct HttpHead {
  long status = 0;
  std::string effective_url;  // after redirects, as the client writes it
  // The first Content-Type value of the final response, as received
  // (blanks around it removed); none when the response has none.
  std::optional<std::string> content_type;
  // The declared Content-Length of the final response, when it is one
  // decimal number.
  std::optional<std::uint64_t> content_length;
};

struct HttpGet {
  std::string url;
  // Request header lines, sent in this order after Host. A line "Name;"
  // sends the header with an empty value.
  std::vector<std::string> headers;
  std::chrono::milliseconds timeout{0};          // required: the whole exchange
  std::chrono::milliseconds connect_timeout{0};  // 0: only the whole bound
  long max_redirects = 0;  // more redirects than this fail the exchange
  std::size_t max_body = 16u << 20;
  const AddressPolicy* address_policy = nullptr;  // none: any address, proxies allowed
  // Called once with the final response's head; false ends the transfer
  // there with nothing of the body read.
  std::function<bool(const HttpHead&)> accept_head;
};

enum class HttpGetEnd {
  Complete,        // the whole body is in
  NoClient,        // the client could not be made (`error` says why)
  NoResponse,      // no final response arrived (`error` says why)
  HeadRefused,     // `accept_head` said no; the body was not read
  BodyTooLarge,    // the body went past `max_body`; the transfer was stopped
  BodyFailed,      // the body could not be read in full (`error` says why)
  AddressRefused,  // the policy refused an address to connect to
};

struct HttpGetOutcome {
  HttpGetEnd end = HttpGetEnd::NoResponse;
  std::string error;  // the client's own words, for NoClient, NoResponse, BodyFailed
  HttpHead head;      // set from HeadRefused on
  std::string body;   // Complete only
};

HttpGetOutcome http_get(const HttpGet& request);

// The standard reason phrase of a status code, or nullptr when it has none.
const char* reason_phrase(long status);

// "404 Not Found"; a code without a standard phrase reads
// "599 <unknown status code>".
std::string status_text(long status);

// How a libcurl result code is classed when the exchange failed before
// (`status_arrived` false) or after the status arrived.
HttpFault classify_failure(int curl_code, bool status_arrived);

}  // namespace vantaro::platform
