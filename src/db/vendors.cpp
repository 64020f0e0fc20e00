/*
 * Keeps the vendors as soft-deleted, synced rows. A save takes two steps: the caller finds out
 * whether the id exists, then passes the answer to save_vendor, which picks UPDATE or INSERT by
 * it. The lookups by URL and name find another live vendor with the same value. Lookups give no
 * result on failure, while listing, saving and deleting return errors.
 */
#include "db/vendors.hpp"

#include <utility>

#include "db/database.hpp"
#include "db/record_rows.hpp"

namespace vantaro::db {

namespace {

// One vendor from the columns id, vendor_name, vendor_url, folder.
std::optional<Vendor> read_vendor(const Statement& st) {
  auto id = st.text(0);
  auto name = st.text(1);
  auto url = st.text(2);
  auto folder = st.text(3);
  // One unreadable column rejects the whole vendor, so no half-filled one is returned.
  if (!id || !name || !url || !folder) return std::nullopt;
  return Vendor{std::move(*id), std::move(*name), std::move(*url), std::move(*folder)};
}

// Runs a lookup whose SQL takes the compared value as ?1 and the id to leave out as ?2. A failing
// query looks the same as no match.
std::optional<Vendor> first_vendor(Database& db, const char* sql, const std::string& value,
                                   const std::string& id) {
  auto st = db.prepare(sql);
  if (!st) return std::nullopt;
  st->bind_all(value, id);
  auto row = st->step();
  if (!row || !*row) return std::nullopt;
  return read_vendor(*st);
}

}  // namespace

Result<std::vector<Vendor>> list_vendors(Database& db) {
  auto st = db.prepare(
      "SELECT id, vendor_name, vendor_url, folder FROM vendors WHERE deleted_at IS NULL "
      "ORDER BY vendor_name COLLATE NOCASE");
  if (!st) return Err("DB prepare failed: ", st.failure());
  return read_rows<Vendor>(*st, read_vendor, "DB query failed: ");
}

// Counts soft-deleted rows too. Such an id must be saved with UPDATE, because its row is still in
// the table.
bool vendor_exists(Database& db, const std::string& id) {
  return count_is_positive(db, "SELECT COUNT(1) FROM vendors WHERE id = ?1", id);
}

// Both sides are trimmed of spaces and lower-cased, and SQLite's own LOWER changes ASCII letters
// only. Leaving out `id` keeps a vendor from matching itself when it is edited.
std::optional<Vendor> live_vendor_with_url(Database& db, const std::string& url,
                                           const std::string& id) {
  return first_vendor(db,
                      "SELECT id, vendor_name, vendor_url, folder FROM vendors "
                      "WHERE LOWER(TRIM(vendor_url)) = LOWER(TRIM(?1)) AND id != ?2 "
                      "AND deleted_at IS NULL LIMIT 1",
                      url, id);
}

// The same comparison on the name: " Blue Mug" matches "blue mug", but "Blue  Mug" with two inner
// spaces does not.
std::optional<Vendor> live_vendor_with_name(Database& db, const std::string& name,
                                            const std::string& id) {
  return first_vendor(db,
                      "SELECT id, vendor_name, vendor_url, folder FROM vendors "
                      "WHERE LOWER(TRIM(vendor_name)) = LOWER(TRIM(?1)) AND id != ?2 "
                      "AND deleted_at IS NULL LIMIT 1",
                      name, id);
}

// `exists` must reflect the table, soft-deleted rows included. The UPDATE clears deleted_at, so
// saving a deleted vendor brings it back, and it leaves created_at and last_synced_at alone. The
// id is ?6 in the UPDATE but ?1 in the INSERT, so the two argument lists are not interchangeable.
Result<void> save_vendor(Database& db, const Vendor& v, bool exists, const EditStamp& stamp) {
  auto done = exists
                  ? db.run(
                        "UPDATE vendors SET vendor_name = ?1, vendor_url = ?2, folder = ?3, "
                        "updated_at = ?4, deleted_at = NULL, sync_status = 'pending', "
                        "last_modified_device_id = ?5 WHERE id = ?6",
                        v.vendor_name, v.vendor_url, v.folder, stamp.now, stamp.device_id, v.id)
                  : db.run(
                        "INSERT INTO vendors (id, vendor_name, vendor_url, folder, created_at, "
                        "updated_at, deleted_at, sync_status, last_synced_at, "
                        "last_modified_device_id) VALUES (?1, ?2, ?3, ?4, ?5, ?5, NULL, 'pending', "
                        "NULL, ?6)",
                        v.id, v.vendor_name, v.vendor_url, v.folder, stamp.now, stamp.device_id);
  if (!done) return Err("Vendor save failed: ", done.failure());
  return Ok();
}

Result<void> delete_vendor(Database& db, const std::string& id, const EditStamp& stamp) {
  auto done = soft_delete_record(db, "vendors", id, stamp);
  if (!done) return Err("Vendor delete failed: ", done.failure());
  return Ok();
}

// Fills only the name and URL; id and folder stay empty, so these vendors must not be passed to
// save_vendor. A failed prepare gives an empty list, the same as having no vendors.
std::vector<Vendor> list_report_vendors(Database& db) {
  auto st = db.prepare("SELECT vendor_name, vendor_url FROM vendors WHERE deleted_at IS NULL");
  if (!st) return {};
  return read_all_rows_or_none<Vendor>(*st, [](const Statement& row) -> std::optional<Vendor> {
    auto name = row.text(0);
    auto url = row.text(1);
    if (!name || !url) return std::nullopt;
    return Vendor{"", std::move(*name), std::move(*url), ""};
  });
}

}  // namespace vantaro::db
