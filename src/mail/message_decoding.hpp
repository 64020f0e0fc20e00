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

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/attachments.hpp"
#include "mime/mime.hpp"

namespace vantaro::mail {

// The source split at its first empty line (`helpers::split_header_block`).
struct SourceSplit {
  std::string_view header_block;
  std::string_view body_rest;
};
SourceSplit split_source(std::string_view source);

// The five header values the message view shows, read from the header
// block by `header_field_values` (every To and every Cc field joined in
// order, the last From, Subject and Date) and decoded by
// `decode_field_value`, raw
// 8-bit text read in `legacy_charset` (the charset of the message's first
// text part, `first_text_charset`).
struct HeaderValues {
  std::string from;
  std::string to;
  std::string cc;
  std::string subject;
  std::string date;
};
HeaderValues read_header_values(std::string_view header_block, std::string_view legacy_charset = {});

// The charset parameter of the first text/* leaf of a depth-first walk;
// empty when that leaf names none or there is no text leaf.
std::string first_text_charset(const helpers::MimePart& root);

// The three fields a header list shows, taken from the header text a header
// fetch got, read as the message view reads its header block
// (`header_field_values`): subject and from decoded by `decode_field_value`,
// the date made text by `field_text`. Raw 8-bit text is read in
// `legacy_charset`, as `read_header_values` reads it: the header fetch
// gives the charset of the message's first text part from its body
// structure (`listed_header_charset`). An absent field is empty.
struct ListedFields {
  std::string subject;
  std::string from;
  std::string date;
};
ListedFields extract_listed_fields(std::string_view header_text, std::string_view legacy_charset = {});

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

// An image part with its content id, its body not yet decoded.
struct InlineImage {
  std::string content_id;  // without angle brackets
  std::string mime_type;   // as the parser gives it
  helpers::MimePart part;
};

// Every part of the tree (containers too, each before its subparts) with a
// non-empty content id and an image/ type, in tree order.
std::vector<InlineImage> inline_images(const helpers::MimePart& root);

// The parts of `inline_images` whose bodies decode, with those bodies.
std::vector<InlinePart> collect_inline_parts(const helpers::MimePart& root);

// The most the HTML may grow by embedding its images: references past it
// stay as they are (and show as blocked images), so neither the answer nor
// the cached row outgrows the message by more than this.
inline constexpr std::size_t kEmbeddedImageAllowance = std::size_t{32} << 20;

// True when the text holds "cid:" in any letter case: no reference stands
// without it, and the part tree need not be walked.
bool mentions_cid(std::string_view html);

// Replaces every reference "cid:{id}" (the id percent-decoded) or
// "cid:<{id}>" whose whole id equals the content id of an inline image
// (letter case ignored; the first image of an id in tree order) by a data URL
// of the image, in one pass, while the HTML stays within its allowance.
// The id of a reference ends at a blank, a quote, an angle bracket, a
// parenthesis, a comma, a semicolon, a backslash, "?" or "#". Blank HTML
// comes back unchanged. `allowance` is what the HTML may still grow by.
std::string rewrite_cid_references(std::string html, const helpers::MimePart& root,
                                   std::size_t allowance = kEmbeddedImageAllowance);

// What the answer from a cached row takes from the cached source: its
// attachment list, and the stored HTML with its cid: references to parts
// of the source replaced by data URLs (`rewrite_cid_references`), as the
// fetched path gives them (the allowance less what the stored HTML has grown
// by over the source's HTML part already, so a row stored with its images
// embedded comes back as it was; rows an older prefetch stored hold them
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
// as the text of an HTML message with no text. A source that parses and
// whose text parts are all blank has no text. The readers of the text for a verdict
// (sorting, scoring, the AI checks) normalise it themselves.
DecodedMessage decode_message(std::string_view source);

}  // namespace vantaro::mail
