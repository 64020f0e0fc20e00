// What every libcurl client of the program shares: the library's one-time
// global set-up, the handle and list owners, and the trusted CA file.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace vantaro::platform {

// Runs curl_global_init once per process, before the first handle.
void ensure_curl_global();

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;

// libcurl trusts its built-in CA bundle and ignores SSL_CERT_FILE, which
// OpenSSL (and so the IMAP client) honours: when the variable is set, it
// names the CA file here too, so one variable points every TLS client of
// the program at the same trust.
void apply_ca_file(CURL* c);

}  // namespace vantaro::platform
