#pragma once
// A command as data: its name, the page arguments with their types, where it runs and the
// windows whose pages may call it. Both command tables are lists of these; the dispatcher
// and the permission check read the same rows.
#include <span>
#include <string_view>
#include <vector>

#include "base/names.hpp"

namespace recorder_core::commands {

// main: on the main thread. task: a task on the async pool, whose few threads every such call
// shares, so its body never waits. blocking: a task on the blocking pool, for a body that waits
// (a panel, a count-in, files, text recognition, the network).
enum class Runs { main, task, blocking };
constexpr auto names_of(Runs) {
  return base::names<Runs>({{Runs::main, "main"}, {Runs::task, "task"}, {Runs::blocking, "blocking"}});
}
inline std::string_view code(Runs r) { return base::code_of(r); }

// How an argument's JSON is read. `value` is a named type of the owning subsystem ("PctRect",
// "TextEdit"), read by the reader its owner registers.
enum class ArgKind { boolean, unsigned_, u32, string, value, channel, raw };
constexpr auto names_of(ArgKind) {
  return base::names<ArgKind>({{ArgKind::boolean, "boolean"},
                               {ArgKind::unsigned_, "unsigned"},
                               {ArgKind::u32, "u32"},
                               {ArgKind::string, "string"},
                               {ArgKind::value, "value"},
                               {ArgKind::channel, "channel"},
                               {ArgKind::raw, "raw"}});
}
inline std::string_view code(ArgKind k) { return base::code_of(k); }

// A row names every flag it sets: {.key = "library", .kind = ArgKind::value, .type = "Library",
// .optional = true}; the key and the kind have no default.
struct Arg {
  std::string_view key;  // camelCase, as the page sends it
  ArgKind kind;
  std::string_view type = {};  // the named type of `value` and `channel`
  bool optional = false;       // missing or null reads as none
  bool list = false;           // a JSON array of the kind
};

struct Command {
  std::string_view name;       // the bare name a page sends
  std::vector<Arg> args = {};  // read in this order
  Runs runs;
  std::vector<std::string_view> windows;  // labels granted the command; empty: none
  std::string_view module = {};           // the application's grouping word ("library")
};

using Table = std::span<const Command>;

// The recorder core's own commands.
Table core_table();

// The row named `name` exactly; none when the table has no such command.
const Command* find(Table table, std::string_view name);

}  // namespace recorder_core::commands
