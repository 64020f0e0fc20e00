#include "app/commands/imap/mail_results.hpp"

#include <utility>

namespace vantaro::commands {

Json header_list_result(bool ok, std::string message, const std::string& mailbox,
                        std::vector<db::CachedHeader> headers) {
  Json list = Json::array();
  for (db::CachedHeader& h : headers) {
    Json j = Json::object();
    j["uid"] = h.uid;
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

Json attachment_json(const AttachmentInfo& info) {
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

Json message_detail_json(MessageDetail d) {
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
  j["raw_source"] = std::move(d.raw_source);
  j["security_score"] = d.security_score;
  j["security_level"] = std::move(d.security_level);
  j["security_reasons"] = std::move(d.security_reasons);
  Json attachments = Json::array();
  for (const AttachmentInfo& a : d.attachments) attachments.push_back(attachment_json(a));
  j["attachments"] = std::move(attachments);
  return j;
}

Json message_detail_error(std::string message, const std::string& mailbox, std::uint32_t uid) {
  MessageDetail d;
  d.ok = false;
  d.message = std::move(message);
  d.mailbox = mailbox;
  d.uid = uid;
  return message_detail_json(std::move(d));
}

}  // namespace vantaro::commands
