// Strict argument decoding: each type's accepted and refused JSON, records
// by field name and array form, first fault only.
#include <gtest/gtest.h>

#include "app/args.hpp"
#include "app/command_table.hpp"

namespace vantaro {
namespace {

// Feeds JSON text through parse_arg_value and decode_args, using the argument lists of the real
// command table, and checks both what is refused and the exact wording of the refusal. The two big
// tables go through decode_error, which turns a decode into its error text or an empty string, so
// accepted and refused input fit the same row type. The remaining tests look at what a table
// cannot show: the decoded values, a bytes payload, and the parser's own faults and depth limit.
// Since the specs come from the product, changing a command's arguments or their order can change
// the expected messages here.
RequestArgs args_of(const std::string& json) {
  auto parsed = parse_arg_value(json);
  EXPECT_TRUE(parsed.ok()) << json;
  return RequestArgs{*parsed, false};
}

// Decodes `json` for a product command; returns "" on success or the error
// (a refusal of the caller's input by its kind).
std::string decode_error(const std::string& command, const std::string& json) {
  const CommandSpec* spec = find_command(command_table(), command);
  EXPECT_NE(spec, nullptr) << command;
  auto r = decode_args(command, spec->args, args_of(json));
  if (r.ok()) return "";
  // Checking the kind here covers the refused rows of both tables, which list only the text.
  EXPECT_EQ(r.error_kind(), ErrorKind::input) << command << " " << json;
  return r.error();
}

// The account's keys without braces and without "port", so that a row can add the port it wants to
// test. "signature" must stay last: one row cuts the text off at that key to leave it out.
const char* kAccount =
    R"("label":"L","host":"h","username":"u","password":"p","useTls":true,)"
    R"("smtpHost":"s","smtpPort":465,"smtpUsername":"su","smtpPassword":"sp",)"
    R"("smtpUseTls":true,"displayName":"D","signature":"")";

// The error is compared in full, not searched for, so a change of wording in the decoder fails the
// row.
struct Case {
  std::string command;
  std::string json;
  std::string error;  // empty: accepted
};

// Two refusals are kept apart: "invalid value" means the right kind of JSON but out of range,
// "invalid type" means another kind. Thus 65536 is an invalid value for a u16, while "993" in
// quotes is an invalid type. The numbers sit on the edges: 65535 and 4294967295 pass and one more
// fails; for i64 the lowest value passes and 9223372036854775808, one above the highest, fails.
TEST(ArgDecoding, ScalarTypesAreStrict) {
  const std::string acct = kAccount;
  // How a number is written decides its type: 993.0 and 9.93e2 both equal 993, yet both are
  // refused as floating point.
  const std::string port_err = "invalid args `port` for command `accountAdd`: ";
  // Arguments are checked in the command's own order, not in the order of the JSON. So
  // {"port":"x"} reports the missing label, although the port is the only key present and is
  // mistyped. For lists, the message names the argument but not the position of the bad element.
  const std::vector<Case> cases = {
      {"accountAdd", "{" + acct + R"(,"port":993})", ""},
      {"accountAdd", "{" + acct + R"(,"port":0})", ""},
      {"accountAdd", "{" + acct + R"(,"port":65535})", ""},
      {"accountAdd", "{" + acct + R"(,"port":65536})", port_err + "invalid value: integer, expected u16"},
      {"accountAdd", "{" + acct + R"(,"port":-1})", port_err + "invalid value: integer, expected u16"},
      {"accountAdd", "{" + acct + R"(,"port":993.0})", port_err + "invalid type: floating point, expected u16"},
      {"accountAdd", "{" + acct + R"(,"port":9.93e2})", port_err + "invalid type: floating point, expected u16"},
      {"accountAdd", "{" + acct + R"(,"port":"993"})", port_err + "invalid type: string, expected u16"},
      {"accountAdd", "{" + acct + R"(,"port":null})", port_err + "invalid type: null, expected u16"},
      {"accountAdd", R"({"label":"L","host":"h","port":993,"username":"u","password":"p","useTls":1})",
       "invalid args `useTls` for command `accountAdd`: invalid type: integer, expected a boolean"},
      {"accountAdd", R"({"label":7})",
       "invalid args `label` for command `accountAdd`: invalid type: integer, expected a string"},
      {"accountAdd", R"({"label":["x"]})",
       "invalid args `label` for command `accountAdd`: invalid type: sequence, expected a string"},
      {"accountAdd", R"({"label":{}})",
       "invalid args `label` for command `accountAdd`: invalid type: map, expected a string"},
      {"imapFetchMessage", R"({"accountId":"a","mailbox":"m","uid":4294967295})", ""},
      {"imapFetchMessage", R"({"accountId":"a","mailbox":"m","uid":4294967296})",
       "invalid args `uid` for command `imapFetchMessage`: invalid value: integer, expected u32"},
      {"imapSetFlags", R"({"accountId":"a","mailbox":"m","uids":[1,"2",3],"action":"flag"})",
       "invalid args `uids` for command `imapSetFlags`: invalid type: string, expected u32"},
      {"imapSetFlags", R"({"accountId":"a","mailbox":"m","uids":{},"action":"flag"})",
       "invalid args `uids` for command `imapSetFlags`: invalid type: map, expected a sequence"},
      {"imapSetFlags", R"({"accountId":"a","mailbox":"m","uids":[],"action":"flag"})", ""},
      {"accountReorder", R"({"ids":["a",null]})",
       "invalid args `ids` for command `accountReorder`: invalid type: null, expected a string"},
      // Optionals: absent and null give no value; a wrong value is refused.
      {"emailFetchRemoteImage", R"({"url":"u","expectedWidth":1.5})",
       "invalid args `expectedWidth` for command `emailFetchRemoteImage`: invalid type: floating point, expected u32"},
      {"emailFetchRemoteImage", R"({"url":"u","expectedWidth":null,"styleHint":null})", ""},
      {"emailFetchRemoteImage", R"({"url":"u","styleHint":3})",
       "invalid args `styleHint` for command `emailFetchRemoteImage`: invalid type: integer, expected a string"},
      {"virtualFolderRename", R"({"id":"i","name":"n","autoDeleteDays":-9223372036854775808})", ""},
      {"virtualFolderRename", R"({"id":"i","name":"n","autoDeleteDays":9223372036854775808})",
       "invalid args `autoDeleteDays` for command `virtualFolderRename`: invalid value: integer, expected i64"},
      // Missing keys; only the first fault is reported.
      {"accountAdd", R"({"port":"x"})",
       "invalid args `label` for command `accountAdd`: command accountAdd missing required key label"},
      {"accountAdd", "{" + acct.substr(0, acct.find(",\"signature\"")) + R"(,"port":993})",
       "invalid args `signature` for command `accountAdd`: command accountAdd missing required key signature"},
      // A value that is not an object holds no keys.
      {"accountDelete", R"([1])",
       "invalid args `id` for command `accountDelete`: command accountDelete missing required key id"},
      // A repeated argument key counts once, with its last value.
      {"accountDelete", R"({"id":7,"id":"x"})", ""},
      {"accountDelete", R"({"id":"x","id":7})",
       "invalid args `id` for command `accountDelete`: invalid type: integer, expected a string"},
      // app is never read; a key "app" is ignored.
      {"open_external_url", R"({"url":"https://x","app":5})", ""},
      // attachments may be absent or null.
      {"smtpSendEmail", R"({"accountId":"a","to":"t","subject":"s","bodyText":"b","bodyHtml":""})", ""},
      {"smtpSendEmail", R"({"accountId":"a","to":"t","subject":"s","bodyText":"b","bodyHtml":"","attachments":null})", ""},
      {"smtpSendEmail", R"({"accountId":"a","to":"t","subject":"s","bodyText":"b","bodyHtml":"","attachments":[{"filename":"f","mime":"m"}]})",
       "invalid args `attachments` for command `smtpSendEmail`: missing field `base64`"},
  };
  // EXPECT lets the other rows run after a failure, and the streamed command and JSON tell which
  // row failed, since they all share this line.
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error(c.command, c.json), c.error) << c.command << " " << c.json;
  }
}

// An absent key and a null both decode to no value, while an empty string is a value of its own.
// Code that reads an optional text can therefore tell "not given" from "given as empty".
TEST(ArgDecoding, OptionalTextKeepsEmptyAndAbsentApart) {
  const CommandSpec* spec = find_command(command_table(), "virtualFolderList");
  auto absent = decode_args("virtualFolderList", spec->args, args_of("{}"));
  auto null = decode_args("virtualFolderList", spec->args, args_of(R"({"accountId":null})"));
  auto empty = decode_args("virtualFolderList", spec->args, args_of(R"({"accountId":""})"));
  // This must stop the test on failure, because the lines below dereference all three results.
  ASSERT_TRUE(absent && null && empty);
  EXPECT_FALSE(absent->opt_text("accountId"));
  EXPECT_FALSE(null->opt_text("accountId"));
  // Comparing with an optional that holds "" is what proves the point; a plain emptiness check on
  // the text would not show that a value is there.
  EXPECT_EQ(empty->opt_text("accountId"), std::optional<std::string>(""));
}

TEST(ArgDecoding, TextPassesThroughUnchanged) {
  const CommandSpec* spec = find_command(command_table(), "accountDelete");
  auto r = decode_args("accountDelete", spec->args, args_of(R"({"id":"  a\"b\\c\n\u00e9 "})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text("id"), "  a\"b\\c\n\xC3\xA9 ");
}

