/*
 * Recovers a command refused for want of its target mailbox: the refusal's response code is
 * checked, the target mapped to a special use, the mailbox created and the command run again. Both
 * server codes tested here go through the same upper-cased first word. Nothing is kept between
 * calls.
 */
#include "mail/missing_mailbox.hpp"

#include <utility>

#include "helpers/text.hpp"
#include "imap_client/create.hpp"

namespace vantaro::mail {

namespace {

// The first atom of a response code ("TRYCREATE", "APPENDUID" of
// "APPENDUID 7 12"), upper case.
std::string code_atom(std::string_view code) {
  // Without a space, find gives npos and substr keeps the whole code; an empty code stays empty
  // and matches neither name.
  return helpers::ascii_upper(code.substr(0, code.find(' ')));
}

std::string refusal_code(const Error& error) { return code_atom(error.code); }

}  // namespace

bool asks_to_create(const Error& error) { return refusal_code(error) == "TRYCREATE"; }

std::optional<std::string> move_target_use(std::string_view target) {
  if (target == "Archive") return "\\Archive";
  if (target == "Spam") return "\\Junk";
  if (target == "Trash") return "\\Trash";
  return std::nullopt;
}

Result<void> create_missing_mailbox(imap::Session& session, const std::string& name,
                                    const std::string& special_use) {
  const bool with_use = session.has_capability("CREATE-SPECIAL-USE");
  auto created = imap::create_mailbox(session, name, with_use ? special_use : std::string());
  if (created) return Ok();
  if (refusal_code(created.failure()) == "ALREADYEXISTS") return Ok();
  return std::move(created).take_error();
}

Result<imap::Completion> create_target_and_retry(imap::Session& session, const std::string& target,
                                                 Result<imap::Completion> refused,
                                                 const std::function<Result<imap::Completion>()>& again) {
  // The success test comes first because failure() is read only from a refused result.
  if (refused || session.broken() || !asks_to_create(refused.failure())) return refused;
  auto use = move_target_use(target);
  if (!use) return refused;
  if (auto created = create_missing_mailbox(session, target, *use); !created) {
    // The first error's code is left as it was; only its message grows.
    Error first = std::move(refused).take_error();
    first.message += " (creating '" + target + "' failed: " + created.error() + ")";
    return first;
  }
  // Returned unchecked, so a second TRYCREATE cannot start a loop.
  return again();
}

}  // namespace vantaro::mail
