#include "mail/message_decoding.hpp"

#include <utility>

#include "helpers/mail_text.hpp"
#include "helpers/text.hpp"

namespace vantaro::mail {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

// Fills the two slots from the leaves of `part`'s subtree, in order, until
// both are filled.
void pick_from(const helpers::MimePart& part, BlankParts blank, BodyParts& out) {
  const std::size_t subparts = part.subpart_count();
  if (subparts == 0) {
    const std::string type = helpers::ascii_lower(part.mime_type());
    std::optional<std::string>* slot = nullptr;
    if (type == "text/html") slot = &out.html;
    else if (type == "text/plain") slot = &out.text;
    if (slot == nullptr || slot->has_value()) return;
    auto text = part.decoded_text();
    if (!text) return;
    if (blank == BlankParts::Skip && helpers::is_blank(*text)) return;
    *slot = std::move(*text);
    return;
  }
  for (std::size_t i = 0; i < subparts && !(out.html && out.text); ++i) {
    pick_from(part.subpart(i), blank, out);
  }
}

void collect_inline_from(const helpers::MimePart& part, std::vector<InlinePart>& out) {
  if (auto header = part.header("Content-ID"); header && !helpers::is_blank(*header)) {
    std::string_view id = helpers::trim_view(*header);
    while (!id.empty() && id.front() == '<') id.remove_prefix(1);
    while (!id.empty() && id.back() == '>') id.remove_suffix(1);
    id = helpers::trim_view(id);
    if (!id.empty()) {
      std::string type = part.mime_type();
      if (helpers::ascii_lower(type).starts_with("image/")) {
        if (auto bytes = part.decoded_bytes()) {
          out.push_back(InlinePart{std::string(id), std::move(type), std::move(*bytes)});
        }
      }
    }
  }
  const std::size_t subparts = part.subpart_count();
  for (std::size_t i = 0; i < subparts; ++i) collect_inline_from(part.subpart(i), out);
}

}  // namespace

SourceSplit split_source(std::string_view source) {
  const std::size_t end = source.find(kHeaderEnd);
  if (end == std::string_view::npos) return {source, {}};
  return {source.substr(0, end), source.substr(end + kHeaderEnd.size())};
}

HeaderValues read_header_values(std::string_view header_block) {
  const std::string text = helpers::lossy_utf8(header_block);
  HeaderValues v;
  v.from = helpers::header_value(text, "From");
  v.to = helpers::header_value(text, "To");
  v.cc = helpers::header_value(text, "Cc");
  v.subject = helpers::header_value(text, "Subject");
  v.date = helpers::header_value(text, "Date");
  return v;
}

ListedFields extract_listed_fields(std::string_view header_text) {
  ListedFields raw;
  std::string* field = nullptr;  // the field the last header line began, if listed
  std::size_t pos = 0;
  while (pos < header_text.size()) {
    const std::size_t end = header_text.find('\n', pos);
    std::string_view line = header_text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? header_text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line that starts with a blank continues the field before it: the
    // line break is dropped and the blank kept.
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (field != nullptr) field->append(line);
      continue;
    }
    field = nullptr;
    for (auto [prefix, slot] : {std::pair{std::string_view("subject:"), &raw.subject},
                                {std::string_view("from:"), &raw.from},
                                {std::string_view("date:"), &raw.date}}) {
      if (helpers::ascii_starts_with_ignore_case(line, prefix)) {
        *slot = std::string(line.substr(prefix.size()));
        field = slot;
        break;
      }
    }
  }
  return {helpers::decode_field_value("Subject", helpers::trim(raw.subject)),
          helpers::decode_field_value("From", helpers::trim(raw.from)), helpers::trim(raw.date)};
}

BodyParts pick_body_parts(const helpers::MimePart& root, BlankParts blank) {
  BodyParts out;
  pick_from(root, blank, out);
  return out;
}

std::vector<InlinePart> collect_inline_parts(const helpers::MimePart& root) {
  std::vector<InlinePart> out;
  collect_inline_from(root, out);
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
  out.html = rewrite_cid_references(std::move(out.html), root);
  return out;
}

DecodedMessage decode_message(std::string_view source) {
  DecodedMessage m;
  const SourceSplit split = split_source(source);
  m.headers = read_header_values(split.header_block);
  auto parsed = helpers::MimeMessage::parse(source);
  if (parsed) {
    const helpers::MimePart root = parsed->root();
    collect_attachments(root, "", m.attachments);
    BodyParts parts = pick_body_parts(root);
    m.has_html = parts.html.has_value();
    if (parts.html) m.html_body = rewrite_cid_references(std::move(*parts.html), root);
    if (parts.text) m.text_body = helpers::decode_html_entities(*parts.text);
    if (m.has_html && m.text_body.empty()) m.text_body = kHtmlPlaceholder;
  } else {
    m.text_body = helpers::lossy_utf8(split.body_rest);
  }
  if (m.text_body.empty() && m.html_body.empty()) m.text_body = helpers::lossy_utf8(split.body_rest);
  return m;
}

}  // namespace vantaro::mail
