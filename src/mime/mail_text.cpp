#include "mime/mail_text.hpp"

#include <optional>
#include <vector>

#include "mime/mime.hpp"
#include "helpers/text.hpp"

namespace vantaro::helpers {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out.append(to);
  }
  if (at == 0) return;
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

std::string_view strip_prefix_repeatedly(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

std::string_view cut_before(std::string_view text, char c) {
  return text.substr(0, text.find(c));
}

bool any_of(char32_t cp, std::u32string_view set) { return set.find(cp) != std::u32string_view::npos; }

// The end of the longest run of characters from `pos` on that are neither
// white space nor in `stops`.
std::size_t scan_forward_to_stop(std::string_view text, std::size_t pos, std::u32string_view stops) {
  while (pos < text.size()) {
    char32_t cp = 0;
    std::size_t len = decode_utf8_at(text, pos, &cp);
    if (len == 0) {
      len = 1;  // a broken byte is an ordinary character here
    } else if (is_white_space(cp) || any_of(cp, stops)) {
      break;
    }
    pos += len;
  }
  return pos;
}

// The word around the first at sign of the trimmed value, or the empty
// text when it holds none.
std::string sender_email_by_scan(std::string_view from) {
  const std::string_view text = trim_view(from);
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos) return {};
  // Backwards to the nearest stop: found by walking the characters before
  // the at sign forwards, since white space may span several bytes.
  std::size_t begin = 0;
  for (std::size_t pos = 0; pos < at;) {
    char32_t cp = 0;
    std::size_t len = decode_utf8_at(text, pos, &cp);
    if (len == 0) len = 1;
    else if (is_white_space(cp) || any_of(cp, U"\"(<")) begin = pos + len;
    pos += len;
  }
  const std::size_t end = scan_forward_to_stop(text, at, U"\"),>");
  std::string_view word = text.substr(begin, end - begin);
  while (!word.empty() && (word.front() == '"' || word.front() == '<' || word.front() == '>'))
    word.remove_prefix(1);
  while (!word.empty() && (word.back() == '"' || word.back() == '<' || word.back() == '>'))
    word.remove_suffix(1);
  return std::string(word);
}

// A header value made fit to show: every control character but the tab
// (C0 and DEL) a blank, then trimmed. Encoded words may carry any byte, and
// a control character would break the line it is shown on or hide the text
// after it.
std::string shown_as_text(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = ' ';
  }
  if (trim_view(text).size() != text.size()) return trim(text);
  return text;
}

}  // namespace

HeaderSplit split_header_block(std::string_view source) {
  // A line is empty when its line feed follows the one before it, with or
  // without a carriage return between them; a source may open with one.
  auto empty_line_at = [&](std::size_t at) -> std::size_t {
    if (at < source.size() && source[at] == '\n') return 1;
    if (at + 1 < source.size() && source[at] == '\r' && source[at + 1] == '\n') return 2;
    return 0;
  };
  if (const std::size_t first = empty_line_at(0)) return {source.substr(0, 0), source.substr(first)};
  for (std::size_t lf = source.find('\n'); lf != std::string_view::npos; lf = source.find('\n', lf + 1)) {
    if (const std::size_t empty = empty_line_at(lf + 1)) {
      const std::size_t end = lf > 0 && source[lf - 1] == '\r' ? lf - 1 : lf;
      return {source.substr(0, end), source.substr(lf + 1 + empty)};
    }
  }
  return {source, {}};
}

