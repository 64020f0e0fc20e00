// Module base: the small types every other module uses and nothing else —
// `Result<T>` for errors as values, the ordered JSON type of command results
// with its safe writer, and the strict reader of a request's argument text.
// It depends on no other module of the program.
//
// Errors as values: a small result type carrying either a value or the
// failure text that the command reports. Exceptions never cross a command
// boundary or a thread; code that can fail returns one of these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vantaro {

// What kind of failure an error is, so that callers decide on the kind and
// never on the wording of its text. `unspecified` is every error whose
// producer has not said more.
enum class ErrorKind {
  unspecified,
  refused,        // the server answered NO or BAD (its response code in `code`)
  connection,     // the connection could not be made or broke
  bound,          // a time, size or count bound was exceeded
  malformed,      // the peer's answer could not be read
  store,          // the local store could not be read or written
  configuration,  // a setting is missing or wrong
  input,          // the caller's input was refused
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::unspecified;
  // The server's response code where it gave one ("TRYCREATE",
  // "UNAVAILABLE", "AUTHENTICATIONFAILED"…), upper case, without brackets.
  std::string code = {};
};

inline Error Err(std::string message) {
  return Error{std::move(message), ErrorKind::unspecified, {}};
}
inline Error Err(ErrorKind kind, std::string message, std::string code = {}) {
  return Error{std::move(message), kind, std::move(code)};
}
// Another error handed on as it is, kind and code with it.
inline Error Err(const Error& inner) { return inner; }
// Another error's text inside a text of this caller's (`prefix`, the other
// text, `suffix`), keeping the other error's kind and code: the caller adds
// words, not a judgement.
inline Error Err(std::string prefix, const Error& inner, std::string_view suffix = {}) {
  prefix += inner.message;
  prefix += suffix;
  return Error{std::move(prefix), inner.kind, inner.code};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(state_).message; }
  const Error& failure() const { return std::get<1>(state_); }
  ErrorKind error_kind() const { return std::get<1>(state_).kind; }
  Error take_error() && { return std::get<1>(std::move(state_)); }

  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_->message; }
  const Error& failure() const { return *error_; }
  ErrorKind error_kind() const { return error_->kind; }
  Error take_error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

inline Result<void> Ok() { return Result<void>(); }

}  // namespace vantaro
