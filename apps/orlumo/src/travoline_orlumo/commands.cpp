#include "travoline_orlumo/commands.hpp"

#include <string>
#include <vector>

#include "base/expected.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "travoline_orlumo/ai_commands.hpp"
#include "travoline_orlumo/files.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/links.hpp"
#include "travoline_orlumo/run.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/server_join.hpp"
#include "travoline_orlumo/server_managed.hpp"

namespace travoline_orlumo::commands {

using recorder_core::commands::ArgKind;
using recorder_core::commands::Bodies;
using recorder_core::commands::Command;
using recorder_core::commands::Runs;

namespace {

// The full-resolution switch of the settings' quality section.
void register_quality(Bodies& b) {
  namespace resolution = recorder_core::capture::resolution;
  using recorder_core::commands::Call;
  using recorder_core::commands::Result;
  b.add("full_resolution", [](Call&) -> Result { return base::json::Value(resolution::full_resolution()); });
  b.add("set_full_resolution", recorder_core::commands::reads(recorder_core::commands::arg<bool>("on")),
        [](Call& c, bool on) -> Result {
          BASE_TAKE(saved, resolution::set_full_resolution(c.app, on),
                    [](resolution::Refused e) { return recorder_core::commands::refusal(e); });
          return base::json::Value(saved);
        });
}

}  // namespace

recorder_core::commands::Table table() {
  // One row a line.
  // clang-format off
  static const std::vector<Command> rows = {
    {.name = "save_state", .runs = Runs::main, .windows = {"main"}, .module = "library"},
    {.name = "name_guide", .args = {{.key = "title", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"main"}, .module = "library"},
    {.name = "set_guide_zoom", .args = {{.key = "enabled", .kind = ArgKind::boolean}}, .runs = Runs::blocking, .windows = {"main"}, .module = "library"},
    {.name = "save_to_library", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library", .optional = true}, {.key = "collection", .kind = ArgKind::string, .optional = true}}, .runs = Runs::blocking, .windows = {"main"}, .module = "library"},
    {.name = "add_to_library_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"main"}, .module = "library"},
    {.name = "full_resolution", .runs = Runs::main, .windows = {"settings"}, .module = "quality"},
    {.name = "set_full_resolution", .args = {{.key = "on", .kind = ArgKind::boolean}}, .runs = Runs::blocking, .windows = {"settings"}, .module = "quality"},
    {.name = "library_guides", .runs = Runs::blocking, .windows = {"library", "main"}, .module = "library"},
    {.name = "libraries_view", .runs = Runs::blocking, .windows = {"library", "main", "settings"}, .module = "library"},
    {.name = "open_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library", "viewer"}, .module = "library"},
    {.name = "delete_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "library"},
    {.name = "set_guide_collection", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}, {.key = "collection", .kind = ArgKind::string, .optional = true}}, .runs = Runs::blocking, .windows = {"library"}, .module = "library"},
    {.name = "add_collection", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "name", .kind = ArgKind::string}}, .runs = Runs::main, .windows = {"library"}, .module = "library"},
    {.name = "rename_collection", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "from", .kind = ArgKind::string}, {.key = "to", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "library"},
    {.name = "delete_collection", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "name", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "library"},
    {.name = "rename_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}, {.key = "title", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "library"},
    {.name = "duplicate_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "library"},
    {.name = "search_library", .args = {{.key = "query", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "library"},
    {.name = "open_library", .runs = Runs::task, .windows = {"home", "main"}, .module = "library"},
    {.name = "present_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::task, .windows = {"library"}, .module = "library"},
    {.name = "presented_guide", .runs = Runs::blocking, .windows = {"viewer"}, .module = "library"},
    {.name = "open_step_link", .args = {{.key = "seq", .kind = ArgKind::unsigned_}}, .runs = Runs::blocking, .windows = {"viewer"}, .module = "library"},
    {.name = "set_viewer_fullscreen", .args = {{.key = "on", .kind = ArgKind::boolean}}, .runs = Runs::main, .windows = {"viewer"}, .module = "library"},
    {.name = "close_viewer", .runs = Runs::main, .windows = {"viewer"}, .module = "library"},
    {.name = "reveal_library", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}}, .runs = Runs::main, .windows = {"settings"}, .module = "library"},
    {.name = "set_library_on", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "on", .kind = ArgKind::boolean}}, .runs = Runs::main, .windows = {"settings"}, .module = "library"},
    {.name = "choose_library_folder", .runs = Runs::blocking, .windows = {"settings"}, .module = "place"},
    {.name = "back_up_library", .runs = Runs::blocking, .windows = {"settings"}, .module = "place"},
    {.name = "join_by_invitation", .args = {{.key = "address", .kind = ArgKind::string}, {.key = "code", .kind = ArgKind::string}, {.key = "device", .kind = ArgKind::string}}, .runs = Runs::task, .windows = {"settings"}, .module = "server"},
    {.name = "unpair_server", .runs = Runs::task, .windows = {"settings"}, .module = "server"},
    {.name = "invite_server", .runs = Runs::task, .windows = {"settings"}, .module = "server"},
    {.name = "computer_name", .runs = Runs::main, .windows = {"settings"}, .module = "server"},
    {.name = "find_servers", .runs = Runs::blocking, .windows = {"settings"}, .module = "server"},
    {.name = "ask_to_join", .args = {{.key = "address", .kind = ArgKind::string}, {.key = "device", .kind = ArgKind::string}}, .runs = Runs::task, .windows = {"settings"}, .module = "server"},
    {.name = "wait_to_join", .runs = Runs::task, .windows = {"settings"}, .module = "server"},
    {.name = "cancel_join", .runs = Runs::main, .windows = {"settings"}, .module = "server"},
    {.name = "opened_join_link", .runs = Runs::main, .windows = {"settings"}, .module = "server"},
    {.name = "managed_join", .runs = Runs::main, .windows = {"settings"}, .module = "server"},
    {.name = "ask_managed_join_again", .runs = Runs::main, .windows = {"settings"}, .module = "server"},
    {.name = "rejoin_managed_server", .runs = Runs::main, .windows = {"settings"}, .module = "server"},
    {.name = "library_server", .runs = Runs::blocking, .windows = {"library", "settings"}, .module = "server"},
    {.name = "sync_library", .runs = Runs::main, .windows = {"library"}, .module = "server"},
    {.name = "export_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "files"},
    {.name = "export_guides", .args = {{.key = "guides", .kind = ArgKind::value, .type = "Picked", .list = true}}, .runs = Runs::blocking, .windows = {"library"}, .module = "files"},
    {.name = "export_source", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::blocking, .windows = {"library"}, .module = "files"},
    {.name = "choose_export", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}, {.key = "format", .kind = ArgKind::value, .type = "Made"}}, .runs = Runs::blocking, .windows = {"library"}, .module = "files"},
    {.name = "write_export", .args = {{.key = "body", .kind = ArgKind::raw, .optional = true}}, .runs = Runs::blocking, .windows = {"library"}, .module = "files"},
    {.name = "cancel_export", .runs = Runs::main, .windows = {"library"}, .module = "files"},
    {.name = "reveal_export", .runs = Runs::main, .windows = {"library"}, .module = "files"},
    {.name = "read_import", .runs = Runs::blocking, .windows = {"library"}, .module = "files"},
    {.name = "confirm_import", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "asInFile", .kind = ArgKind::boolean}, {.key = "collection", .kind = ArgKind::string, .optional = true}, {.key = "replace", .kind = ArgKind::unsigned_, .list = true}, {.key = "skip", .kind = ArgKind::unsigned_, .list = true}}, .runs = Runs::blocking, .windows = {"library"}, .module = "files"},
    {.name = "cancel_import", .runs = Runs::main, .windows = {"library"}, .module = "files"},
    {.name = "opened_import", .runs = Runs::main, .windows = {"library"}, .module = "links"},
    {.name = "run_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}}, .runs = Runs::task, .windows = {"home", "library"}, .module = "run"},
    {.name = "library_journeys", .runs = Runs::task, .windows = {"home"}, .module = "run"},
    {.name = "ai_settings", .runs = Runs::main, .windows = {"settings"}, .module = "ai"},
    {.name = "set_ai", .args = {{.key = "provider", .kind = ArgKind::value, .type = "Provider"}, {.key = "model", .kind = ArgKind::string}, {.key = "baseUrl", .kind = ArgKind::string, .optional = true}}, .runs = Runs::main, .windows = {"settings"}, .module = "ai"},
    {.name = "set_ai_key", .args = {{.key = "key", .kind = ArgKind::string}}, .runs = Runs::main, .windows = {"settings"}, .module = "ai"},
    {.name = "turn_off_ai", .runs = Runs::main, .windows = {"settings"}, .module = "ai"},
    {.name = "ai_models", .runs = Runs::blocking, .windows = {"settings"}, .module = "ai"},
    {.name = "polish_draft", .runs = Runs::blocking, .windows = {"main"}, .module = "ai"},
    {.name = "translate_guide", .args = {{.key = "library", .kind = ArgKind::value, .type = "Library"}, {.key = "id", .kind = ArgKind::string}, {.key = "language", .kind = ArgKind::string}, {.key = "keepNames", .kind = ArgKind::boolean}}, .runs = Runs::blocking, .windows = {"library"}, .module = "ai"},
    {.name = "translation_target", .runs = Runs::main, .windows = {"library"}, .module = "ai"},
  };
  // clang-format on
  return rows;
}

std::shared_ptr<const Bodies> bodies() {
  auto b = std::make_shared<Bodies>(table());
  // Read by the commands of several owners, so registered before any of them.
  b->add_type<libraries::Library>("Library", libraries::read_library);
  register_quality(*b);
  ai::register_commands(*b);
  files::register_commands(*b);
  library::register_commands(*b);
  links::register_commands(*b);
  run::register_commands(*b);
  server::register_discovery(*b);
  server::register_commands(*b);
  server::register_joining(*b);
  server::register_managed(*b);
  return b;
}

recorder_core::app::Commands commands() {
  // The listed forms live as long as the process: the core keeps views of them.
  static const std::vector<std::string> listed = [] {
    std::vector<std::string> out;
    for (const Command& c : table()) out.push_back(std::string(c.module) + " :: " + std::string(c.name));
    return out;
  }();
  recorder_core::app::Commands c;
  c.names.assign(listed.begin(), listed.end());
  c.handler = recorder_core::commands::handler(bodies());
  c.rows = table();
  return c;
}

}  // namespace travoline_orlumo::commands
