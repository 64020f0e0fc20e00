/*
 * Turns a row received from another device into an upsert on the matching sync table. A static
 * spec per table names the columns, how each is read and its default; upsert_sql builds the
 * statement from that spec and bind_column fills its parameters in the same order, so the two must
 * agree on numbering. RemoteRowApplier::apply joins these steps and keeps the prepared statement
 * for the next row of that table, while the free functions at the end build an applier for a
 * single row. An incoming row overwrites the stored one without comparing updated_at.
 */
#include "db/sync_apply.hpp"

#include <string_view>
#include <vector>

#include "helpers/text.hpp"

namespace vantaro::db {

namespace {

// The readers of remote members.
enum class Read { Text, OptText, Integer, StrictFlag, Flag };

// The name serves twice: as the member looked up in the remote row and as the column name spliced
// into the SQL.
struct ApplyColumn {
  const char* name;
  Read read = Read::Text;
  const char* text_default = "";
  std::int64_t int_default = 0;  // also the flags' default (0 or 1)
};

// Ties one sync table to its columns and error texts. The order of columns decides the parameter
// numbers, so SQL building and binding must walk the same list.
struct ApplierSpec {
  std::size_t table;          // index in sync_tables()
  const char* missing_id;
  const char* failure;        // followed by the engine's text
  std::vector<ApplyColumn> columns;  // after id, in the order read
};

ApplyColumn text(const char* name, const char* d = "") { return {name, Read::Text, d, 0}; }
ApplyColumn integer(const char* name, std::int64_t d = 0) { return {name, Read::Integer, "", d}; }
ApplyColumn strict_flag(const char* name, bool d) { return {name, Read::StrictFlag, "", d ? 1 : 0}; }
ApplyColumn flag(const char* name, bool d) { return {name, Read::Flag, "", d ? 1 : 0}; }
ApplyColumn opt_text(const char* name) { return {name, Read::OptText, "", 0}; }

// The sync columns every row ends with.
std::vector<ApplyColumn> with_sync_columns(std::vector<ApplyColumn> columns) {
  // upsert_sql looks for updated_at by name to fill last_synced_at; without it the SQL would
  // contain ?0, which SQLite rejects.
  for (const char* name : {"created_at", "updated_at"}) columns.push_back(text(name));
  columns.push_back(opt_text("deleted_at"));
  columns.push_back(text("last_modified_device_id"));
  return columns;
}

// The entry is picked by position, not by its table field, so the entries must stand in the order
// of the kSync constants, and table must be below kSyncTableCount. The list is built on the first
// call and the returned reference stays valid afterwards.
const ApplierSpec& spec_of(std::size_t table) {
  static const std::array<ApplierSpec, kSyncTableCount> specs = {{
      {kSyncAccounts, "remote account missing id", "apply_remote_account_row failed: ",
       with_sync_columns({text("label"), text("host"), integer("port"), text("username"),
                          strict_flag("use_tls", true), text("smtp_host"),
                          integer("smtp_port", 587), text("smtp_username"),
                          strict_flag("smtp_use_tls", true), integer("sort_order"),
                          text("display_name"), text("signature")})},
      {kSyncContacts, "remote contact missing id", "apply_remote_contact_row failed: ",
       with_sync_columns({text("first_name"), text("last_name"), text("business_name"),
                          text("email"), text("phone"), text("folder")})},
      {kSyncVendors, "remote vendor missing id", "apply_remote_vendor_row failed: ",
       with_sync_columns({text("vendor_name"), text("vendor_url"), text("folder", "Vendors")})},
      {kSyncSortingRules, "remote sorting rule missing id",
       "apply_remote_sorting_rule_row failed: ",
       with_sync_columns({text("name"), text("description"), text("folder"),
                          text("keywords", "[]"), flag("match_from", false),
                          flag("match_subject", false), flag("match_body", false),
                          flag("require_trusted_vendor", false), flag("ai_enabled", false),
                          text("ai_prompt"), integer("priority"), flag("enabled", true),
                          flag("stop_on_match", false), flag("is_system", false),
                          integer("auto_delete_days")})},
      {kSyncSavedThemes, "remote saved theme missing id", "apply_remote_saved_theme_row failed: ",
       with_sync_columns({text("name"), text("theme_json")})},
      {kSyncVirtualFolders, "remote virtual folder missing id",
       "apply_remote_virtual_folder_row failed: ",
       with_sync_columns({text("scope", "account"), text("name"), text("account_id"),
                          integer("sort_order"), text("color"), text("icon"),
                          integer("auto_delete_days")})},
  }};
  return specs[table];
}

// INSERT ... ON CONFLICT(id) DO UPDATE over the applier's columns; ?1 is the
// id, ?2... the columns in order; last_synced_at reuses updated_at's
// parameter. Column names are fixed texts of this file.
std::string upsert_sql(const ApplierSpec& spec) {
  const bool accounts = spec.table == kSyncAccounts;
  std::string names = "id";
  std::string values = "?1";
  std::string updates;
  int updated_at_param = 0;
  for (std::size_t i = 0; i < spec.columns.size(); ++i) {
    const std::string name = spec.columns[i].name;
    // ?1 is taken by the id, so column 0 is ?2. For saved themes, name is ?2, theme_json ?3,
    // created_at ?4 and updated_at ?5, which makes last_synced_at ?5 too.
    const int param = static_cast<int>(i) + 2;
    if (name == "updated_at") updated_at_param = param;
    names += ", " + name;
    values += ", ?" + std::to_string(param);
    updates += name + " = excluded." + name + ", ";
  }
  names += ", sync_status, last_synced_at";
  values += ", 'synced', ?" + std::to_string(updated_at_param);
  // Stored passwords survive only while the server and user they belong to stay the same. If just
  // port changes, enc_password is emptied and enc_smtp_password is kept. A newly inserted account
  // starts with both empty. IS is used because, unlike =, it treats two NULLs as equal.
  if (accounts) {
    names += ", enc_password, enc_smtp_password";
    values += ", '', ''";
    // Every expression reads the row as it was before this update.
    updates +=
        "enc_password = CASE WHEN host IS excluded.host AND port IS excluded.port AND "
        "username IS excluded.username THEN enc_password ELSE '' END, "
        "enc_smtp_password = CASE WHEN smtp_host IS excluded.smtp_host AND smtp_port IS "
        "excluded.smtp_port AND smtp_username IS excluded.smtp_username THEN enc_smtp_password "
        "ELSE '' END, ";
  }
  // Each piece before this ends in a comma and a space, so this one has to come last and carry no
  // trailing comma.
  updates += "sync_status = 'synced', last_synced_at = excluded.last_synced_at";
  return std::string("INSERT INTO ") + sync_tables()[spec.table].table + " (" + names +
         ") VALUES (" + values + ") ON CONFLICT(id) DO UPDATE SET " + updates;
}

const ArgValue* member(const ArgValue& row, const char* name) { return row.last_member(name); }

// Returns false for an absent member or one that is not a string, null included, and then leaves
// out untouched. An empty string counts as present.
bool read_text(const ArgValue& row, const char* name, std::string* out) {
  const ArgValue* v = member(row, name);
  if (v == nullptr || v->kind != ArgValue::Kind::String) return false;
  *out = v->text;
  return true;
}

// A missing or wrongly typed member does not fail the row: its default is bound. As the update
// sets every listed column, such a member replaces the stored value instead of preserving it.
void bind_column(Statement& st, int param, const ApplyColumn& column, const ArgValue& row) {
  const ArgValue* v = member(row, column.name);
  switch (column.read) {
    case Read::Text: {
      std::string value;
      if (read_text(row, column.name, &value)) {
        st.bind(param, value);
      } else {
        st.bind(param, column.text_default);
      }
      return;
    }
    case Read::OptText: {
      std::string value;
      if (read_text(row, column.name, &value)) {
        st.bind(param, value);
      } else {
        // NULL here means that a row arriving without deleted_at clears the deletion mark of the
        // stored row.
        st.bind(param, nullptr);
      }
      return;
    }
    case Read::Integer: {
      std::int64_t value = column.int_default;
      if (v != nullptr) (void)v->as_i64(&value);
      st.bind(param, value);
      return;
    }
    case Read::StrictFlag: {
      bool value = column.int_default != 0;
      // Only a real boolean counts. A use_tls of 0 or "false" leaves the default, true, whereas
      // Read::Flag would take either as false.
      if (v != nullptr && v->kind == ArgValue::Kind::Boolean) value = v->boolean;
      st.bind(param, value ? 1 : 0);
      return;
    }
    case Read::Flag:
      st.bind(param, json_flag(v, column.int_default != 0) ? 1 : 0);
      return;
  }
}

}  // namespace

// Lenient reading: any nonzero integer is true, and words are trimmed and lowercased first, so "
// Yes " is true. The string "2" matches no known word and gives d, although the number 2 gives
// true.
bool json_flag(const ArgValue* v, bool d) {
  if (v == nullptr) return d;
  switch (v->kind) {
    case ArgValue::Kind::Boolean: return v->boolean;
    case ArgValue::Kind::Integer:
    case ArgValue::Kind::Unsigned: {
      std::int64_t number = 0;
      if (!v->as_i64(&number)) return d;
      return number != 0;
    }
    case ArgValue::Kind::String: {
      const std::string word = helpers::unicode_lower(helpers::trim(v->text));
      if (word == "1" || word == "true" || word == "yes") return true;
      if (word == "0" || word == "false" || word == "no") return false;
      return d;
    }
    default: return d;
  }
}

// The id is checked before anything else, so a system folder without one is still an error. No
// transaction is opened here; grouping rows into one is left to the caller.
Result<void> RemoteRowApplier::apply(std::size_t table, const ArgValue& row) {
  const ApplierSpec& spec = spec_of(table);
  std::string id;
  if (!read_text(row, "id", &id)) return Err(spec.missing_id);
  // System folders are skipped and reported as success, with nothing written. A missing or
  // non-string scope does not match and is stored as "account".
  if (table == kSyncVirtualFolders) {
    std::string scope;
    if (read_text(row, "scope", &scope) && scope == "system") return Ok();
  }
  auto& st = statements_[table];
  // Prepared on first use of the table. A failed prepare leaves the slot empty, so the next row
  // tries again.
  if (!st) {
    auto prepared = db_.prepare(upsert_sql(spec));
    if (!prepared) return Err(spec.failure, prepared.failure());
    st = std::move(*prepared);
  }
  // SQLite refuses to bind to a statement that is still running. Reset keeps old bindings, but the
  // id and each column are bound again below, so no value of the previous row carries over.
  st->reset();
  st->bind(1, id);
  for (std::size_t i = 0; i < spec.columns.size(); ++i) {
    bind_column(*st, static_cast<int>(i) + 2, spec.columns[i], row);
  }
  auto done = st->run();
  // Leaves no statement active between rows.
  st->reset();
  // The result is examined only after the reset, so a failed row also leaves the statement reset.
  if (!done) return Err(spec.failure, done.failure());
  return Ok();
}

namespace {
// The applier lives for this one call, so the SQL is prepared anew each time; for many rows, one
// shared RemoteRowApplier avoids that.
Result<void> apply_one(Database& db, std::size_t table, const ArgValue& row) {
  RemoteRowApplier applier(db);
  return applier.apply(table, row);
}
}  // namespace

Result<void> apply_remote_account_row(Database& db, const ArgValue& row) {
  return apply_one(db, kSyncAccounts, row);
}
Result<void> apply_remote_sorting_rule_row(Database& db, const ArgValue& row) {
  return apply_one(db, kSyncSortingRules, row);
}
Result<void> apply_remote_saved_theme_row(Database& db, const ArgValue& row) {
  return apply_one(db, kSyncSavedThemes, row);
}
Result<void> apply_remote_contact_row(Database& db, const ArgValue& row) {
  return apply_one(db, kSyncContacts, row);
}
Result<void> apply_remote_vendor_row(Database& db, const ArgValue& row) {
  return apply_one(db, kSyncVendors, row);
}
Result<void> apply_remote_virtual_folder_row(Database& db, const ArgValue& row) {
  return apply_one(db, kSyncVirtualFolders, row);
}

}  // namespace vantaro::db
