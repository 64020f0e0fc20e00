#include "db/account_settings.hpp"

#include <optional>
#include <utility>

#include "db/database.hpp"

namespace vantaro::db {

namespace {

// Reads the columns of the current row in order, strictly typed; the first
// column of another type is remembered and every later read gives a blank.
class Columns {
 public:
  explicit Columns(const Statement& st) : st_(st) {}

  std::string text() { return read(st_.text(next_++), std::string()); }
  std::int64_t integer() { return read(st_.integer(next_++), std::int64_t{0}); }
  std::uint16_t port() { return static_cast<std::uint16_t>(integer() & 0xFFFF); }
  bool flag() { return integer() != 0; }

  const std::optional<std::string>& error() const { return error_; }

 private:
  template <class T>
  T read(Result<T> value, T blank) {
    if (error_) return blank;
    if (!value) {
      error_ = value.error();
      return blank;
    }
    return std::move(*value);
  }

  const Statement& st_;
  int next_ = 0;
  std::optional<std::string> error_;
};

// One accounts row by id: opens the store, runs `sql` with ?1 bound to the
// id and hands the row's columns to `read`. The connection is released
// before returning.
template <class T, class Read>
Result<T> read_account(const char* sql, const std::string& account_id, Read read) {
  auto db = open_database();
  if (!db) return Err(db.failure());
  auto st = db->prepare(sql);
  if (!st) return Err("DB prepare failed: ", st.failure());
  st->bind(1, account_id);
  auto found = st->step();
  if (!found) return Err("Account not found: ", found.failure());
  if (!*found) return Err(ErrorKind::configuration, "Account not found: Query returned no rows");
  Columns columns(*st);
  T value = read(columns);
  // A column holding another type fails like a missing row.
  if (columns.error()) return Err(ErrorKind::configuration, "Account not found: " + *columns.error());
  return value;
}

// host, port, username, enc_password, use_tls
ImapAccountSettings imap_columns(Columns& c) {
  ImapAccountSettings s;
  s.host = c.text();
  s.port = c.port();
  s.username = c.text();
  s.enc_password = c.text();
  s.use_tls = c.flag();
  return s;
}

// smtp_host, smtp_port, smtp_username, enc_smtp_password, smtp_use_tls
SmtpAccountSettings smtp_columns(Columns& c) {
  SmtpAccountSettings s;
  s.smtp_host = c.text();
  s.smtp_port = c.port();
  s.smtp_username = c.text();
  s.enc_smtp_password = c.text();
  s.smtp_use_tls = c.flag();
  return s;
}

}  // namespace

Result<ImapAccountSettings> read_imap_settings(const std::string& account_id) {
  return read_account<ImapAccountSettings>(
      "SELECT host, port, username, enc_password, use_tls FROM accounts WHERE id = ?1",
      account_id, imap_columns);
}

Result<SmtpAccountSettings> read_smtp_settings(const std::string& account_id) {
  return read_account<SmtpAccountSettings>(
      "SELECT smtp_host, smtp_port, smtp_username, enc_smtp_password, smtp_use_tls "
      "FROM accounts WHERE id = ?1",
      account_id, smtp_columns);
}

Result<SendAccountSettings> read_send_settings(const std::string& account_id) {
  return read_account<SendAccountSettings>(
      "SELECT host, port, username, enc_password, use_tls, smtp_host, smtp_port, smtp_username, "
      "enc_smtp_password, smtp_use_tls, display_name FROM accounts WHERE id = ?1",
      account_id, [](Columns& c) {
        SendAccountSettings s;
        s.imap = imap_columns(c);
        s.smtp = smtp_columns(c);
        s.display_name = c.text();
        return s;
      });
}

}  // namespace vantaro::db
