// The text of the exception being handled, for a thread that reports what
// it caught as a failure text instead of letting it end the program.
#pragma once

#include <exception>
#include <string>

namespace vantaro {

// Call only inside a catch handler.
inline std::string exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace vantaro
