/*
 * Runs the SQL that adds, lists, changes, soft-deletes and reorders rows of the accounts table on
 * a connection the caller has opened. Deleted rows stay in the table, so the statements that read
 * or change rows test deleted_at IS NULL and pass over them. The writes take their time and device
 * from the caller's EditStamp and set sync_status to 'pending' in the same statement as the data.
 * Engine errors go back with a prefix naming the operation, their kind and code kept. Only
 * reordering opens a transaction here, because it alone needs several updates to succeed together.
 */
#include "db/accounts.hpp"

#include <string_view>
#include <utility>
#include <variant>

#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/message_cache_sync.hpp"

namespace vantaro::db {

namespace {

// Position after the highest live one; 0 on an empty list or when the
// query fails.
std::int64_t next_position(Database& db) {
  // MAX over no rows is NULL, which COALESCE turns into -1, so an empty list gives -1 + 1 = 0,
  // while a highest live position of 4 gives 5.
  auto st = db.prepare(
      "SELECT COALESCE(MAX(sort_order), -1) + 1 FROM accounts WHERE deleted_at IS NULL");
  if (!st) return 0;
  auto row = st->step();
  if (!row || !*row) return 0;
  return st->integer(0).value_or(0);
}

// One summary from the columns id, label, host, port, username, use_tls,
// smtp_host, smtp_port, smtp_username, smtp_use_tls, display_name,
// signature; nothing when a value has an unexpected type.
std::optional<AccountSummary> read_summary(const Statement& st) {
  // Columns are fetched by number, so the SELECT in list_accounts must keep exactly this order;
  // moving a column there means renumbering here.
  auto id = st.text(0);
  auto label = st.text(1);
  auto host = st.text(2);
  auto port = st.integer(3);
  auto username = st.text(4);
  auto use_tls = st.integer(5);
  auto smtp_host = st.text(6);
  auto smtp_port = st.integer(7);
  auto smtp_username = st.text(8);
  auto smtp_use_tls = st.integer(9);
  auto display_name = st.text(10);
  auto signature = st.text(11);
  // All twelve results are tested before the first one is dereferenced, so a summary is either
  // complete or not made at all.
  if (!id || !label || !host || !port || !username || !use_tls || !smtp_host || !smtp_port ||
      !smtp_username || !smtp_use_tls || !display_name || !signature) {
    return std::nullopt;
  }
  AccountSummary s;
  s.id = std::move(*id);
  s.fields.label = std::move(*label);
  s.fields.host = std::move(*host);
  // The cast keeps the low 16 bits of the stored integer: 993 stays 993, and 66529 (65536 + 993)
  // also becomes 993.
  s.fields.port = static_cast<std::uint16_t>(*port);
  s.fields.username = std::move(*username);
  s.fields.use_tls = *use_tls != 0;
  s.fields.smtp_host = std::move(*smtp_host);
  s.fields.smtp_port = static_cast<std::uint16_t>(*smtp_port);
  s.fields.smtp_username = std::move(*smtp_username);
  s.fields.smtp_use_tls = *smtp_use_tls != 0;
  s.fields.display_name = std::move(*display_name);
  s.fields.signature = std::move(*signature);
  return s;
}

}  // namespace

Result<std::string> insert_account(Database& db, const AccountFields& f,
                                   const std::string& enc_password,
                                   const std::string& enc_smtp_password, const EditStamp& stamp) {
  std::string id = new_uuid_v4();
  // A failed position query does not stop the insert; the account is then stored at position 0.
  const std::int64_t position = next_position(db);
  auto st = db.prepare(
      "INSERT INTO accounts (id, label, host, port, username, enc_password, use_tls, smtp_host, "
      "smtp_port, smtp_username, enc_smtp_password, smtp_use_tls, display_name, signature, "
      "sort_order, created_at, updated_at, deleted_at, sync_status, last_synced_at, "
      "last_modified_device_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
      "?14, ?15, ?16, ?17, NULL, 'pending', NULL, ?18)");
  if (!st) return Err("Account save failed: ", st.failure());
  // Values bind to ?1 to ?18 in argument order, which must match the column list above. stamp.now
  // is passed twice, for created_at (?16) and updated_at (?17), so a new row starts with both
  // equal.
  st->bind_all(id, f.label, f.host, f.port, f.username, enc_password, f.use_tls ? 1 : 0,
               f.smtp_host, f.smtp_port, f.smtp_username, enc_smtp_password,
               f.smtp_use_tls ? 1 : 0, f.display_name, f.signature, position, stamp.now, stamp.now,
               stamp.device_id);
  auto done = st->run();
  if (!done) return Err("Account save failed: ", done.failure());
  return id;
}

Result<std::vector<AccountSummary>> list_accounts(Database& db) {
  auto st = db.prepare(
      "SELECT id, label, host, port, username, use_tls, smtp_host, smtp_port, smtp_username, "
      "smtp_use_tls, display_name, signature FROM accounts WHERE deleted_at IS NULL "
      "ORDER BY sort_order ASC, created_at ASC");
  if (!st) return Err("DB prepare failed: ", st.failure());
  std::vector<AccountSummary> accounts;
  // `first` is true only for the first step. An error there is returned to the caller, while a
  // later one ends the loop and the rows gathered so far are returned as a success.
  for (bool first = true;; first = false) {
    auto row = st->step();
    if (!row) {
      if (first) return Err("DB query failed: ", row.failure());
      break;
    }
    if (!*row) break;
    if (auto summary = read_summary(*st)) accounts.push_back(std::move(*summary));
  }
  return accounts;
}

Result<void> update_account(Database& db, const std::string& id, const AccountFields& f,
                            const std::optional<std::string>& enc_password,
                            const std::optional<std::string>& enc_smtp_password,
                            const EditStamp& stamp) {
  // Four forms of one statement: a password column is set only when a new
  // protected text was given. Parameters are numbered in the order of the
  // assignments, then the id; column names are fixed texts.
  using Value = std::variant<std::string_view, std::int64_t>;
  // The variant holds string views, not copies, so the strings behind them (the fields, the
  // passwords and the stamp) must outlive the binding below. They do, as they belong to the
  // caller.
  std::vector<std::pair<const char*, Value>> set = {
      {"label", f.label}, {"host", f.host}, {"port", std::int64_t{f.port}}, {"username", f.username}};
  if (enc_password) set.emplace_back("enc_password", *enc_password);
  set.emplace_back("use_tls", std::int64_t{f.use_tls ? 1 : 0});
  set.emplace_back("smtp_host", f.smtp_host);
  set.emplace_back("smtp_port", std::int64_t{f.smtp_port});
  set.emplace_back("smtp_username", f.smtp_username);
  if (enc_smtp_password) set.emplace_back("enc_smtp_password", *enc_smtp_password);
  set.emplace_back("smtp_use_tls", std::int64_t{f.smtp_use_tls ? 1 : 0});
  set.emplace_back("display_name", f.display_name);
  set.emplace_back("signature", f.signature);
  set.emplace_back("updated_at", stamp.now);
  set.emplace_back("last_modified_device_id", stamp.device_id);

  std::string sql = "UPDATE accounts SET ";
  // Entry i takes parameter i + 1, and the id takes the one after the last. Without passwords
  // there are 13 entries, so the id is ?14; with both there are 15 and it is ?16. Each entry can
  // end in a comma because the sync_status assignment always follows.
  for (std::size_t i = 0; i < set.size(); ++i) {
    sql += std::string(set[i].first) + " = ?" + std::to_string(i + 1) + ", ";
  }
  sql += "sync_status = 'pending' WHERE id = ?" + std::to_string(set.size() + 1) +
         " AND deleted_at IS NULL";

  auto st = db.prepare(sql);
  if (!st) return Err("Account update failed: ", st.failure());
  int index = 0;
  for (const auto& [column, value] : set) {
    (void)column;
    // Walks `set` in the same order as the loop that wrote the SQL, which keeps each value with
    // its column. The index is raised before use, since parameters count from 1.
    std::visit([&](const auto& v) { st->bind(++index, v); }, value);
  }
  st->bind(++index, id);
  auto done = st->run();
  if (!done) return Err("Account update failed: ", done.failure());
  return Ok();
}

Result<void> delete_account(Database& db, const std::string& id, const EditStamp& stamp) {
  // ?1 fills both deleted_at and updated_at. Deleting an account again matches no live row, so the
  // time of the first deletion stays.
  auto done = db.run(
      "UPDATE accounts SET deleted_at = ?1, updated_at = ?1, sync_status = 'pending', "
      "last_modified_device_id = ?2 WHERE id = ?3 AND deleted_at IS NULL",
      stamp.now, stamp.device_id, id);
  if (!done) return Err("Account delete failed: ", done.failure());
  // What the header fetch kept of its mailboxes goes with it; a failure
  // only makes a fetch under the same id start anew.
  (void)forget_account_sync_state(db, id);
  return Ok();
}

Result<void> reorder_accounts(Database& db, const std::vector<std::string>& ids,
                              const EditStamp& stamp) {
  // Each id gets its own UPDATE, so the transaction is what keeps a failure halfway from leaving a
  // mix of old and new positions.
  auto tx = Transaction::begin(db);
  if (!tx) return Err("Failed to start transaction: ", tx.failure());
  std::int64_t position = 0;
  for (const auto& id : ids) {
    // Raised before the update and whether or not a row matches: for a, unknown, c the accounts a
    // and c get 1 and 3. An id listed twice keeps its later position.
    ++position;
    auto done = db.run(
        "UPDATE accounts SET sort_order = ?1, updated_at = ?2, sync_status = 'pending', "
        "last_modified_device_id = ?3 WHERE id = ?4 AND deleted_at IS NULL",
        position, stamp.now, stamp.device_id, id);
    // Returning drops the transaction, which rolls it back.
    if (!done) return Err("Failed to reorder account " + id + ": ", done.failure());
  }
  auto committed = tx->commit();
  if (!committed) return Err("Failed to commit reorder: ", committed.failure());
  return Ok();
}

}  // namespace vantaro::db
