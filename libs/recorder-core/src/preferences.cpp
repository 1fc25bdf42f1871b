#include "preferences.hpp"

#include "base/files.hpp"
#include "base/json.hpp"
#include "shell/paths.hpp"

namespace recorder_core::preferences {

std::optional<std::filesystem::path> file(std::string_view identifier) {
  auto dir = shell::paths::data_dir(identifier);
  if (!dir) return std::nullopt;
  return *dir / "preferences.json";
}

bool sends_reports_at_launch(std::string_view identifier) {
  auto path = file(identifier);
  if (!path) return true;
  auto bytes = base::files::read_whole(*path);
  if (!bytes) return true;
  auto value = base::json::parse(*bytes);
  if (!value || !value->is_object()) return true;
  auto off = value->find("reportsOff");
  return !(off != value->end() && off->is_boolean() && off->get<bool>());
}

}  // namespace recorder_core::preferences
