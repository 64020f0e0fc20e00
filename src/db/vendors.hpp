// The trusted vendors (table vendors, synced): a sender known by its web
// domain, with a folder of its own. Every write stamps the row as a local
// edit (sync_status 'pending', updated_at = now, last_modified_device_id =
// the device identity). Texts are stored exactly as given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "db/accounts.hpp"

namespace vantaro::db {

class Database;

struct Vendor {
  std::string id;
  std::string vendor_name;
  std::string vendor_url;
  std::string folder;
};

// The live vendors by name, ASCII case folded (equal names in the store's
// order). Rows that cannot be read are left out; a failure while stepping
// past the first row ends the list. Errors: "DB prepare failed: {}",
// "DB query failed: {}".
Result<std::vector<Vendor>> list_vendors(Database& db);

// True when a row has the id, soft-deleted rows included; a failing count
// gives false.
bool vendor_exists(Database& db, const std::string& id);

// The first live vendor other than `id` whose stored URL (or name) equals
// the given one under the store's TRIM and LOWER; a failing query gives
// none.
std::optional<Vendor> live_vendor_with_url(Database& db, const std::string& url,
                                           const std::string& id);
std::optional<Vendor> live_vendor_with_name(Database& db, const std::string& name,
                                            const std::string& id);

// Inserts a new live vendor, or (`exists`) replaces name, URL and folder of
// the row with the id and makes it live again, keeping created_at and
// last_synced_at. Error: "Vendor save failed: {}".
Result<void> save_vendor(Database& db, const Vendor& vendor, bool exists, const EditStamp& stamp);

// Soft delete of the live vendor with exactly this id. No live vendor with
// the id is not an error. Error: "Vendor delete failed: {}".
Result<void> delete_vendor(Database& db, const std::string& id, const EditStamp& stamp);

// Name and URL of every live vendor in the store's order, for the
// classification report. All or nothing: any failure gives no vendors.
std::vector<Vendor> list_report_vendors(Database& db);

}  // namespace vantaro::db
