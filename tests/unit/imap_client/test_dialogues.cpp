// The IMAP client's rules as dialogues: the client's exact lines and the
// server's answers, each run whole and split at every byte of the
// server's side, over a scripted transport (no network).
#include <gtest/gtest.h>

#include "imap_client/uid_sets.hpp"
#include "scripted_transport.hpp"

namespace vantaro::imap {
namespace {

using namespace std::chrono_literals;
using testing::C;
using testing::Closed;
using testing::login_steps;
using testing::run_dialogue;
using testing::S;
using testing::Silence;
using testing::Step;

// The login takes tag V0001, so the commands a script adds after login_steps start at V0002. A
// failed ASSERT leaves only this helper, not the caller's lambda, which runs on; run_dialogue then
// stops after that split.
void logs_in(Session& s) { ASSERT_TRUE(s.login("u", "p")) << "login"; }

TEST(ImapDialogue, LoginTakesTheCapabilitiesOfItsAnswerOrAsksForThem) {
  run_dialogue(login_steps("UNSELECT MOVE"), [](Session& s) {
    logs_in(s);
    // Asked for in lower case though the server sent MOVE: the case of a capability does not
    // count.
    EXPECT_TRUE(s.has_capability("move"));
    EXPECT_FALSE(s.has_capability("LITERAL+"));
  });
  // This OK carries no CAPABILITY code, so the client has to send a command of its own, which uses
  // up V0002, and take the list from the untagged answer.
  run_dialogue({C("V0001 LOGIN \"u\" \"p\"\r\n"), S("V0001 OK in\r\n"), C("V0002 CAPABILITY\r\n"),
                S("* CAPABILITY IMAP4rev1 LITERAL+\r\nV0002 OK\r\n")},
               [](Session& s) {
                 logs_in(s);
                 EXPECT_TRUE(s.has_capability("LITERAL+"));
               });
}

TEST(ImapDialogue, ARefusedLoginIsARefusalWithTheServersCode) {
  run_dialogue({C("V0001 LOGIN \"u\" \"p\"\r\n"), S("V0001 NO [AUTHENTICATIONFAILED] wrong password\r\n")},
               [](Session& s) {
                 auto login = s.login("u", "p");
                 ASSERT_FALSE(login);
                 // The error text is the server's status line without its tag; the code from the
                 // brackets is also given by itself, without the rest of the text.
                 EXPECT_EQ(login.error(), "NO [AUTHENTICATIONFAILED] wrong password");
                 EXPECT_EQ(login.error_kind(), ErrorKind::refused);
                 EXPECT_EQ(login.failure().code, "AUTHENTICATIONFAILED");
                 EXPECT_FALSE(s.reusable());
               });
}

TEST(ImapDialogue, LiteralsGoOutWhenInvitedOrAtOnceWithLiteralPlus) {
  // Without LITERAL+ the write must end at {5}. One that ran on into hello would meet the server's
  // step in the script and be recorded as a fault. The CRLF after hello ends the command and is
  // not part of the five bytes.
  const auto invited = login_steps("") + std::vector<Step>{C("V0002 APPEND \"Sent\" (\\Seen) {5}\r\n"),
                                                          S("+ go ahead\r\n"), C("hello\r\n"),
                                                          S("V0002 OK [APPENDUID 7 12] done\r\n")};
  run_dialogue(invited, [](Session& s) {
    logs_in(s);
    auto done = s.append_at_once("Sent", "(\\Seen)", "hello");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->code, "APPENDUID 7 12");
  });
  // Refused before the invitation: the literal never goes out.
  const auto refused = login_steps("") + std::vector<Step>{C("V0002 APPEND \"Sent\" {5}\r\n"),
                                                          S("V0002 NO [TRYCREATE] no such mailbox\r\n")};
  // The script has no client step after the NO, so a single byte of hello sent after it would be a
  // fault.
  run_dialogue(refused, [](Session& s) {
    logs_in(s);
    auto done = s.append("Sent", "", "hello");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error_kind(), ErrorKind::refused);
    EXPECT_EQ(done.failure().code, "TRYCREATE");
  });
  // With LITERAL+ the marker is {5+} and the content follows with no answer in between, so the
  // command is one client step.
  const auto at_once = login_steps("LITERAL+") + std::vector<Step>{C("V0002 APPEND \"Sent\" {5+}\r\nhello\r\n"),
                                                                  S("V0002 OK done\r\n")};
  run_dialogue(at_once, [](Session& s) {
    logs_in(s);
    EXPECT_TRUE(s.append_at_once("Sent", "", "hello"));
  });
  // A mailbox name that needs a literal itself.
  const auto name = login_steps("") + std::vector<Step>{C("V0002 SELECT {3}\r\n"), S("+ \r\n"), C("a\nb\r\n"),
                                                       S("* 2 EXISTS\r\nV0002 OK\r\n")};
  // The name holds a line feed and so cannot be quoted; its three bytes a, LF, b go out as a
  // literal. The invitation here is a plus sign and a space with no text, which must do as well as
  // one with words.
  run_dialogue(name, [](Session& s) {
    logs_in(s);
    auto selected = s.select("a\nb");
    ASSERT_TRUE(selected) << selected.error();
    EXPECT_EQ(selected->exists, 2u);
  });
}

