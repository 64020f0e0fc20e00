#include "mail/message_decoding.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "mime/mail_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::mail {

namespace {

// How a multipart shows its parts: one of them (alternative, related,
// signed, encrypted, report: the first text and the first HTML its parts
// give) or all of them, one after the other (mixed and every other
// subtype, as RFC 2046 reads an unknown one).
bool shows_one_part(const helpers::MimePart& part) {
  const std::string type = helpers::ascii_lower(part.mime_type());
  static constexpr std::string_view kOneOf[] = {"multipart/alternative", "multipart/related", "multipart/signed",
                                                "multipart/encrypted", "multipart/report"};
  for (std::string_view one : kOneOf) {
    if (type == one) return true;
  }
  return false;
}

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

// A text shown inside HTML: escaped, its blanks and line breaks kept.
void append_text_block(std::string& html, std::string_view text) {
  html += "<pre style=\"white-space: pre-wrap\">";
  append_escaped(html, text);
  html += "</pre>";
}

// What `part` shows: its text and its HTML, each absent when it has none.
// `want_text` and `want_html` say which of the two the caller still needs
// (a leaf of a type nobody needs is not decoded). `after_body`: the part comes after the
// body of a multipart that shows all its parts, so a leaf listed as an
// attachment is not shown (the body itself is shown whatever it is).
void shown_by(const helpers::MimePart& part, bool want_text, bool want_html, bool after_body, BodyParts& out) {
  const std::size_t subparts = part.subpart_count();
  if (subparts == 0) {
    const std::string type = helpers::ascii_lower(part.mime_type());
    std::optional<std::string>* slot = nullptr;
    if (type == "text/html" && want_html) slot = &out.html;
    else if (type == "text/plain" && want_text) slot = &out.text;
    if (slot == nullptr) return;
    if (after_body && listed_as_attachment(part)) return;
    auto text = part.decoded_text();
    if (!text || helpers::is_blank(*text)) return;
    *slot = std::move(*text);
    if (slot == &out.text) *slot = text_as_written(**slot);
    return;
  }
  if (shows_one_part(part)) {
    // The first part that gives a text and the first that gives HTML.
    for (std::size_t i = 0; i < subparts && ((want_text && !out.text) || (want_html && !out.html)); ++i) {
      BodyParts got;
      shown_by(part.subpart(i), want_text && !out.text, want_html && !out.html, after_body, got);
      if (got.text && !out.text) out.text = std::move(got.text);
      if (got.html && !out.html) out.html = std::move(got.html);
    }
    return;
  }
  // Every part in order: the first that shows anything is the body, the
  // texts and HTML of the later ones follow it. The texts are joined by a
  // blank line; the HTML holds each part's HTML, or else its text as a
  // block of its own.
  std::vector<BodyParts> shown;
  bool any_html = false;
  for (std::size_t i = 0; i < subparts; ++i) {
    BodyParts got;
    shown_by(part.subpart(i), true, true, after_body || !shown.empty(), got);
    if (!got.text && !got.html) continue;
    any_html = any_html || got.html.has_value();
    shown.push_back(std::move(got));
  }
  if (shown.size() == 1) {
    if (want_text) out.text = std::move(shown.front().text);
    if (want_html) out.html = std::move(shown.front().html);
    return;
  }
  for (BodyParts& piece : shown) {
    if (want_html && any_html) {
      if (!out.html) out.html.emplace();
      if (piece.html) out.html->append(*piece.html);
      else append_text_block(*out.html, *piece.text);
    }
    if (want_text && piece.text) {
      if (out.text) out.text->append("\n\n").append(*piece.text);
      else out.text = std::move(*piece.text);
    }
  }
}

// The first leaf of a depth-first walk whose type is text/*.
std::optional<helpers::MimePart> first_text_leaf(const helpers::MimePart& part) {
  const std::size_t subparts = part.subpart_count();
  if (subparts == 0) {
    if (helpers::ascii_lower(part.mime_type()).starts_with("text/")) return part;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < subparts; ++i) {
    if (auto leaf = first_text_leaf(part.subpart(i))) return leaf;
  }
  return std::nullopt;
}

void collect_images_from(const helpers::MimePart& part, std::vector<InlineImage>& out) {
  if (auto header = part.header("Content-ID"); header && !helpers::is_blank(*header)) {
    std::string_view id = helpers::trim_view(*header);
    while (!id.empty() && id.front() == '<') id.remove_prefix(1);
    while (!id.empty() && id.back() == '>') id.remove_suffix(1);
    id = helpers::trim_view(id);
    if (!id.empty()) {
      std::string type = part.mime_type();
      if (helpers::ascii_lower(type).starts_with("image/")) out.push_back(InlineImage{std::string(id), std::move(type), part});
    }
  }
  const std::size_t subparts = part.subpart_count();
  for (std::size_t i = 0; i < subparts; ++i) collect_images_from(part.subpart(i), out);
}

}  // namespace

