#include "platform/smtp.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <memory>

#include "platform/curl_support.hpp"
#include "helpers/text.hpp"
#include "platform/tls.hpp"

namespace vantaro::platform {

namespace {

constexpr long kWaitSeconds = 60;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_';
}

// A host name of dot-separated labels (a final dot allowed) or an address
// literal: what can be used as the TLS server name and in the URL.
bool valid_server_name(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (is_ip_literal(host)) return true;
  std::size_t label = 0;
  for (std::size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (is_name_char(c)) {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool has_line_break_or_nul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void scrub(std::string& s) {
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// What the exchange showed: whether an AUTH command went out, whether the
// server accepted the credentials (a 235 reply), whether NOOP went out, and
// the server's last reply line. Command lines sent are only looked at,
// never kept: AUTH lines carry the credentials.
struct Exchange {
  bool auth_sent = false;
  bool authenticated = false;
  bool noop_sent = false;
  std::string last_reply;
  std::optional<std::uint64_t> size_limit;  // the EHLO answer's SIZE (RFC 1870), when it named one
};

// The limit of an EHLO answer line "250-SIZE 33554432" (or "250 SIZE ...");
// none for other lines and for a SIZE without a number or with 0 (no limit).
std::optional<std::uint64_t> announced_size(std::string_view line) {
  if (line.size() < 8 || line.substr(0, 3) != "250" || (line[3] != '-' && line[3] != ' ')) return std::nullopt;
  std::string_view rest = line.substr(4);
  if (!helpers::ascii_starts_with_ignore_case(rest, "SIZE")) return std::nullopt;
  rest.remove_prefix(4);
  if (rest.empty() || rest.front() != ' ') return std::nullopt;
  rest.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec != std::errc() || end == rest.data() || value == 0) return std::nullopt;
  return value;
}

// A size in MiB for people: "32 MiB", "24.5 MiB".
std::string mib_text(std::uint64_t bytes) {
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  char buf[32];
  if (bytes % (1024 * 1024) == 0) {
    std::snprintf(buf, sizeof buf, "%.0f MiB", mib);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MiB", mib);
  }
  return buf;
}

int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (type == CURLINFO_HEADER_IN) {
    if (line.substr(0, 3) == "235") ex->authenticated = true;
    if (auto size = announced_size(line)) ex->size_limit = size;
    ex->last_reply = std::string(line.substr(0, 200));
  } else if (type == CURLINFO_HEADER_OUT) {
    if (line.substr(0, 5) == "AUTH ") ex->auth_sent = true;
    if (line.substr(0, 4) == "NOOP") ex->noop_sent = true;
  }
  return 0;
}

size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

struct Upload {
  std::string_view rest;
  const Exchange* exchange;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  // The message goes out only over an authenticated connection; a server
  // that offered no authentication at all gets no data.
  if (!up->exchange->authenticated) return CURL_READFUNC_ABORT;
  size_t n = size * count;
  if (n > up->rest.size()) n = up->rest.size();
  std::memcpy(buffer, up->rest.data(), n);
  up->rest.remove_prefix(n);
  return n;
}

std::string url_for(const std::string& host, std::uint16_t port, CURL* curl) {
  std::string host_part = host;
  if (host.find(':') != std::string::npos) host_part = "[" + host + "]";
  std::string ehlo = local_host_name();
  char* escaped = curl_easy_escape(curl, ehlo.c_str(), static_cast<int>(ehlo.size()));
  std::string path = escaped != nullptr ? escaped : "localhost";
  curl_free(escaped);
  return std::string(port == 465 ? "smtps://" : "smtp://") + host_part + ":" +
         std::to_string(port) + "/" + path;
}

// A handle set up for one exchange with the server.
std::unique_ptr<CURL, CurlFree> make_handle(const std::string& host, std::uint16_t port,
                                            const std::string& user, const std::string& password,
                                            Exchange& exchange, char* error_buffer) {
  ensure_curl_global();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return curl;
  CURL* c = curl.get();
  std::string url = url_for(host, port, c);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // TLS: required on every port, verified, TLS 1.2 at least.
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  apply_ca_file(c);
  curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  // Every wait: connecting, each reply, and any stall of the data stream.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kWaitSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kWaitSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kWaitSeconds);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard_body);
  return curl;
}

const char* kNoMechanism = "the server offers neither PLAIN nor LOGIN authentication";

// The client's text, with the server's refusal when the last reply was one
// (4xx or 5xx) that the text does not already carry.
std::string error_text(CURLcode rc, const char* error_buffer, const Exchange& ex) {
  if (rc == CURLE_LOGIN_DENIED && !ex.auth_sent) return kNoMechanism;
  std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc);
  const std::string& reply = ex.last_reply;
  if (!reply.empty() && (reply[0] == '4' || reply[0] == '5') &&
      text.find(reply) == std::string::npos) {
    text += ": " + reply;
  }
  return text;
}

// Connects, greets and authenticates, then sends NOOP; `exchange` keeps
// what the server showed.
Result<SmtpTransport::TestOutcome> noop_exchange(const std::string& host, std::uint16_t port,
                                                 const std::string& user, const std::string& password,
                                                 Exchange& exchange) {
  char error_buffer[CURL_ERROR_SIZE] = {0};
  auto curl = make_handle(host, port, user, password, exchange, error_buffer);
  if (!curl) return Err("cannot create an SMTP client");
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "NOOP");
  CURLcode rc = curl_easy_perform(curl.get());
  if (rc == CURLE_OK) {
    if (!exchange.authenticated) return Err(kNoMechanism);
    return SmtpTransport::TestOutcome::Works;
  }
  // The client reports a refused NOOP like any other failure; what tells
  // it apart is that the login had already succeeded.
  if (exchange.authenticated && exchange.noop_sent) return SmtpTransport::TestOutcome::NoopRefused;
  return Err(error_text(rc, error_buffer, exchange));
}

}  // namespace

