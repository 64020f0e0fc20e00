#include "mail/missing_mailbox.hpp"

#include <utility>

#include "helpers/text.hpp"
#include "imap_client/create.hpp"

namespace vantaro::mail {

namespace {

// The first atom of a response code ("TRYCREATE", "APPENDUID" of
// "APPENDUID 7 12"), upper case.
std::string code_atom(std::string_view code) {
  return helpers::ascii_upper(code.substr(0, code.find(' ')));
}

// The code of a refusal as the IMAP client writes it: "NO [CODE ...] text"
// or "BAD [CODE] text"; empty when the answer carried none.
std::string written_code(std::string_view message) {
  for (std::string_view status : {"NO [", "BAD ["}) {
    if (message.substr(0, status.size()) != status) continue;
    std::string_view rest = message.substr(status.size());
    std::size_t end = rest.find(']');
    if (end == std::string_view::npos) return {};
    return std::string(rest.substr(0, end));
  }
  return {};
}

std::string refusal_code(const Error& error) {
  return code_atom(error.code.empty() ? written_code(error.message) : error.code);
}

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

void create_target_and_retry(imap::Session& session, const std::string& target, bool use_move,
                             const std::vector<std::uint32_t>& uids,
                             std::vector<Result<imap::Completion>>& transferred) {
  std::vector<std::size_t> refused;
  for (std::size_t i = 0; i < uids.size() && i < transferred.size(); ++i) {
    if (!transferred[i] && asks_to_create(transferred[i].failure())) refused.push_back(i);
  }
  if (refused.empty()) return;
  auto use = move_target_use(target);
  if (!use) return;
  if (auto created = create_missing_mailbox(session, target, *use); !created) {
    for (std::size_t i : refused) {
      Error first = std::move(transferred[i]).take_error();
      first.message += " (creating '" + target + "' failed: " + created.error() + ")";
      transferred[i] = std::move(first);
    }
    return;
  }
  std::vector<std::uint32_t> again;
  again.reserve(refused.size());
  for (std::size_t i : refused) again.push_back(uids[i]);
  auto retried = use_move ? session.uid_move_each(again, target) : session.uid_copy_each(again, target);
  for (std::size_t k = 0; k < refused.size() && k < retried.size(); ++k) {
    transferred[refused[k]] = std::move(retried[k]);
  }
}

}  // namespace vantaro::mail
