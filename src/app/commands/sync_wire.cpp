/*
 * Turns collected changes into JSON for two uses and reads the service's reply strictly. One pair
 * of templates builds rows and lists for both outputs; the JSON type passed in decides the key
 * order. A reply goes through three steps: parsing into a generic tree, a search for numbers too
 * large for a double, then a member-by-member read into SyncReply. The remote rows are never
 * copied: they are pointers into the tree, which the reply therefore owns.
 */
#include "app/commands/sync_wire.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace vantaro::commands {

namespace {

using db::kSyncTableCount;
using db::sync_tables;

// One change row as a JSON object of either kind: the ordered one keeps
// the row type's key order, the plain one sorts the keys by bytes.
template <class J>
J row_json(const db::SyncTable& table, const db::ChangeRow& row) {
  // Values are matched to columns by position, so `row.values` must hold at least as many entries
  // as the table has columns, in the same order.
  J out = J::object();
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const db::SyncValue& v = row.values[i];
    J& slot = out[table.columns[i].name];
    switch (v.kind) {
      case db::SyncValue::Kind::Text: slot = v.text; break;
      case db::SyncValue::Kind::Null: slot = nullptr; break;
      case db::SyncValue::Kind::Integer: slot = v.integer; break;
      case db::SyncValue::Kind::Boolean: slot = v.boolean; break;
    }
  }
  return out;
}

// An empty table still yields an empty array, so its list key is present in the output rather than
// missing.
template <class J>
J list_json(const db::SyncTable& table, const std::vector<db::ChangeRow>& rows) {
  J out = J::array();
  for (const auto& row : rows) out.push_back(row_json<J>(table, row));
  return out;
}

// ---- the reply ------------------------------------------------------------

Error type_fault(const ArgValue& v, std::string_view expected) {
  return invalid_type(v, expected, true);
}

// The shape's fields are added in table order, so the index handed to the callback is at once the
// field, the table and the slot in `out`. The ids are gathered in a local vector and moved over
// only when the whole list has proved to be strings.
Result<void> read_accepted(const ArgValue& v, db::SyncIdLists& out) {
  RecordShape shape{"SyncRoundtripAccepted", {}, true, true};
  for (const auto& table : sync_tables()) shape.fields.push_back(table.ids_key);
  return read_record(v, shape, [&](std::size_t i, const ArgValue& list) -> Result<void> {
    if (list.kind != ArgValue::Kind::Array) return type_fault(list, "a sequence");
    std::vector<std::string> ids;
    ids.reserve(list.items.size());
    for (const auto& item : list.items) {
      if (item.kind != ArgValue::Kind::String) return type_fault(item, "a string");
      ids.push_back(item.text);
    }
    out[i] = std::move(ids);
    return Ok();
  });
}

// Stores addresses of the items inside `v`, so `v` must already be at its final place and outlive
// `out`. The rows' own types are not checked here.
Result<void> read_remote(const ArgValue& v,
                         std::array<std::vector<const ArgValue*>, kSyncTableCount>& out) {
  RecordShape shape{"SyncRemoteChanges", {}, true, true};
  for (const auto& table : sync_tables()) shape.fields.push_back(table.list_key);
  return read_record(v, shape, [&](std::size_t i, const ArgValue& list) -> Result<void> {
    if (list.kind != ArgValue::Kind::Array) return type_fault(list, "a sequence");
    std::vector<const ArgValue*> rows;
    rows.reserve(list.items.size());
    for (const auto& item : list.items) rows.push_back(&item);
    out[i] = std::move(rows);
    return Ok();
  });
}

// The first number too large for a double in `v` or below it.
const ArgValue* first_huge_number(const ArgValue& v) {
  // The parser is told to keep oversized numbers, and they show up here as infinity. The recursion
  // is bounded by the depth limit applied when the reply was parsed.
  if (v.kind == ArgValue::Kind::Float && std::isinf(v.floating)) return &v;
  for (const ArgValue& item : v.items) {
    if (const ArgValue* huge = first_huge_number(item)) return huge;
  }
  for (const ArgMember& m : v.members) {
    if (const ArgValue* huge = first_huge_number(m.value)) return huge;
  }
  return nullptr;
}

