// The result records of the reading commands, shaped as the page takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail/attachments.hpp"
#include "app/command_output.hpp"
#include "base/json.hpp"
#include "db/message_cache.hpp"

namespace vantaro::commands {

// HeaderListResult: ok, message, mailbox, headers (CachedHeader records).
Json header_list_result(bool ok, std::string message, const std::string& mailbox,
                        std::vector<db::CachedHeader> headers);

// mail::AttachmentInfo, with its keys in camel case.
Json attachment_json(const mail::AttachmentInfo& info);

// MessageDetail, its 17 keys in order; 16 without `raw_source` when the
// caller asked for the record without the source (`with_source` false).
struct MessageDetail {
  bool ok = true;
  std::string message;
  std::string mailbox;
  std::uint32_t uid = 0;
  std::string subject;
  std::string from;
  std::string to;
  std::string cc;
  std::string date;
  std::string body;
  std::string body_html;
  bool has_html = false;
  std::string raw_source;
  std::int64_t security_score = 0;
  std::string security_level = "safe";
  std::vector<std::string> security_reasons;
  std::vector<mail::AttachmentInfo> attachments;
  bool with_source = true;
};
Json message_detail_json(MessageDetail detail);
// The same record already written as JSON text, built with one copy of the
// source at most (a source may be hundreds of megabytes): `raw_source` must
// be valid UTF-8.
std::string message_detail_text(MessageDetail detail);

// RawSourceResult (ok true, "Loaded raw source (cached)", raw_source)
// written as JSON text with one copy of the source: it must be valid UTF-8.
std::string raw_source_text(std::string source);

// The failure record: ok false, the text, mailbox and uid; every other
// field empty, level "safe", score 0.
Json message_detail_error(std::string message, const std::string& mailbox, std::uint32_t uid);

}  // namespace vantaro::commands