TEST(ImapDialogue, AFetchAnswerCountsOnlyForAUidAskedFor) {
  const auto steps = login_steps("") +
                     std::vector<Step>{C("V0002 UID FETCH 7 (BODY.PEEK[])\r\n"),
                                       S("* 1 FETCH (UID 3 FLAGS (\\Seen))\r\n* 2 FETCH (UID 7 BODY[] {4}\r\nab\r\n)\r\n"
                                         "V0002 OK\r\n")};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    // The server also reports UID 3, which nobody asked for. Only the answer for UID 7 may come
    // back, or a caller would take another message's flags for part of its result. The {4} counts
    // ab and its CRLF.
    auto items = s.uid_fetch("7", "(BODY.PEEK[])");
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(*(*items)[0].section("BODY[]"), "ab\r\n");
  });
}

// A flight of STOREs: answered out of order, one refused in the middle.
TEST(ImapDialogue, AFlightGetsEachCommandsOwnOutcome) {
  // The three lines are one client step, so a client that waited for an answer after the first
  // would time out. The server answers V0002, V0004, V0003, with an untagged FETCH ahead of them.
  const auto steps =
      login_steps("") + std::vector<Step>{C("V0002 UID STORE 5 +FLAGS (\\Seen)\r\nV0003 UID STORE 6 +FLAGS (\\Seen)\r\n"
                                            "V0004 UID STORE 7 +FLAGS (\\Seen)\r\n"),
                                          S("* 1 FETCH (FLAGS (\\Seen))\r\nV0002 OK\r\nV0004 OK\r\n"
                                            "V0003 NO [CANNOT] not here\r\n")};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    // Outcomes stand in the order of the UIDs given, not of the answers: the NO arrives last but
    // belongs to V0003, the command for UID 6, and so lands in done[1].
    auto done = s.uid_store_each({5, 6, 7}, "+FLAGS (\\Seen)");
    ASSERT_EQ(done.size(), 3u);
    EXPECT_TRUE(done[0]);
    ASSERT_FALSE(done[1]);
    EXPECT_EQ(done[1].error(), "NO [CANNOT] not here");
    EXPECT_TRUE(done[2]);
    EXPECT_FALSE(s.reusable());  // a refusal retires the session
  });
}

