// The address book (table contacts, synced). A contact with a folder sends
// its sender's mail there. Every write stamps the row as a local edit
// (sync_status 'pending', updated_at = now, last_modified_device_id = the
// device identity). Texts are stored exactly as given; two contacts may
// share an address.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"
#include "db/accounts.hpp"

namespace vantaro::db {

class Database;

struct Contact {
  std::string id;
  std::string first_name;
  std::string last_name;
  std::string business_name;
  std::string email;
  std::string phone;
  std::string folder;
};

// The live contacts: those with a business name (even one of spaces) first,
// then by business name, last name, first name and e-mail, each with ASCII
// case folded. Rows that cannot be read are left out; a failure while
// stepping past the first row ends the list. Errors: "DB prepare failed:
// {}", "DB query failed: {}".
Result<std::vector<Contact>> list_contacts(Database& db);

// True when a row has the id, soft-deleted rows included; a failing count
// gives false.
bool contact_exists(Database& db, const std::string& id);

// Inserts a new live contact, or (`exists`) replaces the six fields of the
// row with the id and makes it live again, keeping created_at and
// last_synced_at. Error: "Contact save failed: {}".
Result<void> save_contact(Database& db, const Contact& contact, bool exists,
                          const EditStamp& stamp);

// Soft delete of the live contact with exactly this id. No live contact with
// the id is not an error. Error: "Contact delete failed: {}".
Result<void> delete_contact(Database& db, const std::string& id, const EditStamp& stamp);

}  // namespace vantaro::db
