/*
 * Runs the mail text helpers over tables of named cases and compares the results with the expected
 * strings. The checks are EXPECT, so one failing row does not hide the rows after it, and the
 * printed case name tells which row failed. The tests share no state.
 */
#include <gtest/gtest.h>

#include "mime/mail_text.hpp"
#include "helpers/mail_cases.hpp"

namespace {

using namespace vantaro::helpers;
namespace cases = vantaro::helpers::test;

TEST(MailText, HeaderValue) {
  for (const auto& c : cases::header_cases())
    EXPECT_EQ(header_value(c.block, c.header), c.expected) << c.name;
}

TEST(MailText, DecodeHeaderValue) {
  for (const auto& c : cases::decode_header_cases())
    EXPECT_EQ(decode_header_value(c.input), c.expected) << c.name;
}

TEST(MailText, DecodeHtmlEntities) {
  for (const auto& c : cases::html_entity_cases())
    EXPECT_EQ(decode_html_entities(c.input), c.expected) << c.name;
}

TEST(MailText, SenderEmailAndDomain) {
  for (const auto& c : cases::sender_cases()) {
    EXPECT_EQ(extract_sender_email(c.from), c.email) << c.name;
    EXPECT_EQ(extract_email_domain(c.from), c.domain) << c.name;
  }
}

TEST(MailText, NormalizeVendorUrl) {
  for (const auto& c : cases::vendor_url_cases())
    EXPECT_EQ(normalize_vendor_url(c.input), c.expected) << c.name;
}

}  // namespace
