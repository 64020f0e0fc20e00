/*
 * Turns the arguments of a request into typed values, in layers. The scalar readers check kind and
 * range, `read_record` applies them field by field from a `RecordSpec`, and `convert` picks the
 * reader for a declared `ArgType`. `decode_args` walks the declared arguments in order, stores
 * each result in a `CommandArgs`, and stops at the first failure, putting the key and command name
 * in front of the reader's reason. Command bodies then fetch values by key; an undeclared key or a
 * getter of the wrong type throws, because that is a mistake in the program and not bad input.
 */
#include "app/args.hpp"

#include <limits>
#include <stdexcept>

namespace vantaro {

namespace {

using Kind = ArgValue::Kind;

Error type_error(const ArgValue& found, const std::string& expected) {
  return invalid_type(found, expected, false);
}

// For a number of the right kind that lies outside the range; `type_error` covers a wrong kind.
Error value_error(const ArgValue& found, const std::string& expected) {
  return Err(std::string("invalid value: ") + found.kind_name() + ", expected " + expected);
}

// An integer within [min, max]; `what` names the type in the reason.
Result<std::int64_t> read_signed(const ArgValue& v, std::int64_t min, std::int64_t max,
                                 const char* what) {
  if (v.kind == Kind::Integer) {
    if (v.integer < min || v.integer > max) return value_error(v, what);
    return v.integer;
  }
  // No lower bound is tested here, because the callers pass a `min` below zero. The upper bound is
  // compared as unsigned before the cast, so 9223372036854775808 is refused for i64 and does not
  // turn negative.
  if (v.kind == Kind::Unsigned) {
    if (v.unsigned_ > static_cast<std::uint64_t>(max)) return value_error(v, what);
    return static_cast<std::int64_t>(v.unsigned_);
  }
  return type_error(v, what);
}

// Accepts both integer kinds, since a non-negative number may arrive as either. With the u16
// limit, 65535 passes and 65536 is a value error.
Result<std::uint64_t> read_unsigned(const ArgValue& v, std::uint64_t max, const char* what) {
  if (v.kind == Kind::Unsigned) {
    if (v.unsigned_ > max) return value_error(v, what);
    return v.unsigned_;
  }
  if (v.kind == Kind::Integer) {
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
    if (v.integer < 0 || static_cast<std::uint64_t>(v.integer) > max) return value_error(v, what);
    return static_cast<std::uint64_t>(v.integer);
  }
  return type_error(v, what);
}

Result<std::string> read_text(const ArgValue& v) {
  if (v.kind != Kind::String) return type_error(v, "a string");
  return v.text;
}

Result<bool> read_bool(const ArgValue& v) {
  if (v.kind != Kind::Boolean) return type_error(v, "a boolean");
  return v.boolean;
}

// The narrowing cast loses nothing, as `read_unsigned` has already held the value to the u32
// maximum. The single parameter lets `read_list` use this as its element reader.
Result<std::uint32_t> read_u32(const ArgValue& v) {
  auto r = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!r) return std::move(r).take_error();
  return static_cast<std::uint32_t>(*r);
}

// Reads an array with `read_one` for each element. The first bad element fails the whole list, and
// its error is passed on without the element's position. An empty array gives an empty vector,
// while null is a type error.
template <class T, class ReadOne>
Result<std::vector<T>> read_list(const ArgValue& v, ReadOne read_one) {
  if (v.kind != Kind::Array) return type_error(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) {
    auto r = read_one(item);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(*r));
  }
  return out;
}

Result<std::vector<std::string>> read_text_list(const ArgValue& v) {
  return read_list<std::string>(v, read_text);
}

// ---- the generic record reader ------------------------------------------

enum class FieldType { Text, Bool, I32, I64, U32, TextList };

using FieldValue = std::variant<std::string, bool, std::int64_t, std::uint32_t,
                                std::vector<std::string>>;

struct FieldSpec {
  const char* name;
  FieldType type;
};

// The position of an entry in `fields` is also the index of its value in the result of
// `read_record`, and the readers below rely on those numbers.
struct RecordSpec {
  const char* name;
  std::vector<FieldSpec> fields;
  bool array_form;  // the fields' values in declaration order are accepted too
};

