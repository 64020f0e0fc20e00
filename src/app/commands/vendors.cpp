/*
 * Lists, saves and deletes vendors, answering with records that carry the vendor data beside the
 * outcome. A save normalizes the input, refuses duplicates, writes the row and only then re-sorts
 * the cached mail, so the sorting runs against the stored vendor.
 */
#include "db/vendors.hpp"

#include "app/commands/commands.hpp"
#include "app/commands/record_results.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/record_rows.hpp"
#include "helpers/text.hpp"
#include "sorting/resort.hpp"

namespace vantaro::commands {

// The vendor commands. Saving a vendor re-sorts at once the cached mail of
// its domain in every account and mailbox; deleting one re-sorts nothing.

namespace {

// Also the row writer for loaded_list, so listed and saved vendors reach the page in the same
// form.
Json vendor_json(const db::Vendor& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["vendor_name"] = v.vendor_name;
  j["vendor_url"] = v.vendor_url;
  j["folder"] = v.folder;
  return j;
}

}  // namespace

VANTARO_COMMAND(vendorsList) {
  (void)args;
  (void)app;
  auto conn = db::open_database();
  if (!conn) return failed_record(conn.error(), "vendors", Json::array());
  return loaded_list(db::list_vendors(*conn), "vendors", "vendors", vendor_json);
}

VANTARO_COMMAND(vendorsUpsert) {
  (void)app;
  // Each failure carries `vendor` as null, so the member is present whatever the outcome.
  auto failed = [](const std::string& message) {
    return failed_record(message, "vendor", nullptr);
  };
  auto conn = db::open_database();
  if (!conn) return failed(conn.error());
  const db::EditStamp stamp = db::local_edit_stamp(*conn);
  const auto& in = args.get<VendorUpsertInput>("vendor");
  // Only the id and folder are trimmed; the name and URL go on as received. An id of two spaces
  // thus becomes empty and gets a new UUID, and a blank folder becomes "Vendors".
  db::Vendor vendor{helpers::trim(in.id), in.vendor_name, in.vendor_url, helpers::trim(in.folder)};
  if (vendor.id.empty()) vendor.id = db::new_uuid_v4();
  if (vendor.folder.empty()) vendor.folder = "Vendors";
  // Must be asked before the save, which needs the answer, and it also picks the final message. An
  // id sent by the page but not found counts as a creation and is kept.
  const bool exists = db::vendor_exists(*conn, vendor.id);
  // Duplicates are judged on the stored texts, the URL first.
  if (auto other = db::live_vendor_with_url(*conn, vendor.vendor_url, vendor.id)) {
    return failed("A vendor with this URL already exists: '" + other->vendor_name +
                  "'. Please use a different URL.");
  }
  if (auto other = db::live_vendor_with_name(*conn, vendor.vendor_name, vendor.id)) {
    return failed("A vendor with this name already exists (URL: '" + other->vendor_url +
                  "'). Please use a different name.");
  }
  auto done = db::save_vendor(*conn, vendor, exists, stamp);
  if (!done) return failed(done.error());
  // Reached only after a successful save. It returns nothing that could change the answer.
  sorting::resort_vendor_messages(*conn, vendor.vendor_url);
  return saved_record(exists ? "Vendor updated" : "Vendor created", "vendor", vendor_json(vendor));
}

// The answer is a bare outcome without a `vendor` member, even when the connection fails.
VANTARO_COMMAND(vendorsDelete) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  return answer_write(db::delete_vendor(*conn, args.text("id"), db::local_edit_stamp(*conn)),
                      "Vendor deleted");
}

}  // namespace vantaro::commands
