/*
 * Builds the JSON records that the reading commands answer with, either as a Json value or as
 * finished text. Both forms of the message record are assembled from detail_head and detail_tail,
 * with raw_source placed between them. Those two helpers move strings out of the MessageDetail, so
 * each may run only once per record. The text forms write the source straight into the output with
 * append_json_string, so it never passes through a Json value, while the smaller fields still go
 * through dump_json.
 */
#include "app/commands/imap/mail_results.hpp"

#include <utility>

namespace vantaro::commands {

Json header_list_result(bool ok, std::string message, const std::string& mailbox,
                        std::vector<db::CachedHeader> headers) {
  Json list = Json::array();
  for (db::CachedHeader& h : headers) {
    Json j = Json::object();
    j["uid"] = h.uid;
    // The list was taken by value, so its strings can be moved out instead of copied.
    j["subject"] = std::move(h.subject);
    j["from"] = std::move(h.from);
    j["date"] = std::move(h.date);
    j["seen"] = h.seen;
    j["flagged"] = h.flagged;
    j["folder"] = std::move(h.folder);
    list.push_back(std::move(j));
  }
  Json j = command_result(ok, std::move(message));
  j["mailbox"] = mailbox;
  j["headers"] = std::move(list);
  return j;
}

Json attachment_json(const mail::AttachmentInfo& info) {
  Json j = Json::object();
  j["partIndex"] = info.part_index;
  j["filename"] = info.filename;
  j["contentType"] = info.content_type;
  j["sizeBytes"] = info.size_bytes;
  j["contentId"] = info.content_id;
  j["disposition"] = info.disposition;
  j["isInline"] = info.is_inline;
  return j;
}

namespace {

// The members before raw_source.
Json detail_head(MessageDetail& d) {
  Json j = command_result(d.ok, std::move(d.message));
  j["mailbox"] = std::move(d.mailbox);
  j["uid"] = d.uid;
  j["subject"] = std::move(d.subject);
  j["from"] = std::move(d.from);
  j["to"] = std::move(d.to);
  j["cc"] = std::move(d.cc);
  j["date"] = std::move(d.date);
  j["body"] = std::move(d.body);
  j["body_html"] = std::move(d.body_html);
  j["has_html"] = d.has_html;
  return j;
}

// The members after raw_source.
Json detail_tail(MessageDetail& d) {
  Json j = Json::object();
  j["security_score"] = d.security_score;
  j["security_level"] = std::move(d.security_level);
  j["security_reasons"] = std::move(d.security_reasons);
  Json attachments = Json::array();
  for (const mail::AttachmentInfo& a : d.attachments) attachments.push_back(attachment_json(a));
  j["attachments"] = std::move(attachments);
  return j;
}

// What JSON writes for one byte of a string, when it is not the byte
// itself: the same escapes the JSON writer uses.
std::string_view escape_of(unsigned char c, char (&scratch)[7]) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  // An empty view means the byte stands for itself. The unsigned parameter matters here: UTF-8
  // bytes from 0x80 up would be negative as signed chars and be taken for control characters.
  if (c >= 0x20) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  scratch[0] = '\\';
  scratch[1] = 'u';
  scratch[2] = '0';
  scratch[3] = '0';
  scratch[4] = kHex[c >> 4];
  scratch[5] = kHex[c & 0xF];
  // The view points into the caller's scratch, so it must be used before the next call overwrites
  // it.
  return {scratch, 6};
}

// `text` (valid UTF-8) as a JSON string, written into `out` whose room is
// reserved once.
void append_json_string(std::string& out, std::string_view text) {
  char scratch[7];
  // Starts at 2 for the quotes. The three bytes a, newline, b count 2 + 1 + 2 + 1 = 6.
  std::size_t length = 2;
  for (char c : text) {
    const std::string_view e = escape_of(static_cast<unsigned char>(c), scratch);
    length += e.empty() ? 1 : e.size();
  }
  out.reserve(out.size() + length);
  out.push_back('"');
  std::size_t plain = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view e = escape_of(static_cast<unsigned char>(text[i]), scratch);
    if (e.empty()) continue;
    // Copies the whole run of plain bytes before the escape at once; the append after the loop
    // writes the last run.
    out.append(text.data() + plain, i - plain);
    out.append(e);
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
}

}  // namespace

Json message_detail_json(MessageDetail d) {
  Json j = detail_head(d);
  // Without the source the key is absent, not null.
  if (d.with_source) j["raw_source"] = std::move(d.raw_source);
  Json tail = detail_tail(d);
  for (auto& [key, value] : tail.items()) j[key] = std::move(value);
  return j;
}

std::string message_detail_text(MessageDetail d) {
  const std::string head = dump_json(detail_head(d));
  const std::string tail = dump_json(detail_tail(d));
  std::string out;
  out.reserve(head.size() + tail.size() + 16);
  out.append(head, 0, head.size() - 1);  // without its closing brace
  if (d.with_source) {
    out += ",\"raw_source\":";
    append_json_string(out, d.raw_source);
    // Swapping with an empty string releases the source's buffer before the tail is appended;
    // clear() could keep its capacity.
    std::string().swap(d.raw_source);
  }
  out.push_back(',');
  out.append(tail, 1, std::string::npos);  // without its opening brace
  return out;
}

std::string raw_source_text(std::string source) {
  const std::string head = dump_json(command_result(true, "Loaded raw source (cached)"));
  std::string out(head, 0, head.size() - 1);  // without its closing brace
  out += ",\"raw_source\":";
  append_json_string(out, source);
  out.push_back('}');
  return out;
}

Json message_detail_error(std::string message, const std::string& mailbox, std::uint32_t uid) {
  // with_source keeps its default of true, so a failure record still carries raw_source, as an
  // empty string.
  MessageDetail d;
  d.ok = false;
  d.message = std::move(message);
  d.mailbox = mailbox;
  d.uid = uid;
  return message_detail_json(std::move(d));
}

}  // namespace vantaro::commands
