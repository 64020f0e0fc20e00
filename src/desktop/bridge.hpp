// The page's side of the host bridge and the parsing of what it sends.
//
// A script injected at document start into the top frame only defines
// window.__vantaroHost with invoke(name, args) for commands and
// operation(name, args) for platform operations, and startTheme, the stored
// active theme's JSON text at the program's start as a string (null when
// none), so the page's first frame can use it; and startRows(), which
// resolves once per run with the rows the page's first frame draws (see
// app/start_rows.hpp), as a value, or with null on every later call and
// when there are none. Each call posts
// {token, id, kind, name, args} as JSON text to the "vantaro" message
// handler; the host settles it later through window.__vantaroSettle(id,
// ok, text, path). The answer is always data, never script: `text` is the
// value's JSON text as a string, which the top-frame script parses, or,
// for a byte result, `path` names where the page's own scheme serves the
// bytes once, and the call resolves with them as a Uint8Array. Every frame
// that runs script can reach the message handler, so only messages
// carrying this run's token, which only the top-frame script holds, are
// accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_reader.hpp"

namespace vantaro::desktop {

inline constexpr const char* kMessageHandler = "vantaro";
// Where byte results are served, under the page's own origin; page files
// never begin with a dot.
inline constexpr const char* kResultPath = "/.result/";

// A fresh random token for this run (32 hexadecimal digits).
std::string make_bridge_token();

// The top-frame script with `token` and the stored active theme's text,
// when given, built in; the text is handed over as a string literal.
std::string bridge_script(const std::string& token, const std::optional<std::string>& start_theme_json);

struct BridgeMessage {
  // Start: the page asks for the host's start rows (name "rows").
  enum class Kind { Command, Operation, Start };
  std::uint64_t id = 0;
  Kind kind = Kind::Command;
  std::string name;
  ArgValue args;  // an empty object when the page sent none
};

// Parses one posted text. Anything without exactly this run's token, or
// not of the shape above, gives nothing and is dropped by the caller.
std::optional<BridgeMessage> parse_bridge_message(const std::string& text, const std::string& token);

// The script that settles call `id` with a JSON value (resolve) or a JSON
// string (reject), handing the JSON text over as a string.
std::string settle_script(std::uint64_t id, bool resolved, const std::string& json);

// The script that resolves call `id` with the bytes served once at
// kResultPath + `key`.
std::string bytes_settle_script(std::uint64_t id, const std::string& key);

// The script that delivers an event to the page's listeners.
std::string event_script(const std::string& event, const std::string& payload_json);

// `text` (UTF-8) as a JavaScript string literal in double quotes.
std::string js_string_literal(std::string_view text);

}  // namespace vantaro::desktop
