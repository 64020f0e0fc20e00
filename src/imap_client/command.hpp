// IMAP command lines as they go to the server. Arguments are added as
// atoms (written as given) or as strings (quoted, or sent as a literal when
// they hold CR, LF or 8-bit bytes). CR, LF and NUL never reach the command
// line outside a literal: an atom holding one, or a string holding NUL,
// makes the command invalid before anything is sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantaro::imap {

enum class StringForm { Quoted, Literal, Unsendable };

// How `text` has to be written as an IMAP string.
StringForm string_form(std::string_view text);

// `text` as a quoted string, with backslash and double quote escaped.
std::string quoted(std::string_view text);

class Command {
 public:
  // Text before a literal, and the literal that follows it (if any).
  struct Segment {
    std::string text;
    std::string literal;
    bool has_literal = false;
    // A non-synchronising literal (RFC 7888 LITERAL+): sent at once after
    // its text, without waiting for the server's invitation.
    bool at_once = false;
  };

  explicit Command(std::string_view verb) { atom(verb); }
  ~Command();
  Command(Command&&) = default;
  Command& operator=(Command&&) = default;

  // Appends text as it is (after a blank, except for the first piece).
  Command& atom(std::string_view text);
  // Appends an IMAP string.
  Command& string(std::string_view text);
  // Appends a literal whatever the content (APPEND's message).
  Command& literal(std::string_view bytes);
  // Appends a non-synchronising literal ("{n+}"); only for a server that
  // offers LITERAL+.
  Command& literal_at_once(std::string_view bytes);
  // True when a literal waits for the server's invitation.
  bool waits_for_continuation() const;

  bool valid() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<Segment>& segments() const { return segments_; }
  // A short form for error texts: the first word(s), no arguments.
  const std::string& verb() const { return verb_; }

  // Overwrites every byte held (used for commands carrying a password).
  void wipe();

 private:
  void separator();

  std::vector<Segment> segments_{1};
  std::string verb_;
  std::string error_;
};

}  // namespace vantaro::imap
