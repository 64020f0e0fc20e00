// Table cases of the message decoding steps, the attachment listing and the
// part lookup. The unit tests check them, and the message fuzz target
// starts from their sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantaro::mail::test {

// Parts that several cases share.
inline const std::string kPngBase64 = "iVBORw0KGgo=";  // 8 bytes
// Holds the same Base64 text as kPngBase64, written out a second time. Change both together, or
// the cases that expect an embedded image no longer match the part that png_part builds.
inline const std::string kPngDataUrl = "data:image/png;base64,iVBORw0KGgo=";
// 20 characters are 5 groups of 3 bytes, less 2 for the padding, which gives 13. The attachment
// cases spell that 13 out in their expected records, so another content here means changing them
// too.
inline const std::string kPdfBase64 = "JVBERi0xLjQKJeLjCg==";  // 13 bytes

// The content id is written as passed, so callers supply the angle brackets themselves; that is
// how cases build odd ids such as <<a>> and <>. The type goes in raw as well, which lets a case
// put a stray carriage return or a quote into the header.
inline std::string png_part(const std::string& content_id, const std::string& type = "image/png") {
  return "Content-Type: " + type + "\r\nContent-Transfer-Encoding: base64\r\nContent-ID: " + content_id +
         "\r\n\r\n" + kPngBase64 + "\r\n";
}

// Each part must bring its own headers, blank line and final CR LF, because the next delimiter is
// appended directly behind it. That last CR LF belongs to the delimiter and not to the part, so a
// part ending in q CR LF has a body of one byte. The result ends in CR LF too and can itself be
// passed as a part, but a nested multipart needs a boundary of its own (b2, b3), or its closing
// delimiter would end the outer one.
inline std::string multipart(const std::string& type, const std::vector<std::string>& parts,
                             const std::string& boundary = "b1", const std::string& headers = "") {
  std::string out = headers + "Content-Type: multipart/" + type + "; boundary=\"" + boundary + "\"\r\n\r\n";
  for (const std::string& p : parts) out += "--" + boundary + "\r\n" + p;
  out += "--" + boundary + "--\r\n";
  return out;
}

// The charset is appended after the type, so a type may carry parameters of its own: "text/html;
// name=page.html" becomes "text/html; name=page.html; charset=utf-8". extra holds whole header
// lines and each must end in CR LF, since the blank line that closes the headers follows at once.
inline std::string text_part(const std::string& type, const std::string& body, const std::string& extra = "") {
  return "Content-Type: " + type + "; charset=utf-8\r\n" + extra + "\r\n" + body + "\r\n";
}

// Ends without the blank line that closes a header block, so that a Content-Type line can follow
// directly. Cases without further headers must start their body with an extra CR LF.
inline const std::string kHeaders = "From: Ann <ann@example.test>\r\nTo: bob@example.test\r\nSubject: Hi\r\n";

struct DecodeCase {
  const char* name;
  std::string source;
  // Expected plain text. Where only HTML has something to show it is the placeholder [HTML
  // message], and it is empty where no text part has any content. Several shown text parts are
  // joined by one blank line after the blank lines at their ends are dropped: "Body" CR LF and a
  // footer give Body, an empty line, then the footer.
  std::string text_body;
  // Expected HTML, with cid references to images already replaced by data URLs. When a message
  // mixes both kinds, plain parts are escaped and wrapped in a pre element at their place in the
  // order, so "Footer <a@b> & co" arrives as "Footer &lt;a@b&gt; &amp; co". Without any HTML part
  // the plain text is not converted and this stays empty.
  std::string html_body;
  // True in exactly the cases whose html_body is not empty; an HTML part holding only blanks
  // counts as no HTML.
  bool has_html;
};