// The declared type decides which alternative the result holds. I32 and I64 both come back as
// `std::int64_t` and differ only in the range checked, so a reader of an I32 field narrows it
// itself.
Result<FieldValue> read_field(FieldType type, const ArgValue& v) {
  switch (type) {
    case FieldType::Text: {
      auto r = read_text(v);
      if (!r) return std::move(r).take_error();
      return FieldValue(std::move(*r));
    }
    case FieldType::Bool: {
      auto r = read_bool(v);
      if (!r) return std::move(r).take_error();
      return FieldValue(*r);
    }
    case FieldType::I32: {
      auto r = read_signed(v, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), "i32");
      if (!r) return std::move(r).take_error();
      return FieldValue(*r);
    }
    case FieldType::I64: {
      auto r = read_signed(v, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max(), "i64");
      if (!r) return std::move(r).take_error();
      return FieldValue(*r);
    }
    case FieldType::U32: {
      auto r = read_u32(v);
      if (!r) return std::move(r).take_error();
      return FieldValue(*r);
    }
    case FieldType::TextList: {
      auto r = read_text_list(v);
      if (!r) return std::move(r).take_error();
      return FieldValue(std::move(*r));
    }
  }
  throw std::logic_error("unknown field type");
}

// Reads a record by its field names or, for the records that accept the
// array form, by position (the reader's record rules, base/json_reader.hpp).
Result<std::vector<FieldValue>> read_record(const RecordSpec& spec, const ArgValue& v) {
  RecordShape shape{spec.name, {}, spec.array_form, false};
  for (const auto& field : spec.fields) shape.fields.push_back(field.name);
  // Sized up front so that the callback can store each member at its declared index. A slot starts
  // out as an empty string, so a Bool slot left unfilled would make `take_bool` throw
  // `std::bad_variant_access`.
  std::vector<FieldValue> out(spec.fields.size());
  auto done = vantaro::read_record(v, shape, [&](std::size_t i, const ArgValue& member) -> Result<void> {
    auto r = read_field(spec.fields[i].type, member);
    if (!r) return std::move(r).take_error();
    out[i] = std::move(*r);
    return Ok();
  });
  if (!done) return std::move(done).take_error();
  return out;
}

// These helpers throw `std::bad_variant_access` when the index and the field's declared type
// disagree. The text and list versions move the value out, so each slot should be taken only once.
std::string take_text(FieldValue& f) { return std::move(std::get<std::string>(f)); }
bool take_bool(FieldValue& f) { return std::get<bool>(f); }
std::int64_t take_int(FieldValue& f) { return std::get<std::int64_t>(f); }
std::vector<std::string> take_list(FieldValue& f) {
  return std::move(std::get<std::vector<std::string>>(f));
}

// `read_sorting_rule` addresses these fields by number: `keywords` is 4, `match_from` is 5,
// `auto_delete_days` is 14. A field inserted in the middle shifts every later index there.
const RecordSpec kSortingRuleSpec{
    "SortingRuleInput",
    {{"id", FieldType::Text}, {"name", FieldType::Text}, {"description", FieldType::Text},
     {"folder", FieldType::Text}, {"keywords", FieldType::Text},
     {"match_from", FieldType::Bool}, {"match_subject", FieldType::Bool},
     {"match_body", FieldType::Bool}, {"require_trusted_vendor", FieldType::Bool},
     {"ai_enabled", FieldType::Bool}, {"ai_prompt", FieldType::Text},
     {"priority", FieldType::I32}, {"enabled", FieldType::Bool},
     {"stop_on_match", FieldType::Bool}, {"auto_delete_days", FieldType::I64}},
    false};

// Because the array form is accepted, the order here is also an input format: reordering the
// fields changes what values sent by position mean.
const RecordSpec kVendorSpec{
    "VendorUpsertInput",
    {{"id", FieldType::Text}, {"vendor_name", FieldType::Text},
     {"vendor_url", FieldType::Text}, {"folder", FieldType::Text}},
    true};

const RecordSpec kContactSpec{
    "ContactUpsertInput",
    {{"id", FieldType::Text}, {"first_name", FieldType::Text}, {"last_name", FieldType::Text},
     {"business_name", FieldType::Text}, {"email", FieldType::Text},
     {"phone", FieldType::Text}, {"folder", FieldType::Text}},
    true};

const RecordSpec kAttachmentSpec{
    "EmailAttachment",
    {{"filename", FieldType::Text}, {"mime", FieldType::Text}, {"base64", FieldType::Text}},
    false};

const RecordSpec kSearchItemSpec{
    "EmailSearchItem",
    {{"uid", FieldType::U32}, {"subject", FieldType::Text}, {"from", FieldType::Text},
     {"mailbox", FieldType::Text}, {"body_preview", FieldType::Text}},
    true};

const RecordSpec kSyncMarkSpec{
    "SyncMarkRowsSyncedInput",
    {{"account_ids", FieldType::TextList}, {"contact_ids", FieldType::TextList},
     {"vendor_ids", FieldType::TextList}, {"sorting_rule_ids", FieldType::TextList},
     {"saved_theme_ids", FieldType::TextList}, {"virtual_folder_ids", FieldType::TextList}},
    true};