std::vector<std::string> header_field_values(std::string_view header_block,
                                             std::initializer_list<std::string_view> names,
                                             std::initializer_list<std::string_view> joined) {
  std::vector<std::string> wanted;
  wanted.reserve(names.size());
  for (std::string_view name : names) wanted.push_back(unicode_lower(trim_view(name)));
  std::vector<bool> joins(wanted.size(), false);
  for (std::string_view name : joined) {
    const std::string lowered = unicode_lower(trim_view(name));
    for (std::size_t i = 0; i < wanted.size(); ++i) joins[i] = joins[i] || wanted[i] == lowered;
  }
  std::vector<std::string> values(wanted.size());
  // A joined field's value of the fields before the one being read.
  std::string earlier;
  std::size_t earlier_of = wanted.size();
  auto close_field = [&] {
    if (earlier_of == wanted.size()) return;
    std::string& value = values[earlier_of];
    if (!earlier.empty() && !value.empty()) value = earlier + ", " + value;
    else if (value.empty()) value = std::move(earlier);
    earlier.clear();
    earlier_of = wanted.size();
  };
  std::string* current = nullptr;  // the value of the field being read, when wanted
  std::size_t pos = 0;
  while (pos < header_block.size()) {
    const std::size_t end = header_block.find('\n', pos);
    std::string_view line = header_block.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? header_block.size() : end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // A continuation belongs to the field before it, whatever it holds: a
    // line such as " From: x" inside another field is that field's text.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (current != nullptr) {
        const std::string_view more = trim_view(line);
        if (!current->empty() && !more.empty()) current->push_back(' ');
        current->append(more);
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    current = nullptr;
    close_field();
    if (colon == std::string_view::npos) continue;
    const std::string name = unicode_lower(trim_view(line.substr(0, colon)));
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (name != wanted[i]) continue;
      current = &values[i];
      if (joins[i]) {
        // The value read so far waits aside until this field is complete.
        earlier = std::move(*current);
        earlier_of = i;
      }
      current->assign(trim_view(line.substr(colon + 1)));
      break;
    }
  }
  close_field();
  return values;
}

std::string header_value(std::string_view header_block, std::string_view name) {
  return decode_field_value(name, header_field_values(header_block, {name}).front());
}

std::string decode_field_value(std::string_view name, std::string_view value, std::string_view legacy_charset) {
  std::string converted;
  std::string_view text = value;
  if (!is_valid_utf8(value)) {
    converted = legacy_header_text(value, legacy_charset);
    text = converted;
  }
  text = trim_view(text);
  std::string out = text.find("=?") == std::string_view::npos ? std::string(text)
                                                              : decode_encoded_words(text, header_syntax(name));
  return shown_as_text(std::move(out));
}

std::string field_text(std::string_view value, std::string_view legacy_charset) {
  if (is_valid_utf8(value)) return shown_as_text(std::string(trim_view(value)));
  return shown_as_text(legacy_header_text(value, legacy_charset));
}

std::string decode_header_value(std::string_view value) { return decode_field_value("", value); }

std::string decode_html_entities(std::string_view text) {
  // Most texts hold no entity and no two blanks in a row: only the trim is
  // left to do (every reader of a message's text for a verdict calls this).
  if (text.find('&') == std::string_view::npos && text.find("  ") == std::string_view::npos) return trim(text);
  std::string out(text);
  static constexpr std::string_view kEntities[][2] = {
      {"&zwnj;", " "}, {"&nbsp;", " "}, {"&mdash;", "-"}, {"&amp;", "&"},
      {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"},
  };
  for (const auto& entity : kEntities) replace_all(out, entity[0], entity[1]);
  while (out.find("  ") != std::string::npos) replace_all(out, "  ", " ");
  return trim(out);
}

std::string extract_sender_email(std::string_view from) {
  // GMime's parser is lenient: it reads a lone word ("Amazon", "\"Shop\"")
  // as a mailbox. Such an entry is no address, so only entries holding an
  // at sign count; a value without any at sign has no sender address.
  if (auto addresses = parse_address_list(from)) {
    for (const std::string& address : *addresses) {
      std::string_view trimmed = trim_view(address);
      if (trimmed.find('@') != std::string_view::npos) return std::string(trimmed);
    }
  }
  return sender_email_by_scan(from);
}

std::string extract_email_domain(std::string_view from) {
  const std::string email = unicode_lower(extract_sender_email(from));
  if (const std::size_t at = email.rfind('@'); at != std::string::npos) {
    std::string_view domain = trim_view(std::string_view(email).substr(at + 1));
    while (!domain.empty() && domain.back() == '>') domain.remove_suffix(1);
    return std::string(domain);
  }
  const std::string lowered = unicode_lower(from);
  const std::size_t at = lowered.rfind('@');
  if (at == std::string::npos) return {};
  const std::string_view rest = std::string_view(lowered).substr(at + 1);
  return trim(rest.substr(0, scan_forward_to_stop(rest, 0, U"\")>]")));
}

std::string normalize_vendor_url(std::string_view text) {
  const std::string lowered = ascii_lower(trim_view(text));
  std::string_view rest = lowered;
  rest = strip_prefix_repeatedly(rest, "https://");
  rest = strip_prefix_repeatedly(rest, "http://");
  rest = cut_before(rest, '/');
  rest = cut_before(rest, '?');
  rest = cut_before(rest, '#');
  rest = strip_prefix_repeatedly(rest, "www.");
  return trim(rest);
}

}  // namespace vantaro::helpers
