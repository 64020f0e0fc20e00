#include "db/account_settings.hpp"

#include "db/database.hpp"

namespace vantaro::db {

namespace {

// Five columns of one accounts row: text, integer, text, text, integer.
struct Row {
  std::string a;
  std::int64_t b = 0;
  std::string c;
  std::string d;
  std::int64_t e = 0;
};

Result<Row> read_row(const char* sql, const std::string& account_id) {
  auto db = open_database();
  if (!db) return Err(db.error());
  auto st = db->prepare(sql);
  if (!st) return Err("DB prepare failed: " + st.error());
  st->bind(1, account_id);
  auto found = st->step();
  if (!found) return Err("Account not found: " + found.error());
  if (!*found) return Err("Account not found: Query returned no rows");
  // A column holding another type fails like a missing row.
  auto a = st->text(0);
  if (!a) return Err("Account not found: " + a.error());
  auto b = st->integer(1);
  if (!b) return Err("Account not found: " + b.error());
  auto c = st->text(2);
  if (!c) return Err("Account not found: " + c.error());
  auto d = st->text(3);
  if (!d) return Err("Account not found: " + d.error());
  auto e = st->integer(4);
  if (!e) return Err("Account not found: " + e.error());
  return Row{std::move(*a), *b, std::move(*c), std::move(*d), *e};
}

}  // namespace

Result<ImapAccountSettings> read_imap_settings(const std::string& account_id) {
  auto row = read_row("SELECT host, port, username, enc_password, use_tls FROM accounts WHERE id = ?1",
                      account_id);
  if (!row) return Err(row.error());
  return ImapAccountSettings{std::move(row->a), static_cast<std::uint16_t>(row->b & 0xFFFF),
                             std::move(row->c), std::move(row->d), row->e != 0};
}

Result<SmtpAccountSettings> read_smtp_settings(const std::string& account_id) {
  auto row = read_row(
      "SELECT smtp_host, smtp_port, smtp_username, enc_smtp_password, smtp_use_tls "
      "FROM accounts WHERE id = ?1",
      account_id);
  if (!row) return Err(row.error());
  return SmtpAccountSettings{std::move(row->a), static_cast<std::uint16_t>(row->b & 0xFFFF),
                             std::move(row->c), std::move(row->d), row->e != 0};
}

}  // namespace vantaro::db