Result<SortingRuleInput> read_sorting_rule(const ArgValue& v) {
  auto r = read_record(kSortingRuleSpec, v);
  if (!r) return std::move(r).take_error();
  auto& f = *r;
  SortingRuleInput out;
  out.id = take_text(f[0]);
  out.name = take_text(f[1]);
  out.description = take_text(f[2]);
  out.folder = take_text(f[3]);
  out.keywords = take_text(f[4]);
  out.match_from = take_bool(f[5]);
  out.match_subject = take_bool(f[6]);
  out.match_body = take_bool(f[7]);
  out.require_trusted_vendor = take_bool(f[8]);
  out.ai_enabled = take_bool(f[9]);
  out.ai_prompt = take_text(f[10]);
  // The cast is lossless because the spec declares `priority` as I32, so its range was checked on
  // reading.
  out.priority = static_cast<std::int32_t>(take_int(f[11]));
  out.enabled = take_bool(f[12]);
  out.stop_on_match = take_bool(f[13]);
  out.auto_delete_days = take_int(f[14]);
  return out;
}

Result<VendorUpsertInput> read_vendor(const ArgValue& v) {
  auto r = read_record(kVendorSpec, v);
  if (!r) return std::move(r).take_error();
  auto& f = *r;
  // The values are matched to struct members by position. All four are strings, so a changed order
  // in either place would still compile and silently swap them.
  return VendorUpsertInput{take_text(f[0]), take_text(f[1]), take_text(f[2]), take_text(f[3])};
}

Result<ContactUpsertInput> read_contact(const ArgValue& v) {
  auto r = read_record(kContactSpec, v);
  if (!r) return std::move(r).take_error();
  auto& f = *r;
  return ContactUpsertInput{take_text(f[0]), take_text(f[1]), take_text(f[2]),
                            take_text(f[3]), take_text(f[4]), take_text(f[5]),
                            take_text(f[6])};
}

Result<EmailAttachment> read_attachment(const ArgValue& v) {
  auto r = read_record(kAttachmentSpec, v);
  if (!r) return std::move(r).take_error();
  auto& f = *r;
  return EmailAttachment{take_text(f[0]), take_text(f[1]), take_text(f[2])};
}

Result<EmailSearchItem> read_search_item(const ArgValue& v) {
  auto r = read_record(kSearchItemSpec, v);
  if (!r) return std::move(r).take_error();
  auto& f = *r;
  EmailSearchItem out;
  // A U32 field is held as `std::uint32_t`, so `take_int`, which asks for `std::int64_t`, would
  // throw here.
  out.uid = std::get<std::uint32_t>(f[0]);
  out.subject = take_text(f[1]);
  out.from = take_text(f[2]);
  out.mailbox = take_text(f[3]);
  out.body_preview = take_text(f[4]);
  return out;
}

Result<SyncMarkRowsSyncedInput> read_sync_mark(const ArgValue& v) {
  auto r = read_record(kSyncMarkSpec, v);
  if (!r) return std::move(r).take_error();
  auto& f = *r;
  // Six lists of the same type are filled by position, so the spec's order must follow the
  // struct's order; otherwise ids of one table would land in another's list.
  return SyncMarkRowsSyncedInput{take_list(f[0]), take_list(f[1]), take_list(f[2]),
                                 take_list(f[3]), take_list(f[4]), take_list(f[5])};
}

// Lifts a typed result into the variant. The alternative stored is exactly `T`, and the
// `CommandArgs` getters later ask for that same type.
template <class T>
Result<DecodedValue> wrap(Result<T> r) {
  if (!r) return std::move(r).take_error();
  return DecodedValue(std::move(*r));
}

// Converts a present value to the declared type.
Result<DecodedValue> convert(ArgType type, const ArgValue& v) {
  switch (type) {
    case ArgType::Text:
    // Optional types share the reader of their required form, because `decode_args` has dealt with
    // absent and null values before calling `convert`.
    case ArgType::OptText: return wrap(read_text(v));
    case ArgType::U16: {
      auto r = read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16");
      if (!r) return std::move(r).take_error();
      // The cast picks the `std::uint16_t` alternative, the one `CommandArgs::u16` asks for.
      return DecodedValue(static_cast<std::uint16_t>(*r));
    }
    case ArgType::U32:
    case ArgType::OptU32: return wrap(read_u32(v));
    case ArgType::Bool:
    case ArgType::OptBool: return wrap(read_bool(v));
    case ArgType::OptI64:
      return wrap(read_signed(v, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(), "i64"));
    case ArgType::U32List: return wrap(read_list<std::uint32_t>(v, read_u32));
    case ArgType::TextList: return wrap(read_text_list(v));
    case ArgType::SortingRule: return wrap(read_sorting_rule(v));
    case ArgType::Vendor: return wrap(read_vendor(v));
    case ArgType::Contact: return wrap(read_contact(v));
    case ArgType::SyncMarkInput: return wrap(read_sync_mark(v));
    case ArgType::AttachmentList: return wrap(read_list<EmailAttachment>(v, read_attachment));
    case ArgType::SearchItemList: return wrap(read_list<EmailSearchItem>(v, read_search_item));
    case ArgType::App: return DecodedValue();
  }
  throw std::logic_error("unknown argument type");
}

