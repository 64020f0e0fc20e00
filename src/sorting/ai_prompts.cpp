/*
 * Writes the prompts that put mail questions to a language model and turns its free-text answers
 * back into values. Each prompt is a fixed wording whose "{}" places are filled by position, and
 * the functions share no state. For a search, the numbered email lines are joined and passed to
 * the search prompt, and the model's answer is then read against the number of lines listed. The
 * wording and the readers depend on each other: the YES, the NONE and the one number per line that
 * the prompts ask for are what the readers look for, so change them together.
 */
#include "sorting/ai_prompts.hpp"

#include <limits>

#include "helpers/text.hpp"

namespace vantaro::sorting {

namespace {

// Fills each "{}" of `pattern` with the next value, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  std::size_t pos = 0;
  while (true) {
    std::size_t at = pattern.find("{}", pos);
    // Whichever runs out first ends the filling: a "{}" without a value stays in the text as it
    // is, and a value without a "{}" is dropped.
    if (at == std::string_view::npos || value == values.end()) break;
    out.append(pattern.substr(pos, at - pos));
    out.append(*value++);
    // The search goes on in the pattern and not in the output, so a "{}" inside a value, such as
    // an email subject, is copied literally and takes no later value.
    pos = at + 2;
  }
  out.append(pattern.substr(pos));
  return out;
}

// The value of a line that is only decimal digits after one optional '+',
// when it fits in 64 bits.
bool line_number(std::string_view line, std::uint64_t& n) {
  // Only one sign is taken off: "+7" gives 7, while "++7" fails at the digit test below.
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  if (line.empty()) return false;
  n = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which would otherwise wrap round. With n at
    // 1844674407370955161 a further digit 5 gives exactly the 64-bit maximum and passes; a 6
    // lowers the limit to 1844674407370955160 and is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    n = n * 10 + digit;
  }
  return true;
}

}  // namespace

std::string rule_check_prompt(std::string_view rule_name, std::string_view ai_prompt,
                              std::string_view from, std::string_view subject,
                              std::string_view preview) {
  // The values must stand in the order of the places in the wording; a swap would still compile,
  // as all five have the same type.
  return fill(
      "You are an email classification assistant. Your job is to determine if an email matches a "
      "specific rule.\n\nRULE: {}\nCUSTOM INSTRUCTIONS: {}\n\nEMAIL TO EVALUATE:\nFrom: {}\n"
      "Subject: {}\nBody Preview: {}\n\nINSTRUCTIONS:\n- Read the rule and custom instructions "
      "carefully\n- Analyze the email content\n- Determine if this email matches the rule based "
      "on semantic meaning, not just keywords\n- Respond with ONLY the word YES or NO (nothing "
      "else)\n\nDoes this email match the rule?",
      {rule_name, ai_prompt, from, subject, preview});
}

bool is_yes_answer(std::string_view answer) {
  // Containment rather than equality, so an answer such as "Yes." or "yes, it matches" counts
  // despite the request for a single word.
  return helpers::unicode_upper(helpers::trim_view(answer)).find("YES") != std::string::npos;
}

std::string improve_text_prompt(std::string_view instruction, std::string_view text) {
  return fill("Task: {}\n\nOriginal text:\n{}\n\nImproved text (output ONLY the improved text, "
              "no explanations):",
              {instruction, text});
}

// The line carries its own line feed, so lines can be joined without a separator. `number` should
// count from 1, because the answer reader refuses 0.
std::string search_email_line(std::size_t number, std::string_view mailbox, std::string_view from,
                              std::string_view subject, std::string_view preview) {
  const std::string n = std::to_string(number);
  return fill("{}. Mailbox: {} | From: {} | Subject: {} | Preview: {}\n",
              {n, mailbox, from, subject, preview});
}

std::string search_prompt(std::string_view query, std::string_view email_lines) {
  // A literal "{}" added to this wording would take the query or the email lines for itself and
  // shift what follows.
  return fill(
      "You are an expert email search assistant specializing in semantic search. Your job is to "
      "understand the INTENT of the query and find matching emails even if they don't use exact "
      "keywords.\n"
      "\n"
      "USER QUERY: \"{}\"\n"
      "\n"
      "SEARCH INTELLIGENCE:\n"
      "\n"
      "1. UNDERSTAND INTENT:\n"
      "- If query mentions 'coupon' or 'deal': Find promotional emails even without those exact "
      "words\n"
      "- If query mentions company name: Match variations (Harbor Lane = harborlane.example = "
      "HarborLane = orders@harborlane.example)\n"
      "- If query has exact word: Also look for that exact word in subject\n"
      "\n"
      "2. COUPON/DEAL INDICATORS (find these even if 'coupon' not mentioned):\n"
      "- Percentages: 20% off, 50% savings, 15% discount\n"
      "- Dollar amounts: $10 off, save $25, $5 reward\n"
      "- Keywords: sale, offer, deal, promo, discount, code, clearance, exclusive, limited time, "
      "flash sale\n"
      "- Phrases: 'just for you', 'member exclusive', 'special offer', 'today only', 'don't miss'\n"
      "- Reward programs: points, rewards, cashback, earn, redeem\n"
      "\n"
      "3. OTHER PATTERNS:\n"
      "- Receipts: order, receipt, purchase, confirmation, invoice, thanks for your order\n"
      "- Shipping: shipped, delivered, tracking, out for delivery, on its way\n"
      "- Bills: bill, payment, statement, due, balance, amount owed\n"
      "\n"
      "4. MATCHING RULES:\n"
      "- Match sender domain flexibly (harborlane.example matches orders@harborlane.example)\n"
      "- Match subject semantically (understand meaning, not just keywords)\n"
      "- If query has specific word like 'Protagonist', match it exactly in subject\n"
      "- Use context clues (retail emails more likely to have coupons)\n"
      "\n"
      "EMAILS TO SEARCH:\n"
      "{}\n"
      "\n"
      "INSTRUCTIONS:\n"
      "- Return ONLY the line numbers of emails that match the query intent\n"
      "- One number per line (e.g. 1, 5, 12)\n"
      "- If no emails match, return \"NONE\"\n"
      "- Do not include explanations, reasoning, or any other text",
      {query, email_lines});
}

// Returns the accepted numbers in the order of the answer, with repeats kept. They are line
// numbers counted from 1, not indexes.
std::vector<std::size_t> search_answer_numbers(std::string_view answer, std::size_t item_count) {
  std::vector<std::size_t> numbers;
  const std::string_view trimmed = helpers::trim_view(answer);
  if (helpers::unicode_upper(trimmed) == "NONE") return numbers;
  std::size_t start = 0;
  // With `<=` an empty answer still makes one pass, over an empty line that yields nothing. The
  // last line sets `end` to the size, so `start` then moves past it and the loop ends.
  while (start <= trimmed.size()) {
    std::size_t end = trimmed.find('\n', start);
    if (end == std::string_view::npos) end = trimmed.size();
    std::string_view line = trimmed.substr(start, end - start);
    if (end < trimmed.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::uint64_t n = 0;
    // A line counts only as a whole: "3" is taken, "3. Invoice" is skipped without ending the
    // loop. With 20 items, 0 and 21 are dropped, and the upper bound also keeps the cast below
    // from losing bits.
    if (line_number(helpers::trim_view(line), n) && n >= 1 && n <= item_count) {
      numbers.push_back(static_cast<std::size_t>(n));
    }
    start = end + 1;
  }
  return numbers;
}

}  // namespace vantaro::sorting
