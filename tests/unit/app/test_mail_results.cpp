// The result records of the reading commands: the attachment record and
// byte arrays, the message record's failure form, and the message record
// written as text equal to the record written as a value.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/command_output.hpp"
#include "app/commands/imap/mail_results.hpp"
#include "mail/attachments.hpp"

namespace vantaro::commands {
namespace {

TEST(MailResults, AttachmentRecordKeysAndByteArrays) {
  const mail::AttachmentInfo info{"1.2", "a.pdf", "application/pdf", 13, "<c>", "attachment", false};
  EXPECT_EQ(dump_json(attachment_json(info)),
            R"({"partIndex":"1.2","filename":"a.pdf","contentType":"application/pdf","sizeBytes":13,)"
            R"("contentId":"<c>","disposition":"attachment","isInline":false})");
  EXPECT_EQ(byte_array_json("Hi"), "[72,105]");
  EXPECT_EQ(byte_array_json(""), "[]");
  EXPECT_EQ(byte_array_json(std::string("\0\xFF", 2)), "[0,255]");
}

TEST(MailResults, FailureRecordHasEveryKey) {
  EXPECT_EQ(dump_json(message_detail_error("boom", "INBOX", 7)),
            R"({"ok":false,"message":"boom","mailbox":"INBOX","uid":7,"subject":"","from":"","to":"","cc":"",)"
            R"("date":"","body":"","body_html":"","has_html":false,"raw_source":"","security_score":0,)"
            R"("security_level":"safe","security_reasons":[],"attachments":[]})");
}

// The answer written as text (for sources too large to hold twice) is the
// same JSON, byte for byte, as the record written as a value.
TEST(MailResults, DetailTextIsTheDetailRecordWritten) {
  std::string every_byte;
  for (int c = 1; c < 0x80; ++c) every_byte.push_back(static_cast<char>(c));
  for (const std::string& source : {std::string(), std::string("Subject: Hi\r\n\r\nplain"), every_byte,
                                   std::string("\"quoted\" \\ back\0nul \xC3\xA9 \xF0\x9F\x93\xA7", 27)}) {
    MessageDetail d;
    d.message = "Loaded message";
    d.mailbox = "INBOX";
    d.uid = 9;
    d.subject = "S\u00e9";
    d.body_html = "<p>x</p>";
    d.has_html = true;
    d.raw_source = source;
    d.security_score = 12;
    d.security_reasons = {"a", "b"};
    d.attachments = {mail::AttachmentInfo{"2", "a.pdf", "application/pdf", 13, "", "attachment", false}};
    MessageDetail copy = d;
    EXPECT_EQ(message_detail_text(std::move(copy)), dump_json(message_detail_json(d))) << source.size();
    // Without its source, in both forms: the same record less that one key.
    d.with_source = false;
    copy = d;
    const Json lean = message_detail_json(d);
    EXPECT_FALSE(lean.contains("raw_source"));
    EXPECT_EQ(lean.size(), 16u);
    EXPECT_EQ(message_detail_text(std::move(copy)), dump_json(lean)) << source.size();
  }
  EXPECT_EQ(raw_source_text("\"a\"\n\xC3\xA9"),
            R"j({"ok":true,"message":"Loaded raw source (cached)","raw_source":"\"a\"\n)j" "\xC3\xA9" R"j("})j");
}

}  // namespace
}  // namespace vantaro::commands
