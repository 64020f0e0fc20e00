/*
 * Builds a command as a list of segments, each holding line text and perhaps a literal after it.
 * New text goes to the last segment; a literal completes that segment and opens an empty one. A
 * bad argument is not added but sets `error_`, which keeps the first message while calls go on
 * chaining, so `valid()` has to be checked before the segments are used.
 */
#include "imap_client/command.hpp"

#include <algorithm>
#include <cstring>

namespace vantaro::imap {

namespace {

bool has_line_break_or_nul(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Overwrites a string's bytes in a way the compiler may not drop.
void scrub(std::string& s) {
  if (s.empty()) return;
  // Volatile writes must be carried out, even though the string is cleared right after. They come
  // before `clear()`, which would set the size to 0.
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

StringForm string_form(std::string_view text) {
  StringForm form = StringForm::Quoted;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == 0) return StringForm::Unsendable;
    // The scan goes on after this, because a later NUL still makes the text unsendable.
    if (c == '\r' || c == '\n' || c >= 0x80) form = StringForm::Literal;
  }
  return form;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

Command::~Command() { wipe(); }

void Command::separator() {
  Segment& last = segments_.back();
  // After a literal the new segment's text is empty, yet the next argument still needs its blank;
  // only the very first piece goes without.
  if (!last.text.empty() || segments_.size() > 1) last.text.push_back(' ');
}

Command& Command::atom(std::string_view text) {
  if (has_line_break_or_nul(text)) {
    if (error_.empty()) error_ = "command text holds a line break or NUL";
    return *this;
  }
  if (verb_.empty()) verb_ = std::string(text);
  separator();
  segments_.back().text.append(text);
  return *this;
}

Command& Command::string(std::string_view text) {
  switch (string_form(text)) {
    case StringForm::Quoted:
      separator();
      segments_.back().text.append(quoted(text));
      break;
    case StringForm::Literal:
      literal(text);
      break;
    case StringForm::Unsendable:
      if (error_.empty()) error_ = "an IMAP string cannot hold a NUL character";
      break;
  }
  return *this;
}

Command& Command::literal(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) {
    if (error_.empty()) error_ = "an IMAP literal cannot hold a NUL character";
    return *this;
  }
  separator();
  Segment& seg = segments_.back();
  seg.text.append("{" + std::to_string(bytes.size()) + "}");
  seg.literal = std::string(bytes);
  seg.has_literal = true;
  segments_.emplace_back();
  return *this;
}

Command& Command::literal_at_once(std::string_view bytes) {
  literal(bytes);
  // Without this check a refused literal could leave a single segment, and the index below would
  // wrap.
  if (!valid()) return *this;
  // `literal` has just opened an empty segment, so the one with the literal is second to last.
  Segment& seg = segments_[segments_.size() - 2];
  // Goes in before the closing brace: "{5}" becomes "{5+}".
  seg.text.insert(seg.text.size() - 1, "+");
  seg.at_once = true;
  return *this;
}

bool Command::waits_for_continuation() const {
  return std::any_of(segments_.begin(), segments_.end(),
                     [](const Segment& s) { return s.has_literal && !s.at_once; });
}

void Command::wipe() {
  for (Segment& s : segments_) {
    scrub(s.text);
    scrub(s.literal);
  }
}

}  // namespace vantaro::imap
