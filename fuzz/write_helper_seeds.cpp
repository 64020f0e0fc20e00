// Writes the inputs of the helpers' table tests as seed files for the
// helpers' fuzz target: write_helper_seeds <directory>.
#include <iostream>
#include <string>

#include "mail_cases.hpp"
#include "text_cases.hpp"
#include "seed_files.hpp"

// Turns each table case into one file named after the case, with a single field of the case as its
// bytes. All tables share one directory and names get no prefix, so a name used twice keeps only
// the later case.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_helper_seeds <directory>\n";
    return 2;
  }
  namespace c = vantaro::helpers::test;
  const std::string dir = argv[1];
  bool ok = true;
  // A braced list in a range-for needs one common element type, so only tables of the same type
  // can join this list.
  for (const auto& tables : {c::trim_cases(), c::unicode_lower_cases(), c::unicode_upper_cases(),
                             c::ascii_lower_cases(), c::lossy_utf8_cases(),
                             c::hidden_character_cases(), c::windows_1252_cases()})
    for (const auto& t : tables) ok &= vantaro::fuzz::write_seed(dir, t.name, t.input);
  for (const auto& t : c::truncate_cases()) ok &= vantaro::fuzz::write_seed(dir, t.name, t.input);
  for (const auto& t : c::header_cases()) ok &= vantaro::fuzz::write_seed(dir, t.name, t.block);
  for (const auto& tables : {c::decode_header_cases(), c::html_entity_cases(), c::vendor_url_cases()})
    for (const auto& t : tables) ok &= vantaro::fuzz::write_seed(dir, t.name, t.input);
  for (const auto& t : c::sender_cases()) ok &= vantaro::fuzz::write_seed(dir, t.name, t.from);
  // Only the date is stored; the fuzz target derives day counts from the bytes themselves: a
  // leading '2' (50) gives 50 * 3000 = 150000 days.
  for (const auto& t : c::add_days_cases()) ok &= vantaro::fuzz::write_seed(dir, t.name, t.date);
  for (const auto& t : c::rfc3339_cases()) ok &= vantaro::fuzz::write_seed(dir, t.name, t.text);
  // Since &= still calls write_seed after a failure, the remaining seeds are written before 1 is
  // returned.
  return ok ? 0 : 1;
}
