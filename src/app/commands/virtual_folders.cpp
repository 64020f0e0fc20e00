/*
 * Lists, creates, renames and deletes virtual folders. The changing commands share one pattern:
 * open the database, check the request, then write with an edit stamp of this device, so a refused
 * request has written nothing. Renaming can also schedule deletions for the mail in the folder.
 */
#include "db/virtual_folders.hpp"

#include "app/commands/commands.hpp"
#include "app/commands/record_results.hpp"
#include "db/database.hpp"
#include "db/message_cache.hpp"
#include "db/record_rows.hpp"
#include "helpers/text.hpp"

namespace vantaro::commands {

// The virtual-folder commands. The list rejects the request on any failure
// (never a partial list); the others answer ok false with their texts. None
// marks the cache for re-classification.

namespace {

Json folder_json(const db::VirtualFolder& f) {
  Json j = Json::object();
  j["id"] = f.id;
  j["name"] = f.name;
  j["scope"] = f.scope;
  j["accountId"] = f.account_id;
  j["sortOrder"] = f.sort_order;
  j["color"] = f.color;
  j["icon"] = f.icon;
  j["autoDeleteDays"] = f.auto_delete_days;
  j["createdAt"] = f.created_at;
  j["updatedAt"] = f.updated_at;
  // An unset deletion time is written as null, so the key is present for each folder.
  j["deletedAt"] = f.deleted_at ? Json(*f.deleted_at) : Json(nullptr);
  return j;
}

// Resolves the request with an ok-false record instead of rejecting it, so the page gets the text
// as an ordinary answer.
CommandOutput refuse(std::string message) {
  return CommandOutput::of(command_result(false, std::move(message)));
}

}  // namespace

VANTARO_COMMAND(virtualFolderList) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::fail(conn.error());
  // A missing accountId and a blank one both reach the query as an empty string.
  auto folders =
      db::list_virtual_folders(*conn, helpers::trim(args.opt_text("accountId").value_or("")));
  if (!folders) return CommandOutput::fail(folders.error());
  Json list = Json::array();
  for (const auto& f : *folders) list.push_back(folder_json(f));
  return CommandOutput::of(std::move(list));
}

// The checks run on normalized values and in a fixed order: name, scope, account, then duplicates.
// The first to fail decides the message.
VANTARO_COMMAND(virtualFolderCreate) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return refuse(conn.error());
  db::VirtualFolder folder;
  folder.name = helpers::trim(args.text("name"));
  if (folder.name.empty()) return refuse("Folder name is required");
  // Trimming and lowering let " Account " pass as "account"; the normalized form is also what gets
  // stored.
  folder.scope = helpers::unicode_lower(helpers::trim(args.text("scope")));
  // For the system scope an accountId in the request is ignored and the folder's account keeps its
  // default.
  if (folder.scope == "account") {
    folder.account_id = helpers::trim(args.opt_text("accountId").value_or(""));
    if (folder.account_id.empty()) return refuse("Account folder requires accountId");
  } else if (folder.scope != "system") {
    return refuse("Folder scope must be 'system' or 'account'");
  }
  if (db::folder_name_taken(*conn, folder.scope, folder.account_id, folder.name)) {
    return refuse("Folder already exists");
  }
  // The position is worked out within the same scope and account that the name check used.
  folder.sort_order = db::next_folder_sort_order(*conn, folder.scope, folder.account_id);
  folder.color = args.opt_text("color").value_or("");
  folder.icon = args.opt_text("icon").value_or("");
  folder.auto_delete_days = args.opt_i64("autoDeleteDays").value_or(0);
  return answer_write(db::insert_virtual_folder(*conn, folder, db::local_edit_stamp(*conn)),
                      "Virtual folder created");
}

// Unlike the name, the id is used exactly as sent. The system-folder check comes before the
// duplicate check, so a system folder gets its own message whatever the new name is.
VANTARO_COMMAND(virtualFolderRename) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return refuse(conn.error());
  const std::string& id = args.text("id");
  const std::string name = helpers::trim(args.text("name"));
  if (name.empty()) return refuse("Folder name is required");
  if (db::is_system_folder(*conn, id)) return refuse("Cannot rename system folders.");
  if (db::rename_target_taken(*conn, id, name)) {
    return refuse("A folder named \"" + name + "\" already exists.");
  }
  // A request without autoDeleteDays counts as 0, not as "leave unchanged": 0 is what the rename
  // receives, and nothing is scheduled.
  const std::int64_t days = args.opt_i64("autoDeleteDays").value_or(0);
  const db::EditStamp stamp = db::local_edit_stamp(*conn);
  // The result has two layers: an error refuses the request, while success may hold no account, in
  // which case scheduling is skipped and the answer is still ok. The one stamp serves both steps,
  // so the deletions are reckoned from the time of the rename.
  auto account = db::rename_virtual_folder(*conn, id, name, days, stamp);
  if (!account) return refuse(account.error());
  // Only a live folder that was changed schedules, and only its own
  // account's mail filed under the new name.
  if (*account && days > 0) db::schedule_folder_deletions(*conn, **account, name, days, stamp.now);
  return CommandOutput::of(command_result(true, "Virtual folder renamed"));
}

// System folders are refused before the write is tried, as in renaming.
VANTARO_COMMAND(virtualFolderDelete) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return refuse(conn.error());
  const std::string& id = args.text("id");
  if (db::is_system_folder(*conn, id)) return refuse("Cannot delete system folders.");
  return answer_write(db::delete_virtual_folder(*conn, id, db::local_edit_stamp(*conn)),
                      "Virtual folder deleted");
}

}  // namespace vantaro::commands
