/*
 * Checks the order in which mailboxes are tried for the sent copy: a marked one first, then the
 * fixed candidates.
 */
#include <gtest/gtest.h>

#include "mail/sent_copy.hpp"

namespace vantaro::mail {
namespace {

std::vector<std::string> candidates() {
  return {SENT_MAILBOX_CANDIDATES.begin(), SENT_MAILBOX_CANDIDATES.end()};
}

TEST(SentMailboxOrder, MarkedMailboxFirstThenTheCandidates) {
  EXPECT_EQ(sent_mailbox_order({}), candidates());
  // A listed name without the mark, even a candidate, changes nothing.
  EXPECT_EQ(sent_mailbox_order({{{"\\HasNoChildren"}, "/", "INBOX"},
                                {{}, "/", "Sent Items"}}),
            candidates());

  // The mark matches in any case, and only the first marked mailbox moves ahead: "Other" is left
  // out.
  auto order = sent_mailbox_order({{{"\\HasNoChildren"}, "/", "INBOX"},
                                   {{"\\HasNoChildren", "\\SENT"}, "/", "Gesendet"},
                                   {{"\\Sent"}, "/", "Other"}});
  std::vector<std::string> expected = {"Gesendet"};
  for (auto& c : candidates()) expected.push_back(c);
  EXPECT_EQ(order, expected);

  // A marked mailbox among the candidates is not tried twice.
  order = sent_mailbox_order({{{"\\Sent"}, "/", "Sent Mail"}});
  EXPECT_EQ(order, (std::vector<std::string>{"Sent Mail", "Sent", "Sent Items",
                                             "[Gmail]/Sent Mail", "INBOX.Sent"}));
}

}  // namespace
}  // namespace vantaro::mail