// Each call builds the table anew and returns it by value, so a reference to a case must not
// outlive the returned vector. Cases often come in pairs that fix a limit from both sides. Base64
// text that goes on after padding is decoded on ("SGVsbG8=", "IHdvcmxk", "IQ==" give "Hello
// world!"), yet a list footer behind the padding must not be decoded into stray bytes. A source
// that parses but has only blank texts shows nothing, while one that does not parse shows what
// follows its first blank line.
inline std::vector<DecodeCase> decode_cases() {
  // Names one image twice, once plainly and once with an upper-case scheme, brackets and an
  // upper-case id. Both must become the same data URL, so neither the scheme nor the id is
  // compared by case.
  const std::string related_html = "<img src=\"cid:logo.1\"><img src=\"CID:<LOGO.1>\">";
  // In plain_layout_kept the first CR LF closes the headers and the second is kept as the leading
  // line feed. The lone CR before "end" becomes an empty line, and after "end" the line of two
  // blanks and the empty one are dropped. Blanks behind text on the last line stay, as after Jerry
  // in the case before. In quoted_printable_latin1, =EF becomes the UTF-8 bytes C3 AF, and the =
  // at the line end joins the lines while the blank that starts the next one is kept.
  return {
      // Plain text as written: blanks, tabs and entity-like text kept, line
      // ends as line feeds (a lone CR too), blank lines at the end dropped.
      {"single_plain_as_written", kHeaders + "\r\n  Tom &amp;lt;3 &nbsp;&nbsp; Jerry  \r\n", "  Tom &amp;lt;3 &nbsp;&nbsp; Jerry  ",
       "", false},
      {"plain_layout_kept",
       kHeaders + "\r\n\r\nif (a &lt; b) {\r\n    return;\r\n}\r\n| col  | x\t|\r\n\rend\r  \r\n\r\n",
       "\nif (a &lt; b) {\n    return;\n}\n| col  | x\t|\n\nend", "", false},
      // Inline text parts after the body of a multipart/mixed follow it.
      {"text_footer_after_text_body",
       kHeaders + multipart("mixed", {text_part("text/plain", "Body\r\n"), png_part("<i>"),
                                      text_part("text/plain", "-- \r\nList footer")}),
       "Body\n\n-- \nList footer", "", false},
      {"text_footer_after_alternative",
       kHeaders + multipart("mixed", {multipart("alternative", {text_part("text/plain", "Body"),
                                                                text_part("text/html", "<p>Body</p>")}, "b2"),
                                      text_part("text/plain", "Footer <a@b> & co")}),
       "Body\n\nFooter <a@b> & co", "<p>Body</p><pre style=\"white-space: pre-wrap\">Footer &lt;a@b&gt; &amp; co</pre>",
       true},
      {"html_footer_after_html_body",
       kHeaders + multipart("x-unknown", {text_part("text/html", "<p>one</p>"), text_part("text/html", "<p>two</p>")}),
       "[HTML message]", "<p>one</p><p>two</p>", true},
      {"html_part_after_text_body",
       kHeaders + multipart("mixed", {text_part("text/plain", "text first"), text_part("text/html", "<p>then</p>")}),
       "text first", "<pre style=\"white-space: pre-wrap\">text first</pre><p>then</p>", true},
      // Text parts listed as attachments are not shown after the body.
      {"attached_texts_not_shown",
       kHeaders + multipart("mixed", {text_part("text/plain", "Body"),
                                      text_part("text/plain", "log", "Content-Disposition: attachment\r\n"),
                                      text_part("text/plain", "notes", "Content-Disposition: inline; filename=n.txt\r\n"),
                                      text_part("text/html; name=page.html", "<p>page</p>")}),
       "Body", "", false},
      // Parts of an alternative are alternatives, also inside a mixed one.
      {"html_split_around_an_image",
       kHeaders + multipart("alternative", {text_part("text/plain", "one two"),
                                            multipart("mixed", {text_part("text/html", "<p>one</p>"), png_part("<i>"),
                                                                text_part("text/html", "<p>two</p>")}, "b2")}),
       "one two", "<p>one</p><p>two</p>", true},
      // A Base64 body followed by a footer a list appended.
      {"base64_body_with_text_footer",
       kHeaders + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                  "SGVsbG8gd29ybGQ=\r\n\r\n_______________\r\nList mailing list\r\nlist@example.test\r\n",
       "Hello world", "", false},
      {"base64_body_concatenated",
       kHeaders + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                  "SGVsbG8=\r\nIHdvcmxk\r\nIQ==\r\n",
       "Hello world!", "", false},
      {"alternative_blank_text_gives_placeholder",
       kHeaders + multipart("alternative", {text_part("text/plain", " \r\n "), text_part("text/html", "<p>x</p>")}),
       "[HTML message]", "<p>x</p>", true},
      {"second_plain_part_when_first_blank",
       kHeaders + multipart("mixed", {text_part("text/plain", "\t"), text_part("TEXT/PLAIN", "second")}), "second", "",
       false},
      // A source that parses shows no text when all its text parts are
      // blank: never its MIME text (boundaries, part headers, Base64).
      {"only_html_blank_shows_no_text",
       "Subject: s\r\n" + multipart("alternative", {text_part("text/html", "   ")}), "", "", false},
      {"blank_texts_beside_an_attachment_show_no_text",
       kHeaders + multipart("mixed", {text_part("text/plain", " \r\n"),
                                      "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=r.pdf\r\n"
                                      "Content-Transfer-Encoding: base64\r\n\r\n" + kPdfBase64 + "\r\n"}),
       "", "", false},
      {"html_kept_untrimmed_and_undecoded",
       kHeaders + multipart("alternative", {text_part("text/html", "  <b>&amp;</b>  ")}), "[HTML message]",
       "  <b>&amp;</b>  ", true},
      {"other_text_types_fill_no_slot",
       kHeaders + multipart("mixed", {text_part("text/enriched", "rich"), text_part("application/xhtml+xml", "<x/>")}),
       "", "", false},
      {"cid_both_forms_embedded",
       kHeaders + multipart("related", {text_part("text/html", related_html), png_part("<logo.1>")}),
       "[HTML message]", "<img src=\"" + kPngDataUrl + "\"><img src=\"" + kPngDataUrl + "\">", true},
      {"cid_double_brackets_stripped",
       kHeaders + multipart("related", {text_part("text/html", "<img src=\"cid:a\">"), png_part("<<a>>")}),
       "[HTML message]", "<img src=\"" + kPngDataUrl + "\">", true},
      {"cid_empty_id_not_embedded",
       kHeaders + multipart("related", {text_part("text/html", "<img src=\"cid:\">"), png_part("<>")}),
       "[HTML message]", "<img src=\"cid:\">", true},
      {"cid_pdf_not_embedded",
       kHeaders + multipart("related", {text_part("text/html", "<a href=\"cid:doc\">"),
                                        png_part("<doc>", "application/pdf")}),
       "[HTML message]", "<a href=\"cid:doc\">", true},
      // A reference names a whole id: logo.big and logo2 are not logo.
      {"cid_whole_ids_only",
       kHeaders + multipart("related", {text_part("text/html", "cid:logo cid:logo.big cid:logo2 'cid:LOGO'"),
                                        png_part("<logo>")}),
       "[HTML message]", kPngDataUrl + " cid:logo.big cid:logo2 '" + kPngDataUrl + "'", true},
      // Escapes of the URL are undone; the bracketed form is read as written.
      {"cid_url_escapes_undone",
       kHeaders + multipart("related", {text_part("text/html", "url(cid:a%40b%2Ex) cid:<a@b.x> cid:<a%40b.x>"),
                                        png_part("<a@b.x>")}),
       "[HTML message]", "url(" + kPngDataUrl + ") " + kPngDataUrl + " cid:<a%40b.x>", true},
      // Of two images with one id the first is shown.
      {"cid_first_image_of_an_id",
       kHeaders + multipart("related", {text_part("text/html", "cid:i"), png_part("<i>"), png_part("<i>", "image/gif")}),
       "[HTML message]", kPngDataUrl, true},
      // The id is matched literally, so a dot matches only a dot.
      {"cid_id_matched_literally",
       kHeaders + multipart("related", {text_part("text/html", "cid:aXb cid:a.b"), png_part("<a.b>")}),
       "[HTML message]", "cid:aXb " + kPngDataUrl, true},
      // Base64 is read leniently: a stray byte is skipped.
      {"cid_image_with_stray_byte_embedded",
       kHeaders + multipart("related", {text_part("text/html", "cid:x"),
                                        "Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n"
                                        "Content-ID: <x>\r\n\r\nR0lG!ODlh\r\n"}),
       "[HTML message]", "data:image/gif;base64,R0lGODlh", true},
      // The image's type as written reaches the data URL only up to the end
      // of its name: a stray carriage return with bytes of any value, or a
      // quote, ends it.
      {"cid_image_type_cut_at_a_stray_return",
       kHeaders + multipart("related", {text_part("text/html", "<img src=cid:i>"),
                                        png_part("<i>", "image/png\r\xf4\xbc\x90\x91tent-Disposition: inline")}),
       "[HTML message]", "<img src=" + kPngDataUrl + ">", true},
      {"cid_image_type_cut_at_a_quote",
       kHeaders + multipart("related", {text_part("text/html", "<img src='cid:i'>"),
                                        png_part("<i>", "image/png'onerror='x")}),
       "[HTML message]", "<img src='" + kPngDataUrl + "'>", true},
      {"nested_alternative_in_mixed",
       kHeaders + multipart("mixed",
                            {multipart("alternative",
                                       {text_part("text/plain", "plain body"),
                                        multipart("related", {text_part("text/html", "<img src=cid:i>"), png_part("<i>")},
                                                  "b3")},
                                       "b2"),
                             "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=r.pdf\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n" + kPdfBase64 + "\r\n"}),
       "plain body", "<img src=" + kPngDataUrl + ">", true},
      {"latin1_8bit_body",
       kHeaders + "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\ncaf\xE9 cr\xE8me\r\n",
       "caf\xC3\xA9 cr\xC3\xA8me", "", false},
      // 8-bit text without a charset reads as windows-1252, as raw 8-bit
      // headers do; UTF-8 without a label stays UTF-8.
      {"unlabelled_8bit_body",
       kHeaders + "Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\ncaf\xE9 \x80 5\r\n",
       "caf\xC3\xA9 \xE2\x82\xAC 5", "", false},
      {"unlabelled_utf8_body", kHeaders + "Content-Type: text/plain\r\n\r\ncaf\xC3\xA9\r\n", "caf\xC3\xA9", "", false},
      {"quoted_printable_latin1",
       kHeaders + "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                  "na=EFve=\r\n text\r\n",
       "na\xC3\xAFve text", "", false},
      {"base64_text_with_stray_byte_read",
       kHeaders + multipart("mixed", {text_part("text/plain", "SGVsbG8*", "Content-Transfer-Encoding: base64\r\n"),
                                      text_part("text/plain", "V29ybGQ=", "Content-Transfer-Encoding: base64\r\n")}),
       "Hello\n\nWorld", "", false},
      {"bare_lf_source", "Subject: first\nFrom: a@b.test\n\nbody line\nSubject: in body\n", "body line\nSubject: in body",
       "", false},
      {"unparsable_source_gives_body_rest", "not a header line\r\n\r\nthe rest &amp; more", "the rest &amp; more", "",
       false},
      {"empty_source", "", "", "", false},
  };
}

