// The interface themes: one active theme (row 1 of app_theme_active) and any
// number of saved themes (table app_saved_themes, synced, soft-deleted).
// Themes are JSON texts that the page defines; they are stored and returned
// exactly as given, never parsed here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantaro::db {

class Database;

// The active theme's JSON text; empty when the row is missing or cannot be
// read (the page then uses its default).
std::string read_active_theme_json(Database& db);

// Replaces the active theme's text. The error is the engine's text.
Result<void> write_active_theme_json(Database& db, std::string_view theme_json);

struct SavedTheme {
  std::string id;
  std::string name;
  std::string theme_json;
  std::string created_at;
  std::string updated_at;
};

// The live saved themes, most recently changed first. Fails on any fault
// without the rows read so far: "prepare failed: {}", "query failed: {}"
// (the first step), "row failed: {}" (a later step or an unreadable value).
Result<std::vector<SavedTheme>> list_saved_themes(Database& db);

// Inserts or updates the saved theme `id` (undeleting it) as a local edit:
// sync_status 'pending', updated_at `now`, last_modified_device_id `device`.
Result<void> upsert_saved_theme(Database& db, std::string_view id, std::string_view name,
                                std::string_view theme_json, std::string_view now, std::string_view device);

// Soft-deletes the live saved theme `id` as a local edit; no row is no error.
Result<void> delete_saved_theme(Database& db, std::string_view id, std::string_view now,
                                std::string_view device);

}  // namespace vantaro::db
