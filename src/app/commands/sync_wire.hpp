// What crosses the wire to the sync service and back: the change rows as
// JSON (in the row type's key order for command results, in byte order of
// the keys for the request), the request body, and the strict reader of
// the reply.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sync_rows.hpp"

namespace vantaro::commands {

// The collection as the command result: device_id, then the six lists,
// each row's members in its row type's key order.
Json pending_changes_json(const db::PendingChanges& changes);

// The values of one request; the credential is sent as `access_token`.
struct SyncRequestFields {
  std::string access_token;
  std::string device_id;
  std::string device_name;
  std::string app_version;
  std::string last_server_cursor;
};

// The request body: compact UTF-8 JSON, every object's members in
// ascending byte order of their names, non-ASCII written as itself.
std::string write_sync_request(const SyncRequestFields& fields, const db::PendingChanges& changes);

// The service's reply. The remote rows stay generic JSON values; the
// appliers decide what becomes of each.
struct SyncReply {
  bool ok = false;
  std::string server_cursor;
  db::SyncIdLists accepted;
  std::array<std::vector<const ArgValue*>, db::kSyncTableCount> remote;  // into `tree`
  std::shared_ptr<const ArgValue> tree;
};

// Nesting allowed in a reply: 127 levels are read, 128 refused.
inline constexpr std::size_t kSyncReplyMaxDepth = 127;

// Reads a reply body: one JSON value; each record's members exactly once
// (others skipped) or its array form; exact member types. The error names
// the first fault and ends with its line and column.
Result<SyncReply> read_sync_reply(std::string_view body);

}  // namespace vantaro::commands
