// Argument decoding: every command declares its arguments once (key and
// type, in order) in the command table, and this decoder turns the
// request's argument object into typed values, strictly and first fault
// only. Nothing is coerced; text passes through exactly as received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_reader.hpp"
#include "app/records.hpp"
#include "base/result.hpp"

namespace vantaro {

enum class ArgType {
  Text,
  U16,
  U32,
  Bool,
  OptText,
  OptU32,
  OptBool,
  OptI64,
  U32List,
  TextList,
  SortingRule,      // SortingRuleInput
  Vendor,           // VendorUpsertInput
  Contact,          // ContactUpsertInput
  SyncMarkInput,    // SyncMarkRowsSyncedInput
  AttachmentList,   // [EmailAttachment]; absent or null means none
  SearchItemList,   // [EmailSearchItem]
  App,              // the application handle, never read from the JSON
};

struct ArgSpec {
  const char* key;
  ArgType type;
};

// The arguments as the request carried them: a JSON value, or a raw byte
// payload on which every lookup fails.
struct RequestArgs {
  ArgValue value;
  bool bytes_payload = false;
};

using DecodedValue =
    std::variant<std::monostate, std::string, std::uint16_t, std::uint32_t, bool,
                 std::int64_t, std::vector<std::uint32_t>, std::vector<std::string>,
                 SortingRuleInput, VendorUpsertInput, ContactUpsertInput,
                 SyncMarkRowsSyncedInput, std::vector<EmailAttachment>,
                 std::vector<EmailSearchItem>>;

// Decoded arguments of one request, looked up by their key. An optional
// argument without a value holds std::monostate.
class CommandArgs {
 public:
  void add(std::string key, DecodedValue value);

  const std::string& text(std::string_view key) const;
  std::uint16_t u16(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  std::optional<std::uint32_t> opt_u32(std::string_view key) const;
  std::optional<std::int64_t> opt_i64(std::string_view key) const;
  std::optional<bool> opt_bool(std::string_view key) const;
  const std::vector<std::uint32_t>& u32_list(std::string_view key) const;
  const std::vector<std::string>& text_list(std::string_view key) const;

  template <class T>
  const T& get(std::string_view key) const {
    return std::get<T>(find(key));
  }

 private:
  const DecodedValue& find(std::string_view key) const;
  template <class T>
  std::optional<T> optional(std::string_view key) const;
  std::vector<std::pair<std::string, DecodedValue>> values_;
};

// Decodes the declared arguments of `command` in order. On the first
// argument that does not fit, the error is the full rejection text
// "invalid args `{key}` for command `{command}`: {reason}".
Result<CommandArgs> decode_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                const RequestArgs& args);

}  // namespace vantaro
