#include "shell/platform/xdg_autostart.hpp"

#include <system_error>

#include "base/files.hpp"

namespace shell::platform {

std::expected<std::filesystem::path, std::string> XdgAutostart::path_of(const autostart::Item& item) const {
  auto path = autostart::entry_path(item.name, options_.getenv);
  if (!path) return std::unexpected(std::string("no config folder for the autostart entry"));
  return *path;
}

std::expected<void, std::string> XdgAutostart::enable(const autostart::Item& item) {
  auto path = path_of(item);
  if (!path) return std::unexpected(path.error());
  std::vector<std::string> args{options_.executable.string()};
  args.insert(args.end(), item.args.begin(), item.args.end());
  auto entry = autostart::desktop_entry(options_.product, args);
  if (!entry) return std::unexpected(entry.error());
  if (auto e = base::files::make_folders(path->parent_path()))
    return std::unexpected("the autostart folder: " + e.message());
  if (auto written = base::files::write_whole(*path, *entry); !written)
    return std::unexpected("the autostart entry: " + written.error().message());
  return {};
}

std::expected<void, std::string> XdgAutostart::disable(const autostart::Item& item) {
  auto path = path_of(item);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec) return std::unexpected("the autostart entry: " + ec.message());
  return {};
}

std::expected<bool, std::string> XdgAutostart::is_enabled(const autostart::Item& item) {
  auto path = path_of(item);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  return std::filesystem::is_regular_file(*path, ec);
}

}  // namespace shell::platform
