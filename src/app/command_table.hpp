// Module app: the command layer. It owns start-up and the maintenance pass,
// the table of commands with their declared arguments, argument decoding,
// the dispatcher and its worker pools, the background lanes and the IDLE
// registry. Command bodies (app/commands) decode nothing themselves: they
// call the mail engine (src/mail) and the other domain modules below and
// shape their results as JSON.
//
// The table of every command the page can call: name, mode, result
// convention, arguments in declaration order, and body.
#pragma once

#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "app/args.hpp"
#include "app/command_output.hpp"

namespace vantaro {

enum class Mode { Sync, Async };

// How failure reaches the page: `OkRecord`, a record with `ok` (always
// resolves); `ValueOrReject`, a value or a rejection with the bare text;
// `AlwaysNull`, always resolves with null.
enum class Convention { OkRecord, ValueOrReject, AlwaysNull };

using CommandBody = CommandOutput (*)(const CommandArgs&, AppHandle&);

class WorkerPool;

struct CommandSpec {
  const char* name;
  Mode mode;
  Convention convention;
  std::vector<ArgSpec> args;
  CommandBody body;
  // An asynchronous command that runs on a bounded lane of its own instead
  // of the command pool (remote images); nullptr for the command pool.
  WorkerPool& (*lane)() = nullptr;
};

// The product's table of 65 commands.
const std::vector<CommandSpec>& command_table();

// Exact, case-sensitive lookup; nullptr when no row has this name.
const CommandSpec* find_command(const std::vector<CommandSpec>& table, std::string_view name);

}  // namespace vantaro