// The accountId of this command is optional, and leaving it out is accepted elsewhere in these
// tests. With a bytes payload the lookup itself fails, so even an optional argument is refused.
TEST(ArgDecoding, BytesPayloadFailsTheFirstReadArgument) {
  const CommandSpec* spec = find_command(command_table(), "virtualFolderList");
  // The second member marks the payload as bytes; args_of sets it to false for ordinary JSON.
  RequestArgs bytes{ArgValue{}, true};
  auto r = decode_args("virtualFolderList", spec->args, bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `accountId` for command `virtualFolderList`: command virtualFolderList "
            "expected a value for key accountId but the IPC call used a bytes payload");
  // A command without arguments never looks.
  const CommandSpec* list = find_command(command_table(), "accountList");
  EXPECT_TRUE(decode_args("accountList", list->args, bytes).ok());
  // app is never looked up, so the failure names url.
  const CommandSpec* open = find_command(command_table(), "open_external_url");
  auto o = decode_args("open_external_url", open->args, bytes);
  ASSERT_FALSE(o);
  // Finding the prefix is enough here, as the question is only which argument is named; the full
  // wording is compared above.
  EXPECT_NE(o.error().find("invalid args `url`"), std::string::npos);
}

TEST(ArgDecoding, MalformedTextIsRefusedWithoutEchoingIt) {
  // An unterminated string that holds a password: the reason names the
  // fault and its place, never the text read.
  auto r = parse_arg_value(R"({"password":"hunter2secret)");
  // Parsing must fail before the text is searched, since a successful result would have no error
  // to read.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find("hunter2"), std::string::npos) << r.error();
  // The column is that of the last character read: 13 for the brace, the key, the colon and the
  // opening quote, plus 13 for the unfinished string, gives 26.
  EXPECT_EQ(r.error(), "EOF while parsing a string at line 1 column 26");

  // The value has no quotes, so it is an unknown literal rather than an unfinished string. This
  // second path could echo its input too, hence the separate check.
  auto bad_literal = parse_arg_value(R"({"key":sk-live-12345})");
  ASSERT_FALSE(bad_literal);
  EXPECT_EQ(bad_literal.error().find("sk-live"), std::string::npos) << bad_literal.error();
}

