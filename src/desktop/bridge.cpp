/*
 * Builds the scripts the host runs in the page and checks the messages the page posts back. A call
 * starts in the injected script, which stores its promise under a number and posts JSON with the
 * token; parse_bridge_message turns that text into a BridgeMessage. The answer returns through
 * settle_script or bytes_settle_script carrying the same number, which finds the promise again.
 * Values from outside are put into script text through dump_json or js_string_literal, so they
 * arrive as string data and cannot end the literal early. The token built into the script and the
 * one given to the parser must be the same.
 */
#include "desktop/bridge.hpp"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>

#include "base/json.hpp"

namespace vantaro::desktop {

std::string make_bridge_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop continues at the first unfilled one. A
  // negative result throws rather than leaving a token with unset bytes.
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) throw std::runtime_error("no random source for the bridge token");
    filled += static_cast<std::size_t>(n);
  }
  std::string token;
  for (unsigned char b : bytes) {
    // Two digits and the terminating NUL. The zero padding keeps the length at 32: byte 0x0a adds
    // "0a", not "a".
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", b);
    token += buf;
  }
  return token;
}

// Without the message handler the script returns early and defines nothing on window. settle
// removes the call from `pending` before it answers, so a second answer for the same number does
// nothing. With a key it fetches the bytes and ignores `text`; otherwise it parses `text` and `ok`
// chooses between resolve and reject. The two window properties are defined without `writable`, so
// later page code cannot replace them.
std::string bridge_script(const std::string& token, const std::optional<std::string>& start_theme_json) {
  // The token lives only in this closure; page code and other frames never
  // see it. Replies to calls of an earlier page are never delivered (the
  // host drops them), so `pending` only holds this page's calls. fetch and
  // JSON.parse are taken before any page code runs.
  return R"JS((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.)JS" +
         std::string(kMessageHandler) + R"JS(;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const fetchOwn = window.fetch.bind(window);
  const parse = JSON.parse;
  const token = )JS" + dump_json(Json(token)) + R"JS(;
  const resultBase = )JS" + dump_json(Json(std::string("app://localhost") + kResultPath)) + R"JS(;
  const pending = new Map();
  let nextId = 1;
  function send(kind, name, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        post(JSON.stringify({ token, id, kind, name, args: args === undefined ? {} : args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }
  async function served(key) {
    const response = await fetchOwn(resultBase + key);
    if (!response.ok) throw new Error('the answer was not served');
    return new Uint8Array(await response.arrayBuffer());
  }
  function settle(id, ok, text, key) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (key !== undefined) {
      served(key).then(call.resolve, (error) => call.reject(String(error)));
      return;
    }
    let value;
    try {
      value = parse(text);
    } catch (error) {
      call.reject(String(error));
      return;
    }
    if (ok) call.resolve(value); else call.reject(value);
  }
  const host = Object.freeze({
    invoke: (name, args) => send('command', String(name), args),
    operation: (name, args) => send('operation', String(name), args),
    startRows: () => send('start', 'rows', {}),
    startTheme: )JS" + (start_theme_json ? js_string_literal(*start_theme_json) : std::string("null")) + R"JS(,
  });
  Object.defineProperty(window, '__vantaroHost', { value: host });
  Object.defineProperty(window, '__vantaroSettle', { value: settle });
})();
)JS";
}

std::optional<BridgeMessage> parse_bridge_message(const std::string& text, const std::string& token) {
  auto parsed = parse_arg_value(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // The token is checked before the other fields are looked at. The sizes must be compared first,
  // because CRYPTO_memcmp reads token.size() bytes from both sides; its running time does not
  // depend on where they differ.
  const ArgValue* got_token = parsed->last_member("token");
  if (got_token == nullptr || got_token->kind != ArgValue::Kind::String ||
      got_token->text.size() != token.size() ||
      CRYPTO_memcmp(got_token->text.data(), token.data(), token.size()) != 0) {
    return std::nullopt;
  }
  const ArgValue* id = parsed->last_member("id");
  const ArgValue* kind = parsed->last_member("kind");
  const ArgValue* name = parsed->last_member("name");
  // The id has to be an unsigned number, so -1 or "7" drops the message. Nothing can be answered
  // in that case, since the answer needs the id.
  if (id == nullptr || id->kind != ArgValue::Kind::Unsigned || kind == nullptr ||
      kind->kind != ArgValue::Kind::String || name == nullptr || name->kind != ArgValue::Kind::String) {
    return std::nullopt;
  }
  BridgeMessage message;
  message.id = id->unsigned_;
  if (kind->text == "command") {
    message.kind = BridgeMessage::Kind::Command;
  } else if (kind->text == "operation") {
    message.kind = BridgeMessage::Kind::Operation;
  } else if (kind->text == "start") {
    message.kind = BridgeMessage::Kind::Start;
  } else {
    return std::nullopt;
  }
  message.name = name->text;
  // args is passed on whatever its kind, a list or null included; a handler that needs an object
  // has to check for itself. Only a missing member becomes an empty object.
  if (const ArgValue* args = parsed->last_member("args")) {
    message.args = *args;
  } else {
    message.args.kind = ArgValue::Kind::Object;
  }
  return message;
}

// For id 7, resolved, with the JSON text [1] the result is window.__vantaroSettle(7,true,"[1]");
// and the absent fourth argument sends settle down its parsing branch.
std::string settle_script(std::uint64_t id, bool resolved, const std::string& json) {
  return "window.__vantaroSettle(" + std::to_string(id) + "," + (resolved ? "true" : "false") + "," +
         js_string_literal(json) + ");";
}

std::string bytes_settle_script(std::uint64_t id, const std::string& key) {
  return "window.__vantaroSettle(" + std::to_string(id) + ",true,null," + js_string_literal(key) + ");";
}

// The payload must be valid JSON: JSON.parse runs before the event is dispatched, so a bad text
// throws and no listener is called.
std::string event_script(const std::string& event, const std::string& payload_json) {
  return "window.dispatchEvent(new CustomEvent(" + js_string_literal(event) + ",{detail:JSON.parse(" +
         js_string_literal(payload_json) + ")}));";
}

std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buf[7];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // U+2028 and U+2029 end a line in older script grammars.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // The character takes three bytes (E2 80 A8 or E2 80 A9); the loop's own ++i passes the
      // first and this the other two. The mask 0xFE above makes A8 and A9 compare equal.
      i += 2;
    } else {
      // Bytes of other UTF-8 sequences are copied unchanged, so the literal is UTF-8 whenever the
      // input is.
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vantaro::desktop
