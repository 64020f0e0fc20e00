/*
 * Turns JSON text into an ArgValue tree, and such a tree back into ordinary JSON. The library's
 * event parser drives a consumer that keeps a stack of open containers: a scalar goes straight
 * into the innermost one, and a container joins its parent once it closes. Members are appended
 * without comparing keys, so a repeated key survives in the tree and collapses only on lookup or
 * conversion. A callback that returns false stops the parse, and the text left in `error` becomes
 * the result's error.
 */
#include "base/arg_value.hpp"

#include <exception>

namespace vantaro {

// Searches from the end, so {"a":1,"a":2} gives 2 for "a". The pointer leads into this tree and
// must not outlive it or a change to `members`.
const ArgValue* ArgValue::last_member(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

const char* ArgValue::kind_name() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Integer:
    case Kind::Unsigned: return "integer";
    case Kind::Float: return "floating point";
    case Kind::String: return "string";
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

namespace {

// Containers nested deeper than this are refused: the tree is built, copied
// and destroyed recursively, and no argument of any command comes close.
constexpr std::size_t kMaxDepth = 128;

// The parser's description of a fault, without the text it last read: that
// may be part of a password or a key.
std::string describe_parse_error(std::string message) {
  // The bracketed prefix goes first, up to and including "] "; then everything from "; last read:"
  // to the end is cut, whatever follows it.
  if (message.rfind("[json.exception", 0) == 0) {
    const auto pos = message.find("] ");
    if (pos != std::string::npos) message = message.substr(pos + 2);
  }
  const auto echo = message.find("; last read:");
  if (echo != std::string::npos) message.erase(echo);
  return message;
}

// SAX consumer that builds the tree without merging repeated keys.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  ArgValue root;
  std::string error;

  bool null() override { return put(ArgValue{}); }
  bool boolean(bool v) override {
    ArgValue a; a.kind = ArgValue::Kind::Boolean; a.boolean = v; return put(std::move(a));
  }
  bool number_integer(number_integer_t v) override {
    ArgValue a; a.kind = ArgValue::Kind::Integer; a.integer = v; return put(std::move(a));
  }
  // The library reports non-negative integers here and negative ones through number_integer(), so
  // 5 becomes Unsigned and -5 Integer.
  bool number_unsigned(number_unsigned_t v) override {
    ArgValue a; a.kind = ArgValue::Kind::Unsigned; a.unsigned_ = v; return put(std::move(a));
  }
  bool number_float(number_float_t v, const string_t&) override {
    ArgValue a; a.kind = ArgValue::Kind::Float; a.floating = v; return put(std::move(a));
  }
  bool string(string_t& v) override {
    ArgValue a; a.kind = ArgValue::Kind::String; a.text = std::move(v); return put(std::move(a));
  }
  bool binary(binary_t&) override { error = "binary values are not JSON"; return false; }
  bool start_object(std::size_t) override {
    ArgValue a; a.kind = ArgValue::Kind::Object; return open(std::move(a));
  }
  // The key's event comes before its value's, so it waits here until take_key() moves it out.
  bool key(string_t& k) override {
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    ArgValue a; a.kind = ArgValue::Kind::Array; return open(std::move(a));
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = describe_parse_error(ex.what());
    return false;
  }

 private:
  // Open containers; a container is attached to its parent when it closes.
  std::vector<std::pair<std::string, ArgValue>> stack_;
  std::string pending_key_;
  bool has_root_ = false;

  bool attach(std::string key, ArgValue v) {
    if (stack_.empty()) {
      root = std::move(v);
      has_root_ = true;
      return true;
    }
    ArgValue& parent = stack_.back().second;
    if (parent.kind == ArgValue::Kind::Object) {
      parent.members.push_back(ArgMember{std::move(key), std::move(v)});
    } else {
      parent.items.push_back(std::move(v));
    }
    return true;
  }
  bool put(ArgValue v) { return attach(take_key(), std::move(v)); }
  bool open(ArgValue v) {
    // The stack holds the containers already open, so 128 levels pass and the 129th is refused.
    if (stack_.size() >= kMaxDepth) {
      error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    // take_key() runs before the new entry is pushed, so it still looks at the parent and not at
    // this container.
    stack_.emplace_back(take_key(), std::move(v));
    return true;
  }
  bool close() {
    // The entry must leave the stack before attach() runs, because attach() takes the top of the
    // stack as the parent.
    auto entry = std::move(stack_.back());
    stack_.pop_back();
    return attach(std::move(entry.first), std::move(entry.second));
  }
  std::string take_key() {
    // The root and array elements have no key and get an empty one.
    if (stack_.empty() || stack_.back().second.kind != ArgValue::Kind::Object) return {};
    return std::move(pending_key_);
  }
};

}  // namespace

Result<ArgValue> parse_arg_value(std::string_view text) {
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& ex) {
    return Err(describe_parse_error(ex.what()));
  }
  if (!ok) return Err(builder.error.empty() ? "malformed JSON" : builder.error);
  // A member of a local object is not moved implicitly on return; without the move the whole tree
  // would be copied.
  return std::move(builder.root);
}

Json to_json(const ArgValue& value) {
  switch (value.kind) {
    case ArgValue::Kind::Null: return nullptr;
    case ArgValue::Kind::Boolean: return value.boolean;
    case ArgValue::Kind::Integer: return value.integer;
    case ArgValue::Kind::Unsigned: return value.unsigned_;
    case ArgValue::Kind::Float: return value.floating;
    case ArgValue::Kind::String: return value.text;
    case ArgValue::Kind::Array: {
      Json out = Json::array();
      for (const auto& item : value.items) out.push_back(to_json(item));
      return out;
    }
    case ArgValue::Kind::Object: {
      Json out = Json::object();
      // Assigning by key keeps the first position and the last value: a:1, b:2, a:3 becomes a:3,
      // b:2.
      for (const auto& [k, v] : value.members) out[k] = to_json(v);
      return out;
    }
  }
  return nullptr;
}

}  // namespace vantaro
