#include "security/scorer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>

#include "mime/mail_text.hpp"
#include "helpers/regex.hpp"
#include "helpers/text.hpp"
#include "security/registrable_domain.hpp"
#include "security/text_scan.hpp"

namespace vantaro::security {

namespace {

// Filter rule names, searched in the whole text (content and raw source).
constexpr std::string_view kBlocklistNames[] = {"rcvd_in_bl_spamcop_net", "rcvd_in_mspike_bl",
                                                "rcvd_in_mspike_l5", "uribl_dbl_spam",
                                                "uribl_dbl_abuse_spam"};
constexpr std::string_view kTrustNames[] = {"dkimwl_wl_high", "user_in_def_dkim_wl",
                                            "user_in_def_spf_wl", "autolearn=ham"};
constexpr std::string_view kSpfPassNames[] = {"spf_pass", "spf_helo_pass"};
constexpr std::string_view kSpfWeakNames[] = {"spf_fail", "spf_softfail", "spf_none",
                                              "spf_helo_none"};
constexpr std::string_view kDkimPassNames[] = {"dkim=pass", "dkim_valid", "dkim_valid_au",
                                               "dkim_valid_ef"};
constexpr std::string_view kWeakIdentityNames[] = {"from_fmbla_newdom", "no_fm_name_ip_hostn",
                                                   "fromspace"};
constexpr std::string_view kSpamContentNames[] = {"lots_of_money", "html_mime_no_html_tag",
                                                  "mpart_alt_diff"};
constexpr std::string_view kPhishingNames[] = {"uri_phish", "tvd_ph_sec", "uri_wp_hacked",
                                               "uribl_dbl_phish", "phishtank"};

// Wording, searched in the content text.
constexpr std::string_view kSensitiveTopics[] = {
    "account",        "identity",     "password", "payment",      "billing", "security",
    "login",          "log in",       "sign in",  "verification", "verify",  "authenticate",
    "authentication", "multi-factor", "mfa",      "transaction",  "bank",    "zelle"};
constexpr std::string_view kActionWords[] = {
    "verify", "complete", "confirm", "update", "review",  "log in",
    "login",  "sign in",  "reset",   "unlock", "protect", "view this transaction"};
constexpr std::string_view kConsequencePhrases[] = {
    "urgent",           "immediate",           "within 24 hours",        "within 12 hours",
    "will be suspended", "may be suspended",   "temporary restrictions", "restricted",
    "locked",           "avoid interruption",  "service interruption",   "unauthorized access",
    "fraudulent activity", "potential damage", "unverified"};
constexpr std::string_view kScamPhrases[] = {
    "lottery",          "inheritance", "beneficiary", "wire transfer",
    "claim your funds", "prize",       "payout",      "investment opportunity"};

// Registrable domains of bulk and transactional mail delivery services; a
// link into one of them (or a subdomain) counts as the sender's own.
constexpr std::string_view kBulkMailDomains[] = {
    "sendgrid.net", "mailchimp.com",  "list-manage.com",     "mandrillapp.com",
    "mailgun.org",  "amazonses.com",  "sparkpostmail.com",   "postmarkapp.com",
    "mailjet.com",  "sendinblue.com", "constantcontact.com", "createsend.com"};

enum Reason : std::size_t {
  kSpamAbove, kSpamClose, kSpamModerate, kBlocklisted, kWeakAuth, kWeakIdentity, kSpamContent,
  kPhishing, kDisplayName, kSensitiveUnrelated, kSensitiveConsequence, kAllUnrelated, kScam
};

// Every list, searched together; the first eight in the whole text, the
// last four in the content text.
struct Lists {
  NameLists names;
  NameLists::Mask blocklist = names.add(kBlocklistNames);
  NameLists::Mask trust = names.add(kTrustNames);
  NameLists::Mask spf_pass = names.add(kSpfPassNames);
  NameLists::Mask spf_weak = names.add(kSpfWeakNames);
  NameLists::Mask dkim_pass = names.add(kDkimPassNames);
  NameLists::Mask weak_identity = names.add(kWeakIdentityNames);
  NameLists::Mask spam_content = names.add(kSpamContentNames);
  NameLists::Mask phishing = names.add(kPhishingNames);
  NameLists::Mask whole_text =
      blocklist | trust | spf_pass | spf_weak | dkim_pass | weak_identity | spam_content | phishing;
  NameLists::Mask topic = names.add(kSensitiveTopics);
  NameLists::Mask action = names.add(kActionWords);
  NameLists::Mask consequence = names.add(kConsequencePhrases);
  NameLists::Mask scam = names.add(kScamPhrases);
  NameLists::Mask all = whole_text | topic | action | consequence | scam;
};

const Lists& lists() {
  static const Lists built;
  return built;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// ---- The spam-score run, as the pattern would find it -------------------

constexpr std::size_t kNone = std::string_view::npos;

// The start of `literal` (lower-case ASCII) matched caselessly so that it
// ends just before `end`, or kNone. Letter case is ignored as caseless UTF
// matching ignores it: an "s" also matches U+017F LATIN SMALL LETTER LONG S
// (C5 BF), whose case folds to it; no other character folds to a letter of
// the two literals used here.
std::size_t caseless_start(std::string_view text, std::size_t end, std::string_view literal) {
  std::size_t pos = end;
  for (std::size_t k = literal.size(); k-- > 0;) {
    const char c = literal[k];
    if (pos >= 1 && helpers::ascii_lower_char(text[pos - 1]) == c) {
      pos -= 1;
    } else if (c == 's' && pos >= 2 && text.substr(pos - 2, 2) == "\xC5\xBF") {
      pos -= 2;
    } else {
      return kNone;
    }
  }
  return pos;
}

// The first caseless match of `literal` that starts at or after `from`;
// its end in `*end`. The literal ends in ":" or "=", which only matches
// itself and appears nowhere else in it, so matches are found from there.
std::size_t find_caseless(std::string_view text, std::size_t from, std::string_view literal,
                          std::size_t* end) {
  for (std::size_t at = from + literal.size() - 1; at < text.size();) {
    const void* hit = std::memchr(text.data() + at, literal.back(), text.size() - at);
    if (hit == nullptr) return kNone;
    const std::size_t last = static_cast<const char*>(hit) - text.data();
    const std::size_t start = caseless_start(text, last + 1, literal);
    if (start != kNone && start >= from) {
      *end = last + 1;
      return start;
    }
    at = last + 1;
  }
  return kNone;
}

bool is_score_char(char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// The first "score=" at or after `from` that a score character follows;
// the position of that character in `*run`.
std::size_t find_score(std::string_view text, std::size_t from, std::size_t* run) {
  while (true) {
    std::size_t end = 0;
    const std::size_t at = find_caseless(text, from, "score=", &end);
    if (at == kNone) return kNone;
    if (end < text.size() && is_score_char(text[end])) {
      *run = end;
      return at;
    }
    from = at + 1;
  }
}

// The first byte in [from, to) that does not begin a well-formed UTF-8
// character; kNone when the span is well-formed.
std::size_t first_ill_formed(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t pos = from;
  while (pos < to) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t len = helpers::decode_utf8_at(text, pos);
    if (len == 0) return pos;
    pos += len;
  }
  return kNone;
}

// Reads a run of minus signs, digits and points as a decimal number: an
// optional leading minus, digits with at most one point, at least one
// digit. A value too large for a double is infinite, one too small zero.
std::optional<double> read_decimal(std::string_view run) {
  const bool negative = !run.empty() && run[0] == '-';
  const std::string_view body = negative ? run.substr(1) : run;
  if (body.find('-') != std::string_view::npos) return std::nullopt;
  const std::size_t point = body.find('.');
  if (point != std::string_view::npos && body.find('.', point + 1) != std::string_view::npos)
    return std::nullopt;
  if (body.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;

  double value = 0;
  const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
  if (error == std::errc::result_out_of_range) {
    const std::string_view whole = body.substr(0, point);
    const bool huge = whole.find_first_not_of('0') != std::string_view::npos;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
  }
  if (error != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

// ---- Patterns ------------------------------------------------------------

// Compiled once, shared by every call and thread.
struct Patterns {
  // The value of a From line, the domain of a Return-Path line.
  helpers::Regex from_line{"(?im)^from:\\s*(.+)$"};
  helpers::Regex return_path{"(?im)^return-path:\\s*<?[^@<>\\s]+@([^<>\\s]+)>?"};
  // A display name in double quotes, or the unquoted one before "<...>".
  helpers::Regex quoted_name{"\"([^\"]+)\""};
  helpers::Regex angle{"(?i)^([^<]+)<[^>]+>"};
  // An organisation's domain named in a display name.
  helpers::Regex domain{"(?i)\\b[a-z0-9-]+\\.(com|net|org|ca|co|io|ai|app|edu|gov)\\b"};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

std::optional<std::string_view> first_group(const helpers::Regex& pattern, std::string_view text) {
  auto match = pattern.find(text);
  if (!match) return std::nullopt;
  return match->group(1);
}

// ---- Sender, display name and links -------------------------------------

std::string sender_domain(std::string_view from, std::optional<std::string_view> from_line,
                          std::string_view raw) {
  std::string domain = sender_domain_of(from);
  if (domain.empty() && from_line) domain = sender_domain_of(*from_line);
  if (domain.empty()) {
    if (auto host = first_group(patterns().return_path, raw)) domain = registrable_domain(*host);
  }
  return domain;
}

std::string display_name(std::string_view from_header) {
  if (auto quoted = first_group(patterns().quoted_name, from_header)) {
    return helpers::unicode_lower(helpers::trim_view(*quoted));
  }
  if (auto name = first_group(patterns().angle, helpers::trim_view(from_header))) {
    std::string_view bare = helpers::trim_view(*name);
    while (!bare.empty() && bare.front() == '"') bare.remove_prefix(1);
    while (!bare.empty() && bare.back() == '"') bare.remove_suffix(1);
    return helpers::unicode_lower(bare);
  }
  return {};
}

std::string display_domain(std::string_view name) {
  auto match = patterns().domain.find(name);
  return match ? registrable_domain(match->group(0)) : std::string();
}

void trim_trailing(std::string_view& link, char c) {
  while (!link.empty() && link.back() == c) link.remove_suffix(1);
}

bool is_bulk_mail_domain(std::string_view domain) {
  for (std::string_view bulk : kBulkMailDomains) {
    if (domain == bulk ||
        (ends_with(domain, bulk) && domain[domain.size() - bulk.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

struct LinkCounts {
  std::size_t related = 0;
  std::size_t unrelated = 0;
};

// Counts the content's links as related to the sender or not. The signals
// only ask whether there is an unrelated link and whether there is a
// related one, so counting stops once both answers are known.
LinkCounts count_links(std::initializer_list<std::string_view> content, std::string_view sender) {
  LinkCounts counts;
  bool known = false;
  auto weigh = [&](std::string_view link) {
    trim_trailing(link, '=');
    trim_trailing(link, '.');
    trim_trailing(link, ',');
    const std::string domain = registrable_domain(link);
    if (domain.empty()) return true;
    if (!sender.empty() && (domain == sender || is_bulk_mail_domain(domain))) {
      ++counts.related;
    } else {
      ++counts.unrelated;
    }
    known = counts.unrelated > 0 && (counts.related > 0 || sender.empty());
    return !known;
  };
  for (std::string_view piece : content) {
    if (!known) for_each_link(piece, weigh);
  }
  return counts;
}

struct Tally {
  std::int64_t points = 0;
  std::vector<std::string> reasons;
  void add(Reason reason, std::int64_t p) {
    points += p;
    reasons.emplace_back(kSecurityReasons[reason]);
  }
};

}  // namespace

bool has_blocklist_hit(std::string_view text) {
  NameLists::Mask found = 0;
  lists().names.scan(text, lists().blocklist, found);
  return found != 0;
}

std::optional<std::string_view> spam_score_run(std::string_view text) {
  // Leftmost match first: the earliest "x-spam-status:" from which the
  // lazy dot reaches a "score=" with a score character after it. The dot
  // matches anything but ill-formed UTF-8, so a header whose way to the
  // score is cut by such bytes gives way to the next header after them.
  // The first such "score=" after a header is also the first after any
  // later header that lies before it, so it is looked for once.
  std::size_t from = 0;
  std::size_t score = kNone;
  std::size_t run = 0;
  while (true) {
    std::size_t after = 0;
    if (find_caseless(text, from, "x-spam-status:", &after) == kNone) return std::nullopt;
    if (score == kNone || score < after) {
      score = find_score(text, after, &run);
      if (score == kNone) return std::nullopt;
    }
    const std::size_t bad = first_ill_formed(text, after, score);
    if (bad == kNone) {
      std::size_t end = run;
      while (end < text.size() && is_score_char(text[end])) ++end;
      return text.substr(run, end - run);
    }
    from = bad + 1;
  }
}

std::optional<double> parse_spam_score(std::string_view text) {
  auto run = spam_score_run(text);
  if (!run) return std::nullopt;
  return read_decimal(*run);
}

SecurityAssessment assess_message_security(std::string_view from, std::string_view subject,
                                           std::string_view html, std::string_view text,
                                           std::string_view raw) {
  // The content text is the subject, the plain text (normalised, as every
  // verdict reads it) and the HTML joined by line feeds, the whole text the
  // content and the raw source joined by one; both are searched
  // lower-cased. No name holds a line feed, so the four parts are searched
  // apart, each lowered a piece at a time.
  const std::string normalised = helpers::decode_html_entities(text);
  const std::initializer_list<std::string_view> content = {subject, normalised, html};
  const Lists& l = lists();
  NameLists::Mask found = 0;
  for (std::string_view part : content) l.names.scan_lowered(part, l.all, found);
  l.names.scan_lowered(raw, l.whole_text, found);
  auto has = [&](NameLists::Mask list) { return (found & list) != 0; };

  // The three header patterns read the header block only: a body line
  // ("From:", "Return-Path:", "X-Spam-Status:" in a body of bare line
  // feeds, or a forwarded text) is never taken for a header.
  const std::string_view headers = helpers::split_header_block(raw).header_block;
  const std::optional<std::string_view> from_line = first_group(patterns().from_line, headers);
  const std::string sender = sender_domain(from, from_line, headers);
  const std::string_view from_header =
      !helpers::is_blank(from) ? from : from_line.value_or(std::string_view());
  const std::string display = display_domain(display_name(from_header));

  const std::optional<double> spam_score = parse_spam_score(headers);
  const bool blocklist = has(l.blocklist);
  const bool spf_pass = has(l.spf_pass);
  const bool dkim_pass = has(l.dkim_pass);
  const bool trusted =
      (has(l.trust) || (spam_score && *spam_score <= -5.0)) && spf_pass && dkim_pass;

  Tally a;
  if (spam_score) {
    if (*spam_score >= 5.0) {
      a.add(kSpamAbove, 45);
    } else if (*spam_score >= 4.0) {
      a.add(kSpamClose, 25);
    } else if (*spam_score >= 2.5) {
      a.add(kSpamModerate, 10);
    }
  }
  if (blocklist) a.add(kBlocklisted, 40);
  if (!spf_pass && has(l.spf_weak)) a.add(kWeakAuth, 20);
  if (has(l.weak_identity)) a.add(kWeakIdentity, 15);
  if (has(l.spam_content)) a.add(kSpamContent, 10);

  const bool phishing = has(l.phishing);
  const bool sensitive = has(l.topic) && has(l.action);
  const bool consequence = has(l.consequence);

  Tally b;
  if (phishing) b.add(kPhishing, 80);
  if (!display.empty() && !sender.empty() && display != sender) b.add(kDisplayName, 35);
  // Links count only for a sensitive request.
  const LinkCounts links = sensitive ? count_links(content, sender) : LinkCounts{};
  if (sensitive && links.unrelated >= 1 && !sender.empty()) b.add(kSensitiveUnrelated, 30);
  if (sensitive && links.unrelated >= 1 && consequence) b.add(kSensitiveConsequence, 25);
  if (sensitive && links.related == 0 && links.unrelated >= 1 && !sender.empty())
    b.add(kAllUnrelated, 20);
  if (has(l.scam)) b.add(kScam, 20);

  std::int64_t total = a.points + b.points;
  std::vector<std::string> reasons = std::move(a.reasons);
  reasons.insert(reasons.end(), b.reasons.begin(), b.reasons.end());
  if (trusted && !blocklist && !phishing) {
    reasons.clear();
    total = 0;
  } else if (spf_pass && dkim_pass && !phishing) {
    total -= 10;
  }

  SecurityAssessment verdict;
  if (total >= 75 || phishing) {
    verdict.level = kLevelDanger;
  } else if (blocklist || total >= 40) {
    verdict.level = kLevelSuspicious;
  } else {
    verdict.level = kLevelSafe;
  }
  verdict.score = std::clamp<std::int64_t>(total, 0, 100);
  std::stable_sort(reasons.begin(), reasons.end());
  reasons.erase(std::unique(reasons.begin(), reasons.end()), reasons.end());
  if (verdict.level != kLevelSafe) verdict.reasons = std::move(reasons);
  return verdict;
}

}  // namespace vantaro::security
