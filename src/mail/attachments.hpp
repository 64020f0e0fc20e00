// The attachments of a parsed message and the addresses of its parts.
//
// A part's index path names its place in the part tree: the root is "",
// its subparts "1", "2", ..., theirs "1.1", "1.2", ... (numbers from 1, no
// zero, no leading or trailing full stop). The listing and the lookup build
// the paths the same way, so a path taken from a listing finds the same
// part of the same source again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mime.hpp"

namespace vantaro::mail {

// One listed attachment.
struct AttachmentInfo {
  std::string part_index;
  std::string filename;      // disposition filename, else Content-Type name, else a default or "";
                             // hidden characters removed (helpers::without_hidden_characters)
  std::string content_type;  // lower-cased, without parameters
  std::int64_t size_bytes = 0;  // decoded length; 0 when the body cannot be decoded
  std::string content_id;    // the first Content-ID as parsed, or ""
  std::string disposition;   // "inline", "attachment", "formdata" or extension("…")
  bool is_inline = false;
};

// The text form of a disposition kind: "inline", "attachment", "formdata",
// or extension("value") with the lower-cased value.
std::string disposition_name(const helpers::Disposition& disposition);

// Appends the attachments of `part` (whose path is `path`) and of its whole
// subtree, in depth-first order. Only leaves are listed: one whose
// disposition is attachment; an inline one with a non-blank file name and
// a blank content id (isInline true); any other kind with a non-blank file
// name; and, so that every part can be reached, any other leaf that is
// neither text/plain, text/html, multipart/* nor an image with a content id (an
// attached message, a calendar invite, an inline PDF with a content id,
// returned headers, ...). A listed part without a file name is given one
// by its type (an attached message its subject and ".eml").
void collect_attachments(const helpers::MimePart& part, const std::string& path,
                         std::vector<AttachmentInfo>& out);

// Whether `collect_attachments` lists the leaf `leaf`.
bool listed_as_attachment(const helpers::MimePart& leaf);

// The first part of the subtree of `part` (whose path is `path`) whose path
// equals `wanted` byte for byte.
std::optional<helpers::MimePart> find_part_by_index(const helpers::MimePart& part, const std::string& path,
                                                    std::string_view wanted);

// The path of subpart `number` (counted from 1) of the part at `parent`.
std::string child_path(const std::string& parent, std::size_t number);

}  // namespace vantaro::mail
