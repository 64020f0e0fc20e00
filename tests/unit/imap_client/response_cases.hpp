// Server byte streams and what the response reader must make of them. The
// unit tests check each case, fed whole and split at every position; the
// fuzz target starts from the same inputs as its seed corpus.
//
// Expected responses are written as: "* OK [CODE] text", "V0001 NO text",
// "+ text", "* 3 FETCH (UID 5 BODY[] {5}hello)" with atoms bare, quoted
// strings in double quotes (content unescaped), literals as {n}content,
// NIL as NIL; "ERR" for a response the reader refuses.
#pragma once

#include <string>
#include <vector>

namespace vantaro::imap::test {

// One stream and the full run of results it must give. The expected list has one entry per
// response, in the order of the input, and a refused response takes a place of its own as "ERR".
// So a case also fixes where the reader picks up again after a refusal: the four lines of
// malformed_then_good give ERR, 1 EXISTS, ERR, 2 EXISTS.
struct ResponseCase {
  const char* name;
  // Raw wire bytes, so a literal's count takes in CR and LF and must be kept in step when its
  // content changes: {12} in fetch_body_literal is Hello (5), CRLF (2) and World (5).
  std::string input;
  // The form is normalised, not an echo of the input. The line break after {n} is dropped, {5+}
  // becomes {5}, "ok" becomes OK, and list items get one space between them even where the server
  // sent none, as between the two parts in nested_lists.
  std::vector<std::string> expected;
};

// Builds the table anew on each call and hands it over by value, so references into it last only
// as long as the caller's own copy.
inline std::vector<ResponseCase> response_cases() {
  using std::string;
  // Counts and limits matter here. In literal_holding_a_literal_marker the {7} covers ab{3} and
  // its CRLF, so the inner {3} is content and starts no literal. The six lines of malformed_forms,
  // the empty one included, give one ERR each; the refused {99999999999} takes no bytes from the
  // line after it. Lists nested 99 deep must pass and 150 deep must fail. In a new 8-bit case,
  // mind that a hex escape swallows every hex digit after it: \xBC ends before rfe only because r
  // is none.
  return {
      {"greeting_with_capabilities",
       "* OK [CAPABILITY IMAP4rev1 SASL-IR IDLE LITERAL+ AUTH=PLAIN] Dovecot (Debian) ready.\r\n",
       {"* OK [CAPABILITY IMAP4rev1 SASL-IR IDLE LITERAL+ AUTH=PLAIN] Dovecot (Debian) ready."}},
      {"waiting_then_greeting",
       "* OK Waiting for authentication process to respond..\r\n* OK ready.\r\n",
       {"* OK Waiting for authentication process to respond..", "* OK ready."}},
      {"tagged_refusal",
       "V0001 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n",
       {"V0001 NO [AUTHENTICATIONFAILED] Authentication failed."}},
      {"status_without_text", "V0003 ok\r\n", {"V0003 OK"}},
      {"continuations", "+ idling\r\n+\r\n", {"+ idling", "+"}},
      {"untagged_before_tagged",
       "* 3 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1700000000] UIDs valid\r\n"
       "* OK [UIDNEXT 4] Predicted next UID\r\nV0002 OK [READ-WRITE] Select completed (0.001 + 0.000 secs).\r\n",
       {"* 3 EXISTS", "* 0 RECENT", "* OK [UIDVALIDITY 1700000000] UIDs valid",
        "* OK [UIDNEXT 4] Predicted next UID",
        "V0002 OK [READ-WRITE] Select completed (0.001 + 0.000 secs)."}},
      {"fetch_body_literal",
       "* 1 FETCH (UID 7 FLAGS (\\Seen) BODY[] {12}\r\nHello\r\nWorld)\r\n",
       {"* 1 FETCH (UID 7 FLAGS (\\Seen) BODY[] {12}Hello\r\nWorld)"}},
      {"literal_holding_a_literal_marker",
       "* 3 FETCH (BODY[] {7}\r\nab{3}\r\n UID 9)\r\n",
       {"* 3 FETCH (BODY[] {7}ab{3}\r\n UID 9)"}},
      {"empty_literal", "* 4 FETCH (BODY[] {0}\r\n)\r\n", {"* 4 FETCH (BODY[] {0})"}},
      {"two_literals_in_one_response",
       "* 5 FETCH (BODY[HEADER] {3}\r\nabc BODY[TEXT] {2}\r\nde)\r\n",
       {"* 5 FETCH (BODY[HEADER] {3}abc BODY[TEXT] {2}de)"}},
      {"non_synchronising_literal", "* LIST () \"/\" {5+}\r\nInbox\r\n",
       {"* LIST () \"/\" {5}Inbox"}},
      {"header_fields_section",
       "* 6 FETCH (UID 8 FLAGS (\\Seen $Forwarded) BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {34}\r\n"
       "Subject: hi\r\nFrom: a@b.example\r\n\r\n)\r\n",
       {"* 6 FETCH (UID 8 FLAGS (\\Seen $Forwarded) BODY[HEADER.FIELDS (SUBJECT FROM DATE)] "
        "{34}Subject: hi\r\nFrom: a@b.example\r\n\r\n)"}},
      {"nested_lists",
       "* 5 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 12 1)"
       "(\"text\" \"html\" NIL NIL NIL \"7bit\" 30 2) \"alternative\"))\r\n",
       {"* 5 FETCH (BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 12 1) "
        "(\"text\" \"html\" NIL NIL NIL \"7bit\" 30 2) \"alternative\"))"}},
      {"quoted_with_escapes",
       "* LIST (\\HasNoChildren) \"/\" \"Quote \\\" and \\\\ back\"\r\n",
       {"* LIST (\\HasNoChildren) \"/\" \"Quote \" and \\ back\""}},
      {"nil_in_any_case", "* LIST (\\Noselect) nil \"[Work]\"\r\n",
       {"* LIST (\\Noselect) NIL \"[Work]\""}},
      {"bare_line_feeds", "* SEARCH 1 2 3\n* SEARCH\n", {"* SEARCH 1 2 3", "* SEARCH"}},
      {"odd_atoms",
       "* FLAGS (\\Answered \\Flagged $Label1 Junk \\*)\r\n"
       "* OK [PERMANENTFLAGS (\\Answered \\*)] Flags permitted.\r\n"
       "* 12 FETCH (BODY[]<0> {3}\r\nabc)\r\n"
       "* ESEARCH (TAG \"V1\") UID ALL 1:5,7\r\n",
       {"* FLAGS (\\Answered \\Flagged $Label1 Junk \\*)",
        "* OK [PERMANENTFLAGS (\\Answered \\*)] Flags permitted.", "* 12 FETCH (BODY[]<0> {3}abc)",
        "* ESEARCH (TAG \"V1\") UID ALL 1:5,7"}},
      {"eight_bit_names", "* LIST () \"/\" \"Entw\xC3\xBCrfe\"\r\n* LIST () \"/\" &AOQ-\r\n",
       {"* LIST () \"/\" \"Entw\xC3\xBCrfe\"", "* LIST () \"/\" &AOQ-"}},
      {"bye", "* BYE Logging out\r\nV0009 OK Logout completed.\r\n",
       {"* BYE Logging out", "V0009 OK Logout completed."}},
      {"malformed_then_good",
       "* LIST (\\Noselect \"/\" x\r\n* 1 EXISTS\r\n* LIST () \"/\" \"abc\r\n* 2 EXISTS\r\n",
       {"ERR", "* 1 EXISTS", "ERR", "* 2 EXISTS"}},
      {"malformed_forms",
       "* LIST ())\r\n* 99999999999 EXISTS\r\nV1 FOO bar\r\n\r\n* 1 FETCH (BODY[] {99999999999}\r\n"
       "* 1 FETCH (BODY[x)\r\n",
       {"ERR", "ERR", "ERR", "ERR", "ERR", "ERR"}},
      {"too_deep", "* X " + string(150, '(') + string(150, ')') + "\r\n* 1 EXISTS\r\n",
       {"ERR", "* 1 EXISTS"}},
      {"deep_but_allowed", "* X " + string(99, '(') + "a" + string(99, ')') + "\r\n",
       {"* X " + string(99, '(') + "a" + string(99, ')')}},
  };
}

}  // namespace vantaro::imap::test
