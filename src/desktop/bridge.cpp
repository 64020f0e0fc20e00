#include "desktop/bridge.hpp"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

#include "base/json.hpp"

namespace vantaro::desktop {

std::string make_bridge_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) throw std::runtime_error("no random source for the bridge token");
    filled += static_cast<std::size_t>(n);
  }
  std::string token;
  for (unsigned char b : bytes) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", b);
    token += buf;
  }
  return token;
}

std::string bridge_script(const std::string& token) {
  // The token lives only in this closure; page code and other frames never
  // see it. Replies to calls of an earlier page are never delivered (the
  // host drops them), so `pending` only holds this page's calls.
  return R"JS((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.)JS" +
         std::string(kMessageHandler) + R"JS(;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const token = )JS" + dump_json(Json(token)) + R"JS(;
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
  function settle(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value); else call.reject(value);
  }
  const host = Object.freeze({
    invoke: (name, args) => send('command', String(name), args),
    operation: (name, args) => send('operation', String(name), args),
  });
  Object.defineProperty(window, '__vantaroHost', { value: host });
  Object.defineProperty(window, '__vantaroSettle', { value: settle });
})();
)JS";
}

std::optional<BridgeMessage> parse_bridge_message(const std::string& text, const std::string& token) {
  auto parsed = parse_arg_value(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const ArgValue* got_token = parsed->last_member("token");
  if (got_token == nullptr || got_token->kind != ArgValue::Kind::String ||
      got_token->text.size() != token.size() ||
      CRYPTO_memcmp(got_token->text.data(), token.data(), token.size()) != 0) {
    return std::nullopt;
  }
  const ArgValue* id = parsed->last_member("id");
  const ArgValue* kind = parsed->last_member("kind");
  const ArgValue* name = parsed->last_member("name");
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
  } else {
    return std::nullopt;
  }
  message.name = name->text;
  if (const ArgValue* args = parsed->last_member("args")) {
    message.args = *args;
  } else {
    message.args.kind = ArgValue::Kind::Object;
  }
  return message;
}

std::string settle_script(std::uint64_t id, bool resolved, const std::string& json) {
  return "window.__vantaroSettle(" + std::to_string(id) + "," + (resolved ? "true" : "false") + "," +
         json + ");";
}

std::string event_script(const std::string& event, const std::string& payload_json) {
  return "window.dispatchEvent(new CustomEvent(" + dump_json(Json(event)) + ",{detail:" + payload_json +
         "}));";
}

}  // namespace vantaro::desktop