std::string local_host_name() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  std::string name(buf);
  for (char c : name) {
    if (!is_name_char(c) && c != '.') return "localhost";
  }
  return name;
}

SmtpTransport::SmtpTransport(std::string host, std::uint16_t port, std::string username,
                             std::string password)
    : host_(std::move(host)),
      port_(port),
      username_(std::move(username)),
      password_(std::move(password)) {}

SmtpTransport::~SmtpTransport() { scrub(password_); }

Result<SmtpTransport> build_smtp_transport(const std::string& host, std::uint16_t port,
                                           const std::string& username,
                                           const std::string& password) {
  if (!valid_server_name(host)) {
    return Err(ErrorKind::configuration, "TLS parameters failed: invalid server name '" + host + "'");
  }
  return SmtpTransport(host, port, username, password);
}

Result<SmtpTransport::TestOutcome> SmtpTransport::test_connection() const {
  Exchange exchange;
  auto outcome = noop_exchange(host_, port_, username_, password_, exchange);
  if (!outcome) return std::move(outcome).take_error();
  return *outcome;
}

Result<std::optional<std::uint64_t>> SmtpTransport::announced_size_limit() const {
  Exchange exchange;
  auto outcome = noop_exchange(host_, port_, username_, password_, exchange);
  if (!outcome) return std::move(outcome).take_error();
  return exchange.size_limit;
}


Result<void> SmtpTransport::send(const SmtpEnvelope& envelope, std::string_view message) const {
  if (has_line_break_or_nul(envelope.from)) return Err(ErrorKind::input, "sender address holds a line break");
  if (envelope.recipients.empty()) return Err(ErrorKind::input, "no recipients");
  Exchange exchange;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  auto curl = make_handle(host_, port_, username_, password_, exchange, error_buffer);
  if (!curl) return Err("cannot create an SMTP client");
  CURL* c = curl.get();
  std::string from = "<" + envelope.from + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  std::unique_ptr<curl_slist, SlistFree> rcpt;
  for (const std::string& r : envelope.recipients) {
    if (has_line_break_or_nul(r)) return Err(ErrorKind::input, "recipient address holds a line break");
    std::string bracketed = "<" + r + ">";
    curl_slist* grown = curl_slist_append(rcpt.get(), bracketed.c_str());
    if (grown == nullptr) return Err("out of memory");
    (void)rcpt.release();
    rcpt.reset(grown);
  }
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  Upload upload{message, &exchange};
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  CURLcode rc = curl_easy_perform(c);
  if (!exchange.authenticated) {
    return Err(rc == CURLE_OK || rc == CURLE_ABORTED_BY_CALLBACK ? std::string(kNoMechanism)
                                                                  : error_text(rc, error_buffer, exchange));
  }
  if (rc != CURLE_OK) {
    // 552 is the refusal for size (RFC 1870 and RFC 5321 alike); a message
    // over the announced limit is refused for it whatever the code said.
    const bool size_refusal = exchange.last_reply.substr(0, 3) == "552";
    if (size_refusal || (exchange.size_limit && message.size() > *exchange.size_limit)) {
      std::string text = "the message is too large for the server (" + mib_text(message.size());
      if (exchange.size_limit) text += "; the server takes at most " + mib_text(*exchange.size_limit);
      return Err(ErrorKind::bound, text + "): " + error_text(rc, error_buffer, exchange));
    }
    return Err(error_text(rc, error_buffer, exchange));
  }
  return Ok();
}

}  // namespace vantaro::platform
