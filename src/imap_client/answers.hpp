// What IMAP commands give back, and the readers every command file shares:
// the one number parser, FETCH answers as items, and the bounds on what a
// command keeps of its untagged answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "imap_client/response.hpp"

namespace vantaro::imap {

class CopyUids;

inline constexpr std::size_t kMaxAnswers = 100000;
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxMessageAnswerBytes = std::size_t{1} << 30;

// The tagged completion of a command and the untagged data that came with it.
struct Completion {
  std::string status;  // "OK"
  std::string code;    // response code without brackets, e.g. "APPENDUID 7 12"
  std::string text;
  std::vector<Response> untagged;
  // The COPYUID codes above, indexed once (uid_sets.hpp), after a COPY or
  // MOVE.
  std::shared_ptr<const CopyUids> copy_uids = {};
};

struct ListEntry {
  std::vector<std::string> attributes;  // as sent, e.g. "\\Noselect"
  std::string delimiter;                // empty for NIL
  std::string name;                     // exactly as the server sent it
};

struct SelectInfo {
  std::uint32_t exists = 0;
  std::optional<std::uint32_t> uid_validity;
  std::optional<std::uint32_t> uid_next;
  std::vector<std::string> flags;
  bool read_only = false;
};

// One FETCH response.
struct FetchItem {
  std::uint32_t seq = 0;
  std::optional<std::uint32_t> uid;
  std::optional<std::vector<std::string>> flags;  // as sent, e.g. "\\Seen"
  std::optional<std::uint64_t> size;              // RFC822.SIZE
  // BODY[...], BINARY[...] and RFC822* items: the name upper-cased as the
  // server wrote it, the content (nullopt for NIL).
  std::vector<std::pair<std::string, std::optional<std::string>>> sections;
  // The other items (INTERNALDATE, ENVELOPE, MODSEQ, ...) as parsed, name
  // upper-cased.
  std::vector<std::pair<std::string, Value>> others;

  // The content of the section named `name` (letter case ignored), or null.
  const std::string* section(std::string_view name) const;
  // The content of the first section whose name starts with `prefix`.
  const std::string* section_starting(std::string_view prefix) const;
};

// The UID and flags of one message, as a flag sweep reads them.
struct UidFlags {
  std::uint32_t uid = 0;
  // As sent, e.g. "\\Seen"; nothing when the answer carried no flags.
  std::optional<std::vector<std::string>> flags;
  // The message number the answer gave (0 where none was asked for).
  std::uint32_t seq = 0;
};

// What a client already knows of a mailbox (RFC 7162 QRESYNC): the
// UIDVALIDITY and the highest mod-sequence it last saw, and the UIDs it
// holds (a set text; empty for none).
struct KnownMailbox {
  std::uint32_t uid_validity = 0;
  std::uint64_t highest_modseq = 0;
  std::string known_uids;
};

// A SELECT that asks for mod-sequences: the usual answers, the mailbox's
// highest mod-sequence (nothing when the server keeps none for it), and,
// when asked with what is known, what changed since: UID ranges of
// messages removed (VANISHED) and the flags of messages changed or added.
struct SelectedChanges {
  SelectInfo info;
  std::optional<std::uint64_t> highest_modseq;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> vanished;  // low, high
  std::vector<UidFlags> changed;
};

// A decimal number of at most `max`, digits only; nullopt otherwise.
std::optional<std::uint64_t> parse_number(std::string_view s, std::uint64_t max = UINT64_MAX);
inline std::optional<std::uint32_t> parse_u32(std::string_view s) {
  auto n = parse_number(s, 0xFFFFFFFFull);
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// The words of a text, split at blanks.
std::vector<std::string_view> split_words(std::string_view s);

// "NO [CODE] text": the error text of a refused command.
std::string refusal_text(const std::string& status, const std::string& code,
                         const std::string& text);
// The error of a command the server refused: kind refused, the text as
// `refusal_text`, the response code's first word upper-cased.
Error refusal(const std::string& status, const std::string& code, const std::string& text);

bool is_fetch(const Response& r);
// One FETCH response as an item.
FetchItem fetch_item(Response&& r);
// Takes the FETCH responses out of `responses`.
std::vector<FetchItem> fetch_items(std::vector<Response>&& responses);

// The memory a kept answer holds, near enough: its strings and values.
std::size_t footprint(const Response& r);

// Counts what one command keeps of the untagged answers; past either bound
// the command fails with a bound error.
class KeptAnswers {
 public:
  explicit KeptAnswers(std::size_t max_bytes = kMaxAnswerBytes) : max_bytes_(max_bytes) {}
  // Bounded by bytes alone, whatever their number.
  static KeptAnswers bytes_only(std::size_t max_bytes) {
    KeptAnswers kept(max_bytes);
    kept.counted_ = false;
    return kept;
  }

  // One more answer kept, holding `bytes`.
  Result<void> add(std::size_t bytes);
  Result<void> add(const Response& r) { return add(footprint(r)); }

 private:
  std::size_t max_bytes_;
  bool counted_ = true;
  std::size_t answers_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace vantaro::imap
