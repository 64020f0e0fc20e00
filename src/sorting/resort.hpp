// Re-sorting of cached mail after a vendor or a contact is saved: the
// messages of the senders concerned, in every account and mailbox, are
// classified again at once and filed under the folder the engine now
// chooses. Neither re-sort reports anything or fails its caller.
#pragma once

#include <string>

namespace vantaro::db {
class Database;
}

namespace vantaro::sorting {

// The messages whose sender domain is the vendor URL's normal form or a
// subdomain of it. A URL whose normal form is empty re-sorts nothing.
void resort_vendor_messages(db::Database& db, const std::string& vendor_url);

// The messages whose lowered sender text contains the contact's address
// (trimmed and lowered), and those whose sender domain is the address's
// domain or a subdomain of it. An empty address re-sorts nothing.
void resort_contact_messages(db::Database& db, const std::string& email);

}  // namespace vantaro::sorting
