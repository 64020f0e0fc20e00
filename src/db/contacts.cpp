/*
 * Lists, saves and soft-deletes address book rows on a connection the caller supplies, turning
 * statement failures into prefixed errors. A save does not look for the row itself: the caller
 * passes `exists`, and contact_exists gives the fitting answer because it counts soft-deleted rows
 * too, which a save then revives.
 */
#include "db/contacts.hpp"

#include <optional>
#include <utility>

#include "db/database.hpp"
#include "db/record_rows.hpp"

namespace vantaro::db {

namespace {

// One contact from the columns id, first_name, last_name, business_name,
// email, phone, folder.
std::optional<Contact> read_contact(const Statement& st) {
  Contact c;
  // Fields are filled by position from column 0, so this order must match the SELECT list in
  // list_contacts; a swap would put texts in the wrong fields.
  if (!read_texts(st, 0,
                  {&c.id, &c.first_name, &c.last_name, &c.business_name, &c.email, &c.phone,
                   &c.folder})) {
    return std::nullopt;
  }
  return c;
}

}  // namespace

Result<std::vector<Contact>> list_contacts(Database& db) {
  // The CASE yields 0 for a business name and 1 for an empty or NULL one, so "acme" comes before
  // "Zeta", and a contact with only the last name "Adams" follows both.
  auto st = db.prepare(
      "SELECT id, first_name, last_name, business_name, email, phone, folder FROM contacts "
      "WHERE deleted_at IS NULL ORDER BY CASE WHEN business_name <> '' THEN 0 ELSE 1 END, "
      "business_name COLLATE NOCASE, last_name COLLATE NOCASE, first_name COLLATE NOCASE, "
      "email COLLATE NOCASE");
  if (!st) return Err("DB prepare failed: ", st.failure());
  return read_rows<Contact>(*st, read_contact, "DB query failed: ");
}

bool contact_exists(Database& db, const std::string& id) {
  return count_is_positive(db, "SELECT COUNT(1) FROM contacts WHERE id = ?1", id);
}

Result<void> save_contact(Database& db, const Contact& c, bool exists, const EditStamp& stamp) {
  // The id is ?9 in the UPDATE but ?1 in the INSERT, so the argument orders differ. The INSERT
  // uses ?8 twice, giving a new row equal created_at and updated_at.
  auto done = exists
                  ? db.run(
                        "UPDATE contacts SET first_name = ?1, last_name = ?2, business_name = ?3, "
                        "email = ?4, phone = ?5, folder = ?6, updated_at = ?7, deleted_at = NULL, "
                        "sync_status = 'pending', last_modified_device_id = ?8 WHERE id = ?9",
                        c.first_name, c.last_name, c.business_name, c.email, c.phone, c.folder,
                        stamp.now, stamp.device_id, c.id)
                  : db.run(
                        "INSERT INTO contacts (id, first_name, last_name, business_name, email, "
                        "phone, folder, created_at, updated_at, deleted_at, sync_status, "
                        "last_synced_at, last_modified_device_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                        "?7, ?8, ?8, NULL, 'pending', NULL, ?9)",
                        c.id, c.first_name, c.last_name, c.business_name, c.email, c.phone,
                        c.folder, stamp.now, stamp.device_id);
  if (!done) return Err("Contact save failed: ", done.failure());
  return Ok();
}

Result<void> delete_contact(Database& db, const std::string& id, const EditStamp& stamp) {
  auto done = soft_delete_record(db, "contacts", id, stamp);
  if (!done) return Err("Contact delete failed: ", done.failure());
  return Ok();
}

}  // namespace vantaro::db