// `AttachmentList` is left out although it may be absent too: its missing value is an empty list,
// not `std::monostate`.
bool is_optional(ArgType type) {
  return type == ArgType::OptText || type == ArgType::OptU32 || type == ArgType::OptI64 ||
         type == ArgType::OptBool;
}

}  // namespace

// Duplicates are not checked; `find` would return the first one added. An add may also move the
// stored values, which invalidates references handed out earlier.
void CommandArgs::add(std::string key, DecodedValue value) {
  values_.emplace_back(std::move(key), std::move(value));
}

// A linear search, which suits the short argument lists of the commands.
const DecodedValue& CommandArgs::find(std::string_view key) const {
  for (const auto& [k, v] : values_) {
    if (k == key) return v;
  }
  throw std::logic_error("command body asked for an undeclared argument: " + std::string(key));
}

// The getters that return a reference point into this object, so it must outlive their use. They
// need a value of exactly their type: `text` on an optional argument that was left out finds
// `std::monostate` and throws.
const std::string& CommandArgs::text(std::string_view key) const { return get<std::string>(key); }
std::uint16_t CommandArgs::u16(std::string_view key) const { return get<std::uint16_t>(key); }
std::uint32_t CommandArgs::u32(std::string_view key) const { return get<std::uint32_t>(key); }
bool CommandArgs::boolean(std::string_view key) const { return get<bool>(key); }

// Returns a copy, or nothing for `std::monostate`. A value of another type still throws.
template <class T>
std::optional<T> CommandArgs::optional(std::string_view key) const {
  const auto& v = find(key);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return std::get<T>(v);
}

std::optional<std::string> CommandArgs::opt_text(std::string_view key) const { return optional<std::string>(key); }
std::optional<std::uint32_t> CommandArgs::opt_u32(std::string_view key) const { return optional<std::uint32_t>(key); }
std::optional<std::int64_t> CommandArgs::opt_i64(std::string_view key) const { return optional<std::int64_t>(key); }
std::optional<bool> CommandArgs::opt_bool(std::string_view key) const { return optional<bool>(key); }

const std::vector<std::uint32_t>& CommandArgs::u32_list(std::string_view key) const {
  return get<std::vector<std::uint32_t>>(key);
}

const std::vector<std::string>& CommandArgs::text_list(std::string_view key) const {
  return get<std::vector<std::string>>(key);
}

Result<CommandArgs> decode_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                const RequestArgs& args) {
  CommandArgs out;
  const std::string cmd(command);
  // Only declared keys are looked up, so extra members in the request are ignored.
  for (const auto& spec : specs) {
    // Handled before the payload check, so a handle argument never causes a rejection. The empty
    // value keeps the key known to `find`.
    if (spec.type == ArgType::App) {
      out.add(spec.key, DecodedValue());
      continue;
    }
    // An absent `id` gives, for example, "invalid args `id` for command `accountDelete`: command
    // accountDelete missing required key id".
    auto reject = [&](const std::string& reason) {
      return Err(ErrorKind::input, "invalid args `" + std::string(spec.key) + "` for command `" + cmd + "`: " +
                 reason);
    };
    // Tested inside the loop, so a command that declares no arguments accepts a bytes payload.
    if (args.bytes_payload) {
      return reject("command " + cmd + " expected a value for key " + spec.key +
                    " but the IPC call used a bytes payload");
    }
    const ArgValue* v = args.value.last_member(spec.key);
    const bool no_value = v == nullptr || v->kind == Kind::Null;
    // Absent and null count the same here: `cc` becomes `std::monostate`, and `attachments`
    // becomes an empty vector that the body can read without a special case.
    if (no_value && (is_optional(spec.type) || spec.type == ArgType::AttachmentList)) {
      out.add(spec.key, spec.type == ArgType::AttachmentList
                            ? DecodedValue(std::vector<EmailAttachment>{})
                            : DecodedValue());
      continue;
    }
    // Only a key that is absent is reported as missing. An explicit null for a required text goes
    // on to `convert` and is refused there as a wrong type.
    if (v == nullptr) return reject("command " + cmd + " missing required key " + spec.key);
    auto r = convert(spec.type, *v);
    if (!r) return reject(r.error());
    out.add(spec.key, std::move(*r));
  }
  return out;
}

}  // namespace vantaro
