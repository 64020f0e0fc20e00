// Decoding a fetched message for display: header values, the body parts
// shown as text and HTML, inline images embedded into the HTML, and the
// attachment list. The message fetch and the prefetch both use
// `decode_message`, so a message is stored alike whichever path read it.
//
// A source is the bytes the server sent. It is parsed from those bytes, so
// 8-bit bodies and binary parts come out intact; only what is shown as text
// (header values, the body-rest fallback) is read as UTF-8 with every
// invalid sequence replaced by U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/attachments.hpp"
#include "helpers/mime.hpp"

namespace vantaro::mail {

// The source split at its first CR LF CR LF: the header block before it
// (the whole source when there is none, as with bare LF line ends) and the
// body rest after it (empty when there is none). Plain slices.
struct SourceSplit {
  std::string_view header_block;
  std::string_view body_rest;
};
SourceSplit split_source(std::string_view source);

// The five header values the message view shows, read by `header_value`
// from the header block.
struct HeaderValues {
  std::string from;
  std::string to;
  std::string cc;
  std::string subject;
  std::string date;
};
HeaderValues read_header_values(std::string_view header_block);

// The three fields a header list shows, taken from the header text a header
// fetch got: fields that begin with "subject:", "from:" or "date:" (ASCII
// case ignored), unfolded (the lines after the first that start with a
// blank joined on, line breaks dropped) and trimmed; the last of a field
// wins, and subject and from are decoded by `decode_field_value`. An absent
// field is empty.
struct ListedFields {
  std::string subject;
  std::string from;
  std::string date;
};
ListedFields extract_listed_fields(std::string_view header_text);

// A text part's decoded text as it was written: every line end (CR LF, or
// a lone CR) a line feed and the blank lines at its end dropped; blanks,
// tabs and entity-like text stay as they are.
std::string text_as_written(std::string_view text);

// The text and the HTML a message shows, each absent when it has none.
// Only text/plain and text/html leaves (type compared lower-cased) show
// anything, and only when their decoded text is not blank. A multipart
// that shows one of its parts (alternative, related, signed, encrypted,
// report) shows the first text and the first HTML its parts give, in
// order, so the first non-blank leaf of each type wins. Any other
// multipart (mixed, or a subtype of its own) shows every part in order:
// the first that shows anything is the body, and the text and HTML
// leaves after it that are not listed as attachments follow it. Their
// texts are joined by a blank line; when any of them has HTML, the HTML
// holds each one's HTML in order, or its text as an escaped, pre-wrapped
// block. Texts are given as written (`text_as_written`), HTML untrimmed.
struct BodyParts {
  std::optional<std::string> html;
  std::optional<std::string> text;
};
BodyParts pick_body_parts(const helpers::MimePart& root);

// An image part that HTML can refer to by its content id.
struct InlinePart {
  std::string content_id;  // without angle brackets
  std::string mime_type;   // as the parser gives it
  std::string bytes;       // the decoded body
};

// Every part of the tree (containers too, each before its subparts) with a
// non-empty content id, a decodable body and an image/ type.
std::vector<InlinePart> collect_inline_parts(const helpers::MimePart& root);

// Replaces "cid:{id}" and then "cid:<{id}>" (letter case ignored, the id
// matched literally, no boundary after it) by a data URL of the image, for
// each inline part in tree order. Blank HTML comes back unchanged.
std::string rewrite_cid_references(std::string html, const helpers::MimePart& root);

// What the answer from a cached row takes from the cached source: its
// attachment list, and the stored HTML with its cid: references to parts
// of the source replaced by data URLs (`rewrite_cid_references`), as the
// fetched path gives them (rows an older prefetch stored hold them
// unresolved).
// A blank or unparsable source gives no attachments and the HTML unchanged.
struct CachedSourceParts {
  std::vector<AttachmentInfo> attachments;
  std::string html;
};
CachedSourceParts parts_from_cached_source(std::string_view source, std::string html);

// The decoded message: what the view shows and the cache stores.
struct DecodedMessage {
  HeaderValues headers;
  std::string text_body;  // after the placeholder and the fallback
  std::string html_body;  // with inline images embedded; "" without HTML
  bool has_html = false;
  std::vector<AttachmentInfo> attachments;
};

inline constexpr std::string_view kHtmlPlaceholder = "[HTML message]";

// The decoding steps: header values from the header block; the MIME parse
// (on failure the text body is the body rest, unchanged); the attachments;
// the HTML with its images embedded; the text as written; "[HTML message]"
// as the text of an HTML message with no text; the body rest as the text
// when neither body has any. The readers of the text for a verdict
// (sorting, scoring, the AI checks) normalise it themselves.
DecodedMessage decode_message(std::string_view source);

}  // namespace vantaro::mail