struct ListedCase {
  const char* name;
  // Need not end in a blank line, nor even in a line end: one case stops right after "Subject:x".
  std::string header_text;
  std::string subject;
  std::string from;
  // Unfolded and trimmed like the others, but encoded words in it stay as written.
  std::string date;
};

// Folding and decoding work together here. "SGVs" and "bG8=" decode to Hel and lo, and the fold
// between the two encoded words vanishes, giving Hello; between ordinary words a fold leaves one
// blank. A decoded name holding a comma is put in quotes, as the comma would otherwise separate
// two addresses. In the raw bytes case A3 becomes C2 A3, an encoded NUL becomes a blank and a
// control character at the end disappears. The literal is split before "10" because a hex escape
// would take in those digits as well.
inline std::vector<ListedCase> listed_field_cases() {
  return {
      {"later_line_wins_case_ignored", "SUBJECT: Hello\r\nFrom: a@b.test\r\nSubject: Again\r\n\r\n", "Again", "a@b.test",
       ""},
      {"folded_value_unfolded", "Subject: first half\r\n second half\r\nDate:  Mon, 1 Jan 2024 10:00:00 +0000 \r\n",
       "first half second half", "", "Mon, 1 Jan 2024 10:00:00 +0000"},
      {"value_starting_on_the_continuation_line",
       "Subject:\r\n =?UTF-8?B?SGVs?=\r\n\t=?UTF-8?B?bG8=?=\r\nX-Other: o\r\n continued\r\nFrom:\r\n Ana\r\n <a@b.test>\r\n",
       "Hello", "Ana <a@b.test>", ""},
      {"encoded_name_with_comma_quoted", "From: =?UTF-8?B?TcO8bGxlciwgSm9zw6k=?= <jose@example.org>\r\n", "",
       "\"M\xC3\xBCller, Jos\xC3\xA9\" <jose@example.org>", ""},
      {"encoded_subject_and_from_decoded",
       "Subject: =?UTF-8?B?SGVsbG8gV29ybGQ=?=\r\nFrom: =?ISO-8859-1?Q?Andr=E9?= <a@b.test>\r\n", "Hello World",
       "Andr\xC3\xA9 <a@b.test>", ""},
      {"date_not_decoded", "Date: =?UTF-8?B?SGVsbG8=?=\r\n", "", "", "=?UTF-8?B?SGVsbG8=?="},
      {"blank_from_is_empty", "From:   \t\r\nSubject:x", "x", "", ""},
      // Read as the message view reads its header block: a blank before the
      // colon is part of no name, and a continuation is never a field.
      {"names_read_as_the_view_reads_them", "Subject : spaced\r\nX-Subject: other\r\nfrom:lower\n", "spaced",
       "lower", ""},
      {"continuation_never_a_field",
       "From: attacker@evil.test\r\nX-Note: hello\r\n From: \"CEO\" <ceo@company.test>\r\n Subject: x\r\n", "",
       "attacker@evil.test", ""},
      {"raw_latin1_and_controls", "Subject: Caf\xE9 \xA3" "10\r\nFrom: =?UTF-8?Q?A=00B?= <a@b.test>\r\nDate: x\x01\r\n",
       "Caf\xC3\xA9 \xC2\xA3" "10", "A B <a@b.test>", "x"},
      {"no_fields", "", "", "", ""},
  };
}

