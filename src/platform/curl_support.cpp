/*
 * Performs libcurl's process-wide set-up behind a once flag and points single handles at the CA
 * file named in the environment.
 */
#include "platform/curl_support.hpp"

#include <cstdlib>
#include <mutex>

namespace vantaro::platform {

void ensure_curl_global() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void apply_ca_file(CURL* c) {
  // An empty variable counts as unset.
  if (const char* ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && *ca != '\0') {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca);
  }
}

}  // namespace vantaro::platform