// The limit is inclusive: 128 open brackets pass and the 129th is refused. The error's column 129
// shows that parsing stops at that bracket, so the remaining 299871 are never entered and the
// depth of the input cannot use up the stack.
TEST(ArgDecoding, NestingIsBounded) {
  const std::string ok_depth = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_arg_value(ok_depth).ok());
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  auto r = parse_arg_value(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "nesting deeper than 128 levels at line 1 column 129");
}

// The rule's fields without braces and without auto_delete_days, so a row can add that field,
// leave it out or give it a value of its own. The values are checked again in
// RecordValuesReachTheBody, so a change here must be made there too.
const char* kRule =
    R"("id":"","name":"n","description":"d","folder":"f","keywords":"k",)"
    R"("match_from":true,"match_subject":false,"match_body":false,)"
    R"("require_trusted_vendor":false,"ai_enabled":false,"ai_prompt":"",)"
    R"("priority":5,"enabled":true,"stop_on_match":false)";

// Record fields follow other rules than the arguments around them. A repeated argument key takes
// its last value, but a repeated record field is refused; unknown fields are ignored, even when
// repeated. A null field is a type fault, not an absent field.
TEST(ArgDecoding, Records) {
  const std::string rule = kRule;
  // Inside a record the prefix still names the argument, not the field: a mistyped priority is
  // reported under `rule`, with only the expected type to tell which field was meant.
  const std::string rule_err = "invalid args `rule` for command `sortingRulesUpsert`: ";
  const std::string vendor_err = "invalid args `vendor` for command `vendorsUpsert`: ";
  const std::string sync_err = "invalid args `input` for command `syncMarkRowsSynced`: ";
  // Faults in present fields come first, in the order written; missing fields are looked for
  // afterwards, in the record's own order. So {"priority":2147483648}, one above the i32 limit,
  // reports the number and not the missing id. Only some records take the array form: a vendor
  // does, a sorting rule and an attachment do not. There a short list is refused for its length
  // before its elements count: [1,"Acme","acme.com"] reports length 3, not the mistyped 1.
  const std::vector<Case> cases = {
      {"sortingRulesUpsert", R"({"rule":{)" + rule + R"(,"auto_delete_days":0,"extra":1}})", ""},
      {"sortingRulesUpsert", R"({"rule":{)" + rule + "}}", rule_err + "missing field `auto_delete_days`"},
      {"sortingRulesUpsert", R"({"rule":{"auto_delete_days":0}})", rule_err + "missing field `id`"},
      // Fields are read in the order written: a mistyped field before a
      // missing one is reported first.
      {"sortingRulesUpsert", R"({"rule":{"priority":2147483648}})",
       rule_err + "invalid value: integer, expected i32"},
      {"sortingRulesUpsert", R"({"rule":{"priority":-2147483648,)" + rule.substr(0, rule.find(",\"priority\"")) +
           R"(,"enabled":true,"stop_on_match":false,"auto_delete_days":-1}})", ""},
      {"sortingRulesUpsert", R"({"rule":{"name":1,"name":"x"}})", rule_err + "invalid type: integer, expected a string"},
      {"sortingRulesUpsert", R"({"rule":{"name":"x","name":1}})", rule_err + "duplicate field `name`"},
      {"sortingRulesUpsert", R"({"rule":{"other":1,"other":2,"name":"x"}})", rule_err + "missing field `id`"},
      {"sortingRulesUpsert", R"({"rule":{"enabled":null}})", rule_err + "invalid type: null, expected a boolean"},
      {"sortingRulesUpsert", R"({"rule":["","n"]})", rule_err + "invalid type: sequence, expected struct SortingRuleInput"},
      {"sortingRulesUpsert", R"({"rule":"x"})", rule_err + "invalid type: string, expected struct SortingRuleInput"},
      {"vendorsUpsert", R"({"vendor":["","Acme","acme.com",""]})", ""},
      {"vendorsUpsert", R"({"vendor":["","Acme","acme.com"]})",
       vendor_err + "invalid length 3, expected struct VendorUpsertInput with 4 elements"},
      {"vendorsUpsert", R"({"vendor":[1,"Acme","acme.com"]})",
       vendor_err + "invalid length 3, expected struct VendorUpsertInput with 4 elements"},
      {"vendorsUpsert", R"({"vendor":["",null,"acme.com",""]})", vendor_err + "invalid type: null, expected a string"},
      {"vendorsUpsert", R"({"vendor":{"id":"","vendor_name":"a","vendor_url":"b"}})", vendor_err + "missing field `folder`"},
      {"vendorsUpsert", R"({"vendor":null})", vendor_err + "invalid type: null, expected struct VendorUpsertInput"},
      {"contactsUpsert", R"({"contact":["","a","b","c","d","e","f"]})", ""},
      {"contactsUpsert", R"({"contact":["","a","b","c","d","e","f","g"]})",
       "invalid args `contact` for command `contactsUpsert`: invalid length 8, expected struct ContactUpsertInput with 7 elements"},
      {"aiSearchEmails", R"({"query":"q","emails":[[1,"s","f","m","p"],{"uid":2,"subject":"s","from":"f","mailbox":"m","body_preview":""}]})", ""},
      {"aiSearchEmails", R"({"query":"q","emails":[{"uid":-2,"subject":"s","from":"f","mailbox":"m","body_preview":""}]})",
       "invalid args `emails` for command `aiSearchEmails`: invalid value: integer, expected u32"},
      {"smtpSendEmail", R"({"accountId":"a","to":"t","subject":"s","bodyText":"b","bodyHtml":"","attachments":[["f","m","b"]]})",
       "invalid args `attachments` for command `smtpSendEmail`: invalid type: sequence, expected struct EmailAttachment"},
      {"syncMarkRowsSynced", R"({"input":[[],[],[],[],[],[]]})", ""},
      {"syncMarkRowsSynced", R"({"input":[[],[],[]]})",
       sync_err + "invalid length 3, expected struct SyncMarkRowsSyncedInput with 6 elements"},
      {"syncMarkRowsSynced", R"({"input":{"account_ids":["a"],"contact_ids":[1]}})",
       sync_err + "invalid type: integer, expected a string"},
      {"syncMarkRowsSynced", R"({"input":{"account_ids":"a"}})", sync_err + "invalid type: string, expected a sequence"},
      {"syncMarkRowsSynced", R"({"input":{"vendor_ids":[],"account_ids":[]}})", sync_err + "missing field `contact_ids`"},
      {"syncMarkRowsSynced", R"({"input":5})", sync_err + "invalid type: integer, expected struct SyncMarkRowsSyncedInput"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error(c.command, c.json), c.error) << c.command << " " << c.json;
  }
}