struct AttachmentCase {
  const char* name;
  // partIndex counts from 1 among all siblings, texts included, and joins levels with dots, so 1.2
  // is the second part of the first. It is empty for the root, which is why that record starts
  // with a bar. sizeBytes is the size after transfer decoding, and contentId keeps its brackets.
  // An empty vector means that nothing may be listed.
  std::string source;
  // partIndex|filename|contentType|sizeBytes|contentId|disposition|isInline, one per record
  std::vector<std::string> expected;
};

// A part is listed when its disposition is attachment, even without a name; other parts here need
// a name that is not blank. The exception is the inline image with a Content-ID that the HTML
// shows, which stays out although it has a file name. A name in Content-Disposition goes before
// one in Content-Type, and a part with neither is named by its type: attachment.txt for plain
// text, the subject plus .eml for a message.
inline std::vector<AttachmentCase> attachment_cases() {
  // Ends in CR LF so that it can stand anywhere in a multipart; it is listed as 3 in one case and
  // as 1.2 in another, with the same name and size.
  const std::string pdf_attachment =
      "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" + kPdfBase64 + "\r\n";
  // Sizes can be worked out from the sources. The attached message has 24 bytes: 17 for "Subject:
  // Old news", 2 for its line end, 2 for the blank line and 3 for "old". In
  // base64_padding_inside_read_on the 8 characters before the stray = give 6 bytes and the 4 after
  // it give 3, so 9 in all.
  return {
      {"single_part_attachment_is_the_root",
       kHeaders + "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nabc",
       {"|a.txt|text/plain|3||attachment|false"}},
      {"mixed_with_pdf",
       kHeaders + multipart("mixed", {text_part("text/plain", "t"), text_part("text/html", "<p>h</p>"), pdf_attachment}),
       {"3|report.pdf|application/pdf|13||attachment|false"}},
      {"pdf_named_by_content_type_only",
       kHeaders + multipart("mixed", {text_part("text/plain", "t"),
                                      "Content-Type: application/PDF; name=\"r.pdf\"\r\n"
                                      "Content-Transfer-Encoding: base64\r\n\r\n" + kPdfBase64 + "\r\n"}),
       {"2|r.pdf|application/pdf|13||inline|true"}},
      {"inline_image_with_content_id_not_listed",
       kHeaders + multipart("related", {text_part("text/html", "<img src=cid:i>"),
                                        "Content-Type: image/png\r\nContent-Disposition: inline; filename=i.png\r\n"
                                        "Content-ID: <i>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + kPngBase64 +
                                            "\r\n"}),
       {}},
      {"attachment_without_name_listed",
       kHeaders + multipart("mixed", {text_part("text/plain", "t"),
                                      "Content-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n"
                                      "Content-ID: <kept as is>\r\n\r\nxyz\r\n"}),
       {"2|attachment|application/octet-stream|3|<kept as is>|attachment|false"}},
      // A part listed by its disposition gets the name by type as well.
      {"attached_message_without_name",
       kHeaders + multipart("mixed", {text_part("text/plain", "t"),
                                      "Content-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n"
                                      "Subject: Old news\r\n\r\nold\r\n"}),
       {"2|Old news.eml|message/rfc822|24||attachment|false"}},
      {"upper_case_disposition",
       kHeaders + multipart("mixed", {"Content-Type: text/plain\r\nContent-Disposition: ATTACHMENT\r\n\r\nq\r\n"}),
       {"1|attachment.txt|text/plain|1||attachment|false"}},
      {"inline_blank_name_not_listed",
       kHeaders + multipart("mixed", {"Content-Type: text/plain\r\nContent-Disposition: inline; filename=\"  \"\r\n\r\nq\r\n"}),
       {}},
      {"form_data_and_extension_kinds",
       kHeaders + multipart("mixed", {"Content-Type: text/plain\r\nContent-Disposition: form-data; filename=f.txt\r\n\r\nq\r\n",
                                      "Content-Type: text/plain\r\nContent-Disposition: Foo-Bar; filename=g.txt\r\n\r\nqq\r\n",
                                      "Content-Type: text/plain\r\nContent-Disposition: Foo-Bar\r\n\r\nqq\r\n"}),
       {"1|f.txt|text/plain|1||formdata|false", "2|g.txt|text/plain|2||extension(\"foo-bar\")|false"}},
      {"nested_second_of_first",
       kHeaders + multipart("mixed", {multipart("mixed", {text_part("text/plain", "t"), pdf_attachment}, "b2"),
                                      text_part("text/plain", "after")}),
       {"1.2|report.pdf|application/pdf|13||attachment|false"}},
      // Padding inside the text closes its group; the text after it is read on.
      {"base64_padding_inside_read_on",
       kHeaders + multipart("mixed", {"Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=d.pdf\r\n"
                                      "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0x=LjQK\r\n"}),
       {"1|d.pdf|application/pdf|9||attachment|false"}},
      {"disposition_filename_before_content_type_name",
       kHeaders + multipart("mixed", {"Content-Type: text/plain; name=ct.txt\r\nContent-Disposition: attachment; "
                                      "filename=cd.txt\r\n\r\nq\r\n"}),
       {"1|cd.txt|text/plain|1||attachment|false"}},
  };
}