TEST(ImapDialogue, AFlightCutShortFailsEveryCommandNotYetAnswered) {
  // Only V0002 is answered before the connection closes. Its success must stand, while UID 6 gets
  // a connection error: with no answer read, the client cannot say whether that STORE was carried
  // out.
  const auto steps = login_steps("") +
                     std::vector<Step>{C("V0002 UID STORE 5 -FLAGS (\\Seen)\r\nV0003 UID STORE 6 -FLAGS (\\Seen)\r\n"),
                                       S("V0002 OK\r\n"), Closed()};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    auto done = s.uid_store_each({5, 6}, "-FLAGS (\\Seen)");
    EXPECT_TRUE(done[0]);
    ASSERT_FALSE(done[1]);
    EXPECT_EQ(done[1].error_kind(), ErrorKind::connection);
    EXPECT_TRUE(s.broken());
  });
}

// No more than a hundred commands go out before their answers are read.
TEST(ImapDialogue, AFlightGoesOutAHundredCommandsAtATime) {
  std::vector<std::uint32_t> uids;
  std::string first, first_answers, second, second_answers;
  // The tag number is the UID plus one, since the login used V0001: UID 1 goes with V0002, UID 100
  // with V0101 and UID 130 with V0131. The first hundred lines form one client step and the other
  // thirty a second, with the first hundred answers between them. A write that ran past the
  // hundredth command would therefore hit the server's step and be a fault.
  for (std::uint32_t i = 0; i < 130; ++i) {
    uids.push_back(i + 1);
    char tag[8];
    std::snprintf(tag, sizeof tag, "V%04u", i + 2);
    std::string line = std::string(tag) + " UID STORE " + std::to_string(i + 1) + " +FLAGS (\\Deleted)\r\n";
    (i < 100 ? first : second) += line;
    (i < 100 ? first_answers : second_answers) += std::string(tag) + " OK\r\n";
  }
  const auto steps = login_steps("") + std::vector<Step>{C(first), S(first_answers), C(second), S(second_answers)};
  run_dialogue(steps, [&](Session& s) {
    logs_in(s);
    auto done = s.uid_store_each(uids, "+FLAGS (\\Deleted)");
    EXPECT_TRUE(std::all_of(done.begin(), done.end(), [](const Result<void>& r) { return r.ok(); }));
  });
}

// A server that sends the codes of several MOVEs before their completions.
TEST(ImapDialogue, EachCopyuidGoesWithTheMoveOfItsSourceUid) {
  // The codes come before both completions and in reverse order, source UID 6 first. Paired by
  // order of arrival, UID 5 would be given 51, the place of another message; paired by the source
  // UID inside the code, it gets 50.
  const auto steps = login_steps("MOVE UIDPLUS") +
                     std::vector<Step>{C("V0002 UID MOVE 5 \"Trash\"\r\nV0003 UID MOVE 6 \"Trash\"\r\n"),
                                       S("* OK [COPYUID 9 6 51] moved\r\n* OK [COPYUID 9 5 50] moved\r\n"
                                         "* 2 EXPUNGE\r\n* 1 EXPUNGE\r\nV0002 OK done\r\nV0003 OK done\r\n")};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    auto done = s.uid_move_each({5, 6}, "Trash");
    // Both results are checked before they are dereferenced below.
    ASSERT_TRUE(done[0] && done[1]);
    EXPECT_EQ(copied_uid(*done[0], 5), 50u);
    EXPECT_EQ(copied_uid(*done[1], 6), 51u);
  });
}

