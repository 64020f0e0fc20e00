// Opening and ending an IMAP session. Commands take theirs from the
// account's session pool (mail/session_pool.hpp), which opens them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "imap_client/session.hpp"

namespace vantaro::imap {

// An authenticated session for explicit settings. Failure texts, in the
// order the steps can fail: "Non-TLS not supported in this build." (before
// any network activity), "TLS init failed: {}", "IMAP connect failed: {}",
// "IMAP login failed: {}". A refused login closes the connection without
// LOGOUT. The password is not kept once LOGIN has been sent.
Result<Session> imap_connect_tls(const std::string& host, std::uint16_t port,
                                 const std::string& username, const std::string& password,
                                 bool use_tls);

// LOGOUT (every failure ignored), then the connection is closed.
void end_session(Session session);

// SELECT `mailbox`; the failure text is "SELECT '{mailbox}' failed: {the
// client's error text}". The session stays open either way.
Result<SelectInfo> select_mailbox(Session& session, const std::string& mailbox);

// Mailbox names sorted by their bytes, exact duplicates dropped.
std::vector<std::string> sorted_unique_names(std::vector<std::string> names);

}  // namespace vantaro::imap
