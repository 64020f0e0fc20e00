/*
 * Lists, saves and deletes contacts. Each command opens the database first and passes the outcome
 * to a shared result helper, which shapes the answer. A save runs in a fixed order: settle the id,
 * check whether the contact exists, write it, then re-sort the mail it affects.
 */
#include "db/contacts.hpp"

#include "app/commands/commands.hpp"
#include "app/commands/record_results.hpp"
#include "db/database.hpp"
#include "db/device_identity.hpp"
#include "db/record_rows.hpp"
#include "helpers/text.hpp"
#include "sorting/resort.hpp"

namespace vantaro::commands {

// The contact commands. Saving a contact re-sorts at once the cached mail of
// its address and domain in every account and mailbox; deleting one
// re-sorts nothing. No field is checked: the page asks for what it needs.

namespace {

Json contact_json(const db::Contact& c) {
  Json j = Json::object();
  j["id"] = c.id;
  j["first_name"] = c.first_name;
  j["last_name"] = c.last_name;
  j["business_name"] = c.business_name;
  j["email"] = c.email;
  j["phone"] = c.phone;
  j["folder"] = c.folder;
  return j;
}

}  // namespace

VANTARO_COMMAND(contactsList) {
  (void)args;
  (void)app;
  auto conn = db::open_database();
  if (!conn) return failed_record(conn.error(), "contacts", Json::array());
  return loaded_list(db::list_contacts(*conn), "contacts", "contacts", contact_json);
}

VANTARO_COMMAND(contactsUpsert) {
  (void)app;
  // Every failure of this command carries a null `contact`, so the member is present in failed
  // answers too.
  auto failed = [](const std::string& message) {
    return failed_record(message, "contact", nullptr);
  };
  auto conn = db::open_database();
  if (!conn) return failed(conn.error());
  const db::EditStamp stamp = db::local_edit_stamp(*conn);
  const auto& in = args.get<ContactUpsertInput>("contact");
  // Filled by position, so the order must follow the members of db::Contact. Only the id is
  // trimmed; the other fields are kept as typed.
  db::Contact contact{helpers::trim(in.id),
                      in.first_name,
                      in.last_name,
                      in.business_name,
                      in.email,
                      in.phone,
                      in.folder};
  // An id of spaces alone is empty after the trim above and so counts as a new contact.
  if (contact.id.empty()) contact.id = db::new_uuid_v4();
  // Must be asked before the save, as afterwards the contact would exist in either case. The
  // answer steers the write and picks the "updated" or "created" text.
  const bool exists = db::contact_exists(*conn, contact.id);
  auto done = db::save_contact(*conn, contact, exists, stamp);
  if (!done) return failed(done.error());
  // Comes after the save so that sorting can take the stored contact into account. Its outcome
  // does not affect the answer.
  sorting::resort_contact_messages(*conn, contact.email);
  return saved_record(exists ? "Contact updated" : "Contact created", "contact",
                      contact_json(contact));
}

VANTARO_COMMAND(contactsDelete) {
  (void)app;
  auto conn = db::open_database();
  if (!conn) return CommandOutput::of(command_result(false, conn.error()));
  return answer_write(db::delete_contact(*conn, args.text("id"), db::local_edit_stamp(*conn)),
                      "Contact deleted");
}

}  // namespace vantaro::commands