TEST(ImapDialogue, SelectWithQresyncReadsVanishedAndChangedFlags) {
  // ENABLE has to be answered before the SELECT may use QRESYNC. The SELECT then carries what the
  // client already knows, and the server answers with only the differences: UIDs that are gone and
  // messages whose flags changed.
  const auto steps =
      login_steps("QRESYNC") +
      std::vector<Step>{C("V0002 ENABLE QRESYNC\r\n"), S("* ENABLED QRESYNC\r\nV0002 OK\r\n"),
                        C("V0003 SELECT \"INBOX\" (QRESYNC (7 100 1:20))\r\n"),
                        S("* 20 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n* OK [HIGHESTMODSEQ 120] ok\r\n"
                          "* VANISHED (EARLIER) 4:3,9\r\n* 5 FETCH (UID 12 FLAGS (\\Seen) MODSEQ (110))\r\n"
                          "* VANISHED (EARLIER) 1:*\r\nV0003 OK [READ-WRITE] selected\r\n")};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    // value_or(false) makes an error and a plain "not enabled" fail alike.
    ASSERT_TRUE(s.enable_qresync().value_or(false));
    // The three members go into the command in this order: UIDVALIDITY 7, mod-sequence 100, known
    // UIDs 1:20.
    auto changes = s.select_changes("INBOX", KnownMailbox{7, 100, "1:20"});
    ASSERT_TRUE(changes) << changes.error();
    EXPECT_EQ(changes->info.exists, 20u);
    EXPECT_EQ(changes->info.uid_validity, 7u);
    EXPECT_EQ(changes->highest_modseq, 120u);
    using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // The reversed range 4:3 means the same as 3:4 and comes out as {3, 4}; the single UID 9
    // becomes the range {9, 9}.
    EXPECT_EQ(changes->vanished, (Ranges{{3, 4}, {9, 9}}));  // "1:*" names no UID the client can trust
    ASSERT_EQ(changes->changed.size(), 1u);
    EXPECT_EQ(changes->changed[0].uid, 12u);
  });
}

TEST(ImapDialogue, SelectWithoutModSequencesReadsNomodseq) {
  // The server offers CONDSTORE but not QRESYNC, and the caller passes no known state, so the
  // SELECT asks for mod-sequences alone.
  const auto steps = login_steps("CONDSTORE") +
                     std::vector<Step>{C("V0002 SELECT \"INBOX\" (CONDSTORE)\r\n"),
                                       S("* 3 EXISTS\r\n* OK [NOMODSEQ] none kept\r\nV0002 OK [READ-ONLY] ok\r\n")};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    auto changes = s.select_changes("INBOX", std::nullopt);
    ASSERT_TRUE(changes) << changes.error();
    // NOMODSEQ leaves the value empty and is not an error; the SELECT itself still succeeds.
    EXPECT_FALSE(changes->highest_modseq);
    EXPECT_TRUE(changes->info.read_only);
  });
}

TEST(ImapDialogue, TheListingKeepsNamesAsSent) {
  // The second name comes as a literal of four bytes, A"b/, since it holds a quote.
  const auto steps = login_steps("") +
                     std::vector<Step>{C("V0002 LIST \"\" *\r\n"),
                                       S("* LIST (\\HasNoChildren) \"/\" INBOX\r\n* LIST (\\Noselect) \"/\" {4}\r\n"
                                         "A\"b/\r\n* LIST () NIL \"Flat\"\r\nV0002 OK\r\n")};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    auto entries = s.list("", "*");
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 3u);
    // The trailing slash stays, although it equals the delimiter: the name has to go back to the
    // server exactly as it came.
    EXPECT_EQ((*entries)[1].name, "A\"b/");
    EXPECT_EQ((*entries)[1].attributes, std::vector<std::string>{"\\Noselect"});
    // A NIL delimiter, for a flat mailbox with no levels, is given as an empty string.
    EXPECT_EQ((*entries)[2].delimiter, "");
  });
}

// Keep-alives are no activity; a change that lands at DONE is told.
TEST(ImapDialogue, IdleTellsActivityAndAChangeAtDone) {
  // The silence is 30 s on the script's clock. The first wait of 10 s ends inside it and leaves 20
  // s, which the second wait of 60 s outlasts, so it reaches the 4 EXISTS.
  const auto steps = login_steps("IDLE") +
                     std::vector<Step>{C("V0002 IDLE\r\n"), S("+ idling\r\n* OK Still here\r\n"), Silence(30s),
                                       S("* OK Still here\r\n* 4 EXISTS\r\n"), C("DONE\r\n"),
                                       S("* 5 EXISTS\r\nV0002 OK done\r\n")};
  run_dialogue(steps, [](Session& s) {
    logs_in(s);
    ASSERT_TRUE(s.idle_start());
    // The fallback in value_or is the opposite of the event expected, here and in the next line,
    // so an error cannot pass for the right answer.
    EXPECT_EQ(s.idle_wait(10s).value_or(IdleEvent::Activity), IdleEvent::Timeout);
    EXPECT_EQ(s.idle_wait(60s).value_or(IdleEvent::Timeout), IdleEvent::Activity);
    auto changed = s.idle_done();
    ASSERT_TRUE(changed) << changed.error();
    // True comes from the 5 EXISTS sent between DONE and the tagged OK. Without it a caller would
    // miss a change that no later wait reports.
    EXPECT_TRUE(*changed);
    EXPECT_TRUE(s.reusable());
  });
}

