#include "mail/attachments.hpp"

#include <string_view>
#include <utility>

#include "helpers/text.hpp"

namespace vantaro::mail {

std::string disposition_name(const helpers::Disposition& disposition) {
  switch (disposition.kind) {
    case helpers::DispositionKind::Inline: return "inline";
    case helpers::DispositionKind::Attachment: return "attachment";
    case helpers::DispositionKind::FormData: return "formdata";
    case helpers::DispositionKind::Extension: break;
  }
  return "extension(\"" + disposition.extension + "\")";
}

std::string child_path(const std::string& parent, std::size_t number) {
  std::string path = parent;
  if (!path.empty()) path.push_back('.');
  path += std::to_string(number);
  return path;
}

namespace {

// A leaf that no listing rule of its disposition takes, yet nothing shows
// either: neither a text or HTML body nor an image the HTML can embed by
// its content id.
bool is_unshown_leaf(const std::string& type, const std::string& content_id) {
  // A multipart without parts (no boundary found) is shown by the body fallback.
  if (type == "text/plain" || type == "text/html" || type.starts_with("multipart/")) return false;
  return !(type.starts_with("image/") && !helpers::is_blank(content_id));
}

// The name a listed part without one is given: an attached message is
// named from its subject (path separators replaced, so the whole subject
// stays the name a download saves), other parts by their type.
std::string default_name(const helpers::MimePart& part, const std::string& type) {
  if (type == "message/rfc822") {
    std::string subject = helpers::trim(
        helpers::without_hidden_characters(part.attached_message_header("Subject").value_or(std::string())));
    for (char& c : subject) {
      if (c == '/' || c == '\\') c = '-';
    }
    return (subject.empty() ? std::string("message") : subject) + ".eml";
  }
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"text/calendar", "invite.ics"},
      {"application/ics", "invite.ics"},
      {"text/rfc822-headers", "headers.txt"},
      {"message/rfc822-headers", "headers.txt"},
      {"message/delivery-status", "delivery-status.txt"},
      {"message/global-delivery-status", "delivery-status.txt"},
      {"message/disposition-notification", "disposition-notification.txt"},
      {"application/pdf", "document.pdf"},
      {"text/vcard", "contact.vcf"},
      {"text/x-vcard", "contact.vcf"},
  };
  for (const auto& [known, name] : kNames) {
    if (type == known) return std::string(name);
  }
  if (type.starts_with("text/")) return "attachment.txt";
  if (type.starts_with("image/")) return "image." + type.substr(6);
  return "attachment";
}

}  // namespace

namespace {

// Whether a leaf is listed, and listed as inline, with its file name and
// content id as read for the listing.
struct Listing {
  bool listed = false;
  bool is_inline = false;
  std::string filename;
  std::string content_id;
};

Listing listing_of(const helpers::MimePart& leaf, const helpers::Disposition& disposition, const std::string& type) {
  Listing l;
  // Characters that would hide or reorder part of the name are dropped.
  l.filename = helpers::without_hidden_characters(
      leaf.disposition_parameter("filename").value_or(leaf.content_type_parameter("name").value_or(std::string())));
  l.content_id = leaf.header("Content-ID").value_or(std::string());
  switch (disposition.kind) {
    case helpers::DispositionKind::Attachment:
      l.listed = true;
      break;
    case helpers::DispositionKind::Inline:
      l.listed = l.is_inline = !helpers::is_blank(l.filename) && helpers::is_blank(l.content_id);
      break;
    default:
      l.listed = !helpers::is_blank(l.filename);
      break;
  }
  if (!l.listed && is_unshown_leaf(type, l.content_id)) l.listed = true;
  return l;
}

}  // namespace

bool listed_as_attachment(const helpers::MimePart& leaf) {
  return listing_of(leaf, leaf.disposition(), helpers::ascii_lower(leaf.mime_type())).listed;
}

void collect_attachments(const helpers::MimePart& part, const std::string& path,
                         std::vector<AttachmentInfo>& out) {
  const std::size_t subparts = part.subpart_count();
  if (subparts == 0) {
    const helpers::Disposition disposition = part.disposition();
    const std::string type = helpers::ascii_lower(part.mime_type());
    Listing l = listing_of(part, disposition, type);
    if (l.listed) {
      if (helpers::is_blank(l.filename)) l.filename = default_name(part, type);
      // Only the size of the body is kept.
      auto size = part.decoded_size();
      out.push_back(AttachmentInfo{path, std::move(l.filename), type,
                                   size ? static_cast<std::int64_t>(*size) : 0, std::move(l.content_id),
                                   disposition_name(disposition), l.is_inline});
    }
    return;
  }
  for (std::size_t i = 0; i < subparts; ++i) {
    collect_attachments(part.subpart(i), child_path(path, i + 1), out);
  }
}

std::optional<helpers::MimePart> find_part_by_index(const helpers::MimePart& part, const std::string& path,
                                                    std::string_view wanted) {
  if (path == wanted) return part;
  // Every path below a part starts with the part's own path and a full
  // stop (the root's children with nothing), so other subtrees are passed by.
  if (!path.empty() && !(wanted.size() > path.size() && wanted.starts_with(path) && wanted[path.size()] == '.')) {
    return std::nullopt;
  }
  const std::size_t subparts = part.subpart_count();
  for (std::size_t i = 0; i < subparts; ++i) {
    if (auto found = find_part_by_index(part.subpart(i), child_path(path, i + 1), wanted)) return found;
  }
  return std::nullopt;
}

}  // namespace vantaro::mail