// An accepted row in the tables shows only that decoding succeeded. Here the values are read back,
// once from the object form and once from the array form.
TEST(ArgDecoding, RecordValuesReachTheBody) {
  const CommandSpec* spec = find_command(command_table(), "sortingRulesUpsert");
  auto r = decode_args("sortingRulesUpsert", spec->args,
                       args_of(std::string(R"({"rule":{)") + kRule + R"(,"auto_delete_days":-3}})"));
  ASSERT_TRUE(r);
  const auto& rule = r->get<SortingRuleInput>("rule");
  EXPECT_EQ(rule.name, "n");
  EXPECT_TRUE(rule.match_from);
  EXPECT_EQ(rule.priority, 5);
  EXPECT_TRUE(rule.enabled);
  // A negative day count comes through as given; decoding checks the type and range but does not
  // clamp.
  EXPECT_EQ(rule.auto_delete_days, -3);

  const CommandSpec* v = find_command(command_table(), "vendorsUpsert");
  auto vr = decode_args("vendorsUpsert", v->args, args_of(R"({"vendor":["1","Acme","acme.com","Bills"]})"));
  ASSERT_TRUE(vr);
  // The array form has no names, so the position decides the field: "Bills" is the fourth element
  // and must land in folder. Reordering the record's fields would change the meaning of such
  // input.
  EXPECT_EQ(vr->get<VendorUpsertInput>("vendor").folder, "Bills");
}

}  // namespace
}  // namespace vantaro