TEST(ImapDialogue, APooledSessionIsCheckedBeforeReuse) {
  // What came unasked is read and passed over.
  const auto unasked = login_steps("") + std::vector<Step>{S("* 3 EXISTS\r\n* 1 FETCH (FLAGS ())\r\n"),
                                                          C("V0002 NOOP\r\n"), S("V0002 OK\r\n")};
  run_dialogue(unasked, [](Session& s) {
    logs_in(s);
    // The check itself may send no command: the only one in the script is V0002 NOOP, and the call
    // to noop() below has to be the one that writes it.
    ASSERT_TRUE(s.check_idle());
    EXPECT_TRUE(s.noop());
  });
  // A BYE while it waited in the pool retires it.
  const auto bye = login_steps("") + std::vector<Step>{S("* BYE server shutting down\r\n")};
  // The script ends with the BYE and has no client step, so the session must learn of its end by
  // reading alone. The error quotes the server's line without its star.
  run_dialogue(bye, [](Session& s) {
    logs_in(s);
    auto checked = s.check_idle();
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "the server ended the session (BYE server shutting down)");
    EXPECT_FALSE(s.reusable());
  });
}

// The UNSELECT after writes goes out unanswered; before the session serves
// again its answer is read within a short bound, or the session retires
// (a server silent after it would hold the next command for the whole
// read time-out).
TEST(ImapDialogue, AnUnansweredUnselectRetiresTheSessionWithinItsBound) {
  // The script ends with the UNSELECT unanswered. The first run uses it as it stands; the later
  // ones add the answer.
  const auto writes = login_steps("UNSELECT") +
                      std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S("* 2 EXISTS\r\nV0002 OK\r\n"),
                                        C("V0003 UID STORE 5 +FLAGS (\\Seen)\r\n"), S("V0003 OK\r\n"),
                                        C("V0004 UNSELECT\r\n")};
  // The STORE sets wrote_in_selected() and the UNSELECT clears it as soon as it is sent, before
  // its answer is known.
  auto write_then_unselect = [](Session& s) {
    logs_in(s);
    ASSERT_TRUE(s.select("INBOX"));
    ASSERT_TRUE(s.uid_store("5", "+FLAGS (\\Seen)"));
    ASSERT_TRUE(s.wrote_in_selected());
    ASSERT_TRUE(s.unselect_unanswered());
    EXPECT_FALSE(s.wrote_in_selected());
  };
  run_dialogue(writes, [&](Session& s) {
    write_then_unselect(s);
    auto checked = s.check_idle();
    ASSERT_FALSE(checked);
    // With no answer in the script, the read inside check_idle() runs out of time, and that counts
    // as a bound, not as a lost connection.
    EXPECT_EQ(checked.error_kind(), ErrorKind::bound);
    EXPECT_FALSE(s.reusable());
  });
  // Answered, at once or late within the bound: the session serves on.
  for (auto late : {0ms, 1500ms}) {
    // A late OK must be read by check_idle(), so that it is not still in the stream when the
    // SELECT waits for V0005. A silence of 0 ms is passed over at once and stands for the
    // immediate answer.
    run_dialogue(writes + std::vector<Step>{Silence(late), S("V0004 OK\r\n"), C("V0005 SELECT \"INBOX\"\r\n"),
                                            S("V0005 OK\r\n")},
                 [&](Session& s) {
                   write_then_unselect(s);
                   ASSERT_TRUE(s.check_idle());
                   EXPECT_TRUE(s.select("INBOX"));
                 });
  }
}

