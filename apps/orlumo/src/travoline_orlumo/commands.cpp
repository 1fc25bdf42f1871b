#include "travoline_orlumo/commands.hpp"

#include <string>
#include <vector>

namespace travoline_orlumo::commands {

using recorder_core::commands::ArgKind;
using recorder_core::commands::Bodies;
using recorder_core::commands::Command;
using recorder_core::commands::Runs;

recorder_core::commands::Table table() {
  // One row a line: name, page arguments (key, kind, named type, optional, list), runs, windows,
  // module.
  // clang-format off
  static const std::vector<Command> rows = {
    {"save_state", {}, Runs::main, {"main"}, "library"},
    {"name_guide", {{"title", ArgKind::string, "", false, false}}, Runs::task, {"main"}, "library"},
    {"set_guide_zoom", {{"enabled", ArgKind::boolean, "", false, false}}, Runs::task, {"main"}, "library"},
    {"save_to_library", {{"library", ArgKind::value, "Library", true, false}, {"collection", ArgKind::string, "", true, false}}, Runs::task, {"main"}, "library"},
    {"add_to_library_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"main"}, "library"},
    {"full_resolution", {}, Runs::main, {"settings"}, "quality"},
    {"set_full_resolution", {{"on", ArgKind::boolean, "", false, false}}, Runs::task, {"settings"}, "quality"},
    {"library_guides", {}, Runs::task, {"library", "main"}, "library"},
    {"libraries_view", {}, Runs::main, {"library", "main", "settings"}, "library"},
    {"open_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"library", "viewer"}, "library"},
    {"delete_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "library"},
    {"set_guide_collection", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}, {"collection", ArgKind::string, "", true, false}}, Runs::task, {"library"}, "library"},
    {"add_collection", {{"library", ArgKind::value, "Library", false, false}, {"name", ArgKind::string, "", false, false}}, Runs::main, {"library"}, "library"},
    {"rename_collection", {{"library", ArgKind::value, "Library", false, false}, {"from", ArgKind::string, "", false, false}, {"to", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "library"},
    {"delete_collection", {{"library", ArgKind::value, "Library", false, false}, {"name", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "library"},
    {"rename_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}, {"title", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "library"},
    {"duplicate_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "library"},
    {"search_library", {{"query", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "library"},
    {"open_library", {}, Runs::task, {"home", "main"}, "library"},
    {"present_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "library"},
    {"presented_guide", {}, Runs::task, {"viewer"}, "library"},
    {"open_step_link", {{"seq", ArgKind::unsigned_, "", false, false}}, Runs::task, {"viewer"}, "library"},
    {"set_viewer_fullscreen", {{"on", ArgKind::boolean, "", false, false}}, Runs::main, {"viewer"}, "library"},
    {"close_viewer", {}, Runs::main, {"viewer"}, "library"},
    {"reveal_library", {{"library", ArgKind::value, "Library", false, false}}, Runs::main, {"settings"}, "library"},
    {"set_library_on", {{"library", ArgKind::value, "Library", false, false}, {"on", ArgKind::boolean, "", false, false}}, Runs::main, {"settings"}, "library"},
    {"choose_library_folder", {}, Runs::task, {"settings"}, "place"},
    {"back_up_library", {}, Runs::task, {"settings"}, "place"},
    {"join_by_invitation", {{"address", ArgKind::string, "", false, false}, {"code", ArgKind::string, "", false, false}, {"device", ArgKind::string, "", false, false}}, Runs::task, {"settings"}, "server"},
    {"unpair_server", {}, Runs::task, {"settings"}, "server"},
    {"invite_server", {}, Runs::task, {"settings"}, "server"},
    {"computer_name", {}, Runs::main, {"settings"}, "server"},
    {"find_servers", {}, Runs::task, {"settings"}, "server"},
    {"ask_to_join", {{"address", ArgKind::string, "", false, false}, {"device", ArgKind::string, "", false, false}}, Runs::task, {"settings"}, "server"},
    {"wait_to_join", {}, Runs::task, {"settings"}, "server"},
    {"cancel_join", {}, Runs::main, {"settings"}, "server"},
    {"opened_join_link", {}, Runs::main, {"settings"}, "server"},
    {"managed_join", {}, Runs::main, {"settings"}, "server"},
    {"ask_managed_join_again", {}, Runs::main, {"settings"}, "server"},
    {"rejoin_managed_server", {}, Runs::main, {"settings"}, "server"},
    {"library_server", {}, Runs::main, {"library", "settings"}, "server"},
    {"sync_library", {}, Runs::main, {"library"}, "server"},
    {"export_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "files"},
    {"export_guides", {{"guides", ArgKind::value, "Picked", false, true}}, Runs::task, {"library"}, "files"},
    {"export_source", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"library"}, "files"},
    {"choose_export", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}, {"format", ArgKind::value, "Made", false, false}}, Runs::task, {"library"}, "files"},
    {"write_export", {{"body", ArgKind::raw, "", false, false}}, Runs::task, {"library"}, "files"},
    {"cancel_export", {}, Runs::main, {"library"}, "files"},
    {"reveal_export", {}, Runs::main, {"library"}, "files"},
    {"read_import", {}, Runs::task, {"library"}, "files"},
    {"confirm_import", {{"library", ArgKind::value, "Library", false, false}, {"asInFile", ArgKind::boolean, "", false, false}, {"collection", ArgKind::string, "", true, false}, {"replace", ArgKind::unsigned_, "", false, true}, {"skip", ArgKind::unsigned_, "", false, true}}, Runs::task, {"library"}, "files"},
    {"cancel_import", {}, Runs::main, {"library"}, "files"},
    {"opened_import", {}, Runs::main, {"library"}, "links"},
    {"run_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}}, Runs::task, {"home", "library"}, "run"},
    {"library_journeys", {}, Runs::task, {"home"}, "run"},
    {"ai_settings", {}, Runs::main, {"settings"}, "ai"},
    {"set_ai", {{"provider", ArgKind::value, "Provider", false, false}, {"model", ArgKind::string, "", false, false}, {"baseUrl", ArgKind::string, "", true, false}}, Runs::main, {"settings"}, "ai"},
    {"set_ai_key", {{"key", ArgKind::string, "", false, false}}, Runs::main, {"settings"}, "ai"},
    {"turn_off_ai", {}, Runs::main, {"settings"}, "ai"},
    {"ai_models", {}, Runs::task, {"settings"}, "ai"},
    {"polish_draft", {}, Runs::task, {"main"}, "ai"},
    {"translate_guide", {{"library", ArgKind::value, "Library", false, false}, {"id", ArgKind::string, "", false, false}, {"language", ArgKind::string, "", false, false}, {"keepNames", ArgKind::boolean, "", false, false}}, Runs::task, {"library"}, "ai"},
    {"translation_target", {}, Runs::main, {"library"}, "ai"},
  };
  // clang-format on
  return rows;
}

std::shared_ptr<const Bodies> bodies() {
  auto b = std::make_shared<Bodies>(table());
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