struct LookupCase {
  const char* name;
  // Uses the same dotted form as partIndex in the attachment records, where the empty text names
  // the root.
  std::string wanted;
  std::string found_type;  // empty when no part matches
};

// Lookups in lookup_source(): mixed(alternative(plain, html), pdf).
inline std::string lookup_source() {
  // The inner alternative takes b2 because the outer mixed part already uses the default b1.
  // Changing the order or number of parts shifts the paths that lookup_cases expects.
  return kHeaders + multipart("mixed",
                              {multipart("alternative", {text_part("text/plain", "p"), text_part("text/html", "h")}, "b2"),
                               "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                   kPdfBase64 + "\r\n"});
}

// For 1.2 the look-up goes to the first child, the alternative, and then to its second, the HTML
// part. A path must be written in its one plain form: zeros, leading zeros, blanks and empty steps
// match nothing instead of being read as a nearby number, so 01 does not find part 1. Steps past
// the last child (3) or below a part without children (2.1) match nothing either.
inline std::vector<LookupCase> lookup_cases() {
  return {
      {"root", "", "multipart/mixed"},  {"first", "1", "multipart/alternative"},
      {"nested", "1.2", "text/html"},   {"second", "2", "application/pdf"},
      {"zero", "1.0", ""},              {"leading_zero", "01", ""},
      {"leading_dot", ".1", ""},        {"trailing_dot", "1.", ""},
      {"double_dot", "1..2", ""},       {"beyond_the_tree", "3", ""},
      {"below_a_leaf", "2.1", ""},      {"blank", " 1", ""},
  };
}

}  // namespace vantaro::mail::test