TEST(ImapDialogue, EachBoundEndsTheExchangeAndTheSession) {
  // A server that trickles its answer: the command's total bound.
  const auto trickle = login_steps("") + std::vector<Step>{C("V0002 NOOP\r\n"), S("* 1 EXISTS\r\n"), Silence(50s),
                                                          S("* 2 EXISTS\r\n"), Silence(50s), S("* 3 EXISTS\r\n"),
                                                          Silence(50s)};
  // A server silent past the read time-out.
  const auto silent = login_steps("") + std::vector<Step>{C("V0002 NOOP\r\n"), Silence(61s)};
  // A literal past the largest one accepted, refused as it is announced.
  const auto literal = login_steps("") + std::vector<Step>{C("V0002 UID FETCH 1 (BODY[])\r\n"),
                                                          S("* 1 FETCH (UID 1 BODY[] {300000000}\r\n")};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* text;
  };
  // In the first case no silence reaches the 60 s read time-out, so only the total can end it: 50
  // s and 50 s pass, and the third silence crosses 120 s after 20 s. In the second, 61 s is just
  // past the read time-out. In the third no content follows the announced size, so the client must
  // refuse on the number alone.
  const Case cases[] = {
      {"total", trickle, "timed out after 120 s in total waiting for the server"},
      {"read", silent, "timed out after 60 s"},
      {"literal", literal, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_dialogue(c.steps, [&](Session& s) {
      logs_in(s);
      // uid_fetch and noop give results of different types; moving the error into a Result<void>
      // lets the same checks serve both.
      Result<void> outcome = Ok();
      if (std::string(c.name) == "literal") {
        auto fetched = s.uid_fetch("1", "(BODY[])");
        if (!fetched) outcome = std::move(fetched).take_error();
      } else {
        auto done = s.noop();
        if (!done) outcome = std::move(done).take_error();
      }
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error_kind(), ErrorKind::bound);
      // An empty text means that only the kind of error is fixed for this case, not its wording.
      if (*c.text != '\0') {
        EXPECT_EQ(outcome.error(), c.text);
      }
      // The command's completion was never read, so whatever arrived next could be taken for the
      // answer to another command. The session must not go on.
      EXPECT_TRUE(s.broken());
    });
  }
}

// The bounds on what a command keeps and on one line, over answers too
// large to split at every byte.
TEST(ImapDialogue, TheAnswerBoundsEndTheExchangeAndTheSession) {
  std::string flood;
  // The loop runs to kMaxAnswers inclusive and so makes one answer more than the bound, the first
  // count that must fail.
  for (std::size_t i = 0; i <= kMaxAnswers; ++i) flood += "* OK [UIDNEXT 9] next\r\n";
  const auto many = login_steps("") + std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S(flood)};
  // The prefix and kMaxLine letters together exceed the bound by five bytes, and no line break
  // follows: the client has to give up without ever seeing the end of the line.
  const auto long_line =
      login_steps("") + std::vector<Step>{C("V0002 SELECT \"INBOX\"\r\n"), S("* OK " + std::string(kMaxLine, 'x'))};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string text;
  };
  const Case cases[] = {
      {"count", many, "too many answers from the server (more than " + std::to_string(kMaxAnswers) + ")"},
      {"line", long_line, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The false at the end makes this a single run with split 0 in place of one run per server
    // byte.
    run_dialogue(
        c.steps,
        [&](Session& s) {
          logs_in(s);
          auto selected = s.select("INBOX");
          ASSERT_FALSE(selected);
          EXPECT_EQ(selected.error_kind(), ErrorKind::bound);
          if (!c.text.empty()) {
            EXPECT_EQ(selected.error(), c.text);
          }
          EXPECT_TRUE(s.broken());
        },
        false);
  }
}

}  // namespace
}  // namespace vantaro::imap