// A number too large for a double is refused wherever the reply's own
// structure stands; inside the fields of a remote row it is only an
// unreadable value, which that field's default replaces when the row is
// applied.
Result<void> refuse_huge_outside_rows(const ArgValue& reply) {
  for (const ArgMember& top : reply.members) {
    if (top.key == "remote_changes" && top.value.is_object()) {
      for (const ArgMember& list : top.value.members) {
        // A known list that is not an array is left for read_remote, which refuses it with a type
        // error.
        if (list.value.kind != ArgValue::Kind::Array) continue;
        for (const ArgValue& row : list.value.items) {
          if (row.is_object()) continue;  // its fields are judged when the row is applied
          if (const ArgValue* huge = first_huge_number(row)) {
            return Err("number out of range" + position_suffix(huge->end));
          }
        }
      }
      // Without this skip the general search below would descend into the row fields and refuse
      // the numbers that were just let through.
      continue;
    }
    if (const ArgValue* huge = first_huge_number(top.value)) {
      return Err("number out of range" + position_suffix(huge->end));
    }
  }
  // The array form has no member names by which to find the remote rows, so the whole reply is
  // searched.
  if (!reply.is_object()) {
    if (const ArgValue* huge = first_huge_number(reply)) return Err("number out of range" + position_suffix(huge->end));
  }
  return Ok();
}

}  // namespace

// Index `t` addresses the table and its change list alike, so `changes.lists` has to follow the
// order of sync_tables().
Json pending_changes_json(const db::PendingChanges& changes) {
  Json out = Json::object();
  out["device_id"] = changes.device_id;
  for (std::size_t t = 0; t < kSyncTableCount; ++t) {
    const auto& table = sync_tables()[t];
    out[table.list_key] = list_json<Json>(table, changes.lists[t]);
  }
  return out;
}

// The order of the assignments does not matter, because the plain JSON object sorts its keys. The
// device id is taken from `fields`, not from `changes`.
std::string write_sync_request(const SyncRequestFields& fields, const db::PendingChanges& changes) {
  using Plain = nlohmann::json;  // object keys kept in byte order
  Plain lists = Plain::object();
  for (std::size_t t = 0; t < kSyncTableCount; ++t) {
    const auto& table = sync_tables()[t];
    lists[table.list_key] = list_json<Plain>(table, changes.lists[t]);
  }
  Plain body = Plain::object();
  body["access_token"] = fields.access_token;
  body["app_version"] = fields.app_version;
  body["changes"] = std::move(lists);
  body["device_id"] = fields.device_id;
  body["device_name"] = fields.device_name;
  body["last_server_cursor"] = fields.last_server_cursor;
  // An indent of -1 gives compact output and `false` leaves non-ASCII unescaped. With the replace
  // handler, invalid UTF-8 in a row becomes U+FFFD; the default handler would throw and no request
  // could be written.
  return body.dump(-1, ' ', false, Plain::error_handler_t::replace);
}

Result<SyncReply> read_sync_reply(std::string_view body) {
  auto parsed = parse_arg_value(body, kSyncReplyMaxDepth, HugeNumbers::Keep);
  if (!parsed) return std::move(parsed).take_error();
  if (auto strict = refuse_huge_outside_rows(*parsed); !strict) return std::move(strict).take_error();
  // The tree moves to the heap before any row pointer is taken. Moving or copying the SyncReply
  // afterwards leaves the nodes where they are, so the pointers stay valid.
  auto tree = std::make_shared<const ArgValue>(std::move(*parsed));
  SyncReply reply;
  const RecordShape shape{
      "SyncRoundtripResponse", {"ok", "server_cursor", "accepted", "remote_changes"}, true, true};
  // The cases follow the field order of the shape: 0 is `ok`, 1 `server_cursor`, 2 `accepted`, and
  // the default is `remote_changes`. A reply whose `ok` is false is still read successfully;
  // judging it is up to the caller.
  auto done = read_record(*tree, shape, [&](std::size_t i, const ArgValue& v) -> Result<void> {
    switch (i) {
      case 0:
        if (v.kind != ArgValue::Kind::Boolean) return type_fault(v, "a boolean");
        reply.ok = v.boolean;
        return Ok();
      case 1:
        if (v.kind != ArgValue::Kind::String) return type_fault(v, "a string");
        reply.server_cursor = v.text;
        return Ok();
      case 2: return read_accepted(v, reply.accepted);
      default: return read_remote(v, reply.remote);
    }
  });
  if (!done) return std::move(done).take_error();
  reply.tree = std::move(tree);
  return reply;
}

}  // namespace vantaro::commands
