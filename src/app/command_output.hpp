// What a command body hands to the respond step: a value to resolve with
// (as a JSON value, already written as JSON text when it is too large to
// hold as a value, or bytes, whose JSON form is one number per byte), a
// bare failure text to reject with (the commands that answer "value or
// rejection").
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vantaro {

struct CommandOutput {
  enum class Kind { Value, Written, Bytes, Failure };

  Kind kind = Kind::Value;
  Json value;
  std::string failure;
  std::string written;  // Kind::Written: the value's JSON text; Kind::Bytes: the bytes

  static CommandOutput of(Json v) { return {Kind::Value, std::move(v), {}, {}}; }
  static CommandOutput of_written(std::string json) { return {Kind::Written, nullptr, {}, std::move(json)}; }
  static CommandOutput of_bytes(std::string bytes) { return {Kind::Bytes, nullptr, {}, std::move(bytes)}; }
  static CommandOutput fail(std::string text) { return {Kind::Failure, nullptr, std::move(text), {}}; }

  // Value on success, rejection with the error text otherwise.
  template <class T>
  static CommandOutput from(Result<T> r) {
    if (!r) return fail(r.error());
    return of(Json(std::move(*r)));
  }
};

// Bytes as a JSON array of numbers, one per byte, without blanks:
// "[72,105]"; "[]" for none.
std::string byte_array_json(std::string_view bytes);

// The common command result {"ok":…,"message":…}.
inline Json command_result(bool ok, std::string message) {
  Json j = Json::object();
  j["ok"] = ok;
  j["message"] = std::move(message);
  return j;
}

}  // namespace vantaro
