// The prompts the program puts to the AI model and the reading of the
// answers that are more than a text: every text given is inserted
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro::sorting {

// The question of the AI rule check for one rule and one message.
std::string rule_check_prompt(std::string_view rule_name, std::string_view ai_prompt,
                              std::string_view from, std::string_view subject,
                              std::string_view preview);

// True when the trimmed, upper-cased answer holds "YES" anywhere.
bool is_yes_answer(std::string_view answer);

// The rewrite request of aiImproveText.
std::string improve_text_prompt(std::string_view instruction, std::string_view text);

// One line of the e-mail list of aiSearchEmails (line break included),
// numbered from 1.
std::string search_email_line(std::size_t number, std::string_view mailbox, std::string_view from,
                              std::string_view subject, std::string_view preview);

// The whole search prompt around the query and the joined e-mail lines.
std::string search_prompt(std::string_view query, std::string_view email_lines);

// The 1-based item numbers the answer names, in the order of its lines
// (repeats kept): "NONE" in any case names none; otherwise each line that
// is, once trimmed, a decimal number (one leading '+' allowed) that fits in
// 64 bits and lies in 1..item_count.
std::vector<std::size_t> search_answer_numbers(std::string_view answer, std::size_t item_count);

}  // namespace vantaro::sorting
