// The JSON type of command results: keys stay in the order they are set,
// and writing replaces invalid UTF-8 instead of throwing (mail holds any
// bytes).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vantaro {

using Json = nlohmann::ordered_json;

// Compact text of a value; invalid UTF-8 in strings becomes U+FFFD.
std::string dump_json(const Json& value);

}  // namespace vantaro
