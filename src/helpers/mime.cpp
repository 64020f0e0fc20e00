#include "helpers/mime.hpp"

#include <gmime/gmime.h>

#include <mutex>

namespace vantaro::helpers {

void init() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace vantaro::helpers