SourceSplit split_source(std::string_view source) {
  const helpers::HeaderSplit split = helpers::split_header_block(source);
  return {split.header_block, split.body_rest};
}

HeaderValues read_header_values(std::string_view header_block, std::string_view legacy_charset) {
  // A repeated To or Cc adds its addresses; a repeated From, Subject or
  // Date replaces the value before it.
  std::vector<std::string> raw =
      helpers::header_field_values(header_block, {"From", "To", "Cc", "Subject", "Date"}, {"To", "Cc"});
  HeaderValues v;
  v.from = helpers::decode_field_value("From", raw[0], legacy_charset);
  v.to = helpers::decode_field_value("To", raw[1], legacy_charset);
  v.cc = helpers::decode_field_value("Cc", raw[2], legacy_charset);
  v.subject = helpers::decode_field_value("Subject", raw[3], legacy_charset);
  v.date = helpers::decode_field_value("Date", raw[4], legacy_charset);
  return v;
}

ListedFields extract_listed_fields(std::string_view header_text, std::string_view legacy_charset) {
  std::vector<std::string> raw = helpers::header_field_values(header_text, {"Subject", "From", "Date"});
  return {helpers::decode_field_value("Subject", raw[0], legacy_charset),
          helpers::decode_field_value("From", raw[1], legacy_charset), helpers::field_text(raw[2], legacy_charset)};
}

std::string first_text_charset(const helpers::MimePart& root) {
  const std::optional<helpers::MimePart> leaf = first_text_leaf(root);
  return leaf ? leaf->content_type_parameter("charset").value_or(std::string()) : std::string();
}

std::string text_as_written(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  // Blank lines at the end go, with the last line's line feed.
  std::size_t end = out.size();
  for (std::size_t i = out.size(); i > 0; --i) {
    const char c = out[i - 1];
    if (c == '\n') end = i - 1;
    else if (c != ' ' && c != '\t') break;
  }
  out.resize(end);
  return out;
}

BodyParts pick_body_parts(const helpers::MimePart& root) {
  BodyParts out;
  shown_by(root, true, true, false, out);
  return out;
}

std::vector<InlineImage> inline_images(const helpers::MimePart& root) {
  std::vector<InlineImage> out;
  collect_images_from(root, out);
  return out;
}

std::vector<InlinePart> collect_inline_parts(const helpers::MimePart& root) {
  std::vector<InlinePart> out;
  for (InlineImage& image : inline_images(root)) {
    if (auto bytes = image.part.decoded_bytes()) {
      out.push_back(InlinePart{std::move(image.content_id), std::move(image.mime_type), std::move(*bytes)});
    }
  }
  return out;
}

CachedSourceParts parts_from_cached_source(std::string_view source, std::string html) {
  CachedSourceParts out;
  out.html = std::move(html);
  if (helpers::is_blank(source)) return out;
  auto parsed = helpers::MimeMessage::parse(source);
  if (!parsed) return out;
  const helpers::MimePart root = parsed->root();
  collect_attachments(root, "", out.attachments);
  // Only HTML that still names a cid: reference is measured and rewritten:
  // the measure decodes the source's bodies again.
  if (helpers::is_blank(out.html) || !mentions_cid(out.html)) return out;
  const std::size_t written = pick_body_parts(root).html.value_or(std::string()).size();
  const std::size_t grown = out.html.size() > written ? out.html.size() - written : 0;
  if (grown >= kEmbeddedImageAllowance) return out;
  out.html = rewrite_cid_references(std::move(out.html), root, kEmbeddedImageAllowance - grown);
  return out;
}

DecodedMessage decode_message(std::string_view source) {
  DecodedMessage m;
  const SourceSplit split = split_source(source);
  auto parsed = helpers::MimeMessage::parse(source);
  m.headers = read_header_values(split.header_block, parsed ? first_text_charset(parsed->root()) : std::string());
  if (parsed) {
    const helpers::MimePart root = parsed->root();
    collect_attachments(root, "", m.attachments);
    BodyParts parts = pick_body_parts(root);
    m.has_html = parts.html.has_value();
    if (parts.html) m.html_body = rewrite_cid_references(std::move(*parts.html), root);
    if (parts.text) m.text_body = std::move(*parts.text);
    if (m.has_html && m.text_body.empty()) m.text_body = kHtmlPlaceholder;
  } else {
    // Only a source the parser makes nothing of shows its body rest: one
    // that parses and has no text to show shows none, never its MIME text.
    m.text_body = helpers::lossy_utf8(split.body_rest);
  }
  return m;
}

}  // namespace vantaro::mail
