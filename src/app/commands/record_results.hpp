// Result shapes shared by the record commands (sorting rules, virtual
// folders, vendors, contacts): the common result of a write, a list under
// its key with "Loaded {n} {noun}", and failures that still carry the
// record key, empty.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/command_output.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace vantaro::db {
struct AccountSummary;
}

namespace vantaro::commands {

// AccountSummary as the account list gives it: every setting but the
// passwords.
Json summary_json(const db::AccountSummary& a);

// The common result of a write: ok true with `success`, or ok false with
// the write's error text.
inline CommandOutput answer_write(const Result<void>& done, const char* success) {
  return CommandOutput::of(done ? command_result(true, success)
                                : command_result(false, done.error()));
}

// ok false with `message`; `key` holds `empty` (an empty list or null).
inline CommandOutput failed_record(const std::string& message, const char* key, Json empty) {
  Json j = command_result(false, message);
  j[key] = std::move(empty);
  return CommandOutput::of(std::move(j));
}

// The list under `key` with "Loaded {n} {noun}", or ok false with the error
// and an empty list.
template <class T, class ToJson>
CommandOutput loaded_list(const Result<std::vector<T>>& rows, const char* key, const char* noun,
                          ToJson to_json) {
  if (!rows) return failed_record(rows.error(), key, Json::array());
  Json list = Json::array();
  for (const auto& row : *rows) list.push_back(to_json(row));
  Json j = command_result(true, "Loaded " + std::to_string(rows->size()) + " " + noun);
  j[key] = std::move(list);
  return CommandOutput::of(std::move(j));
}

// ok true with `message` and the saved record under `key`.
inline CommandOutput saved_record(const char* message, const char* key, Json record) {
  Json j = command_result(true, message);
  j[key] = std::move(record);
  return CommandOutput::of(std::move(j));
}

}  // namespace vantaro::commands
