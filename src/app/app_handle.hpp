// What command bodies may use of the running application: sending events
// to the page, opening a URL with the system's default handler, and the
// address policy of remote-image fetches. The
// desktop host and the test driver each provide one.
#pragma once

#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/address_policy.hpp"

namespace vantaro {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends `event` with `payload` to the page's listeners. May be called
  // from any thread. Returns false when the event could not be delivered
  // (for example while no page is loaded).
  virtual bool emit(const std::string& event, const Json& payload) = 0;

  // Opens `url` with the operating system's default handler; the error
  // text is the opener's own.
  virtual Result<void> open_url(const std::string& url) = 0;

  // The addresses remote images may be fetched from: public ones only.
  // Only the test driver admits more (loopback addresses it is told of).
  virtual const platform::AddressPolicy& image_address_policy() const {
    static const platform::AddressPolicy public_only;
    return public_only;
  }
};

}  // namespace vantaro
