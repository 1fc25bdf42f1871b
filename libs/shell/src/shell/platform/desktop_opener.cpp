// The desktop's opener: the default handler of an address through GIO, and the file manager's
// ShowItems call for a reveal (the parent folder where no file manager answers it). No shell
// is ever run.
#include <gio/gio.h>

#include <filesystem>

#include <fmt/format.h>

#include "shell/opened.hpp"
#include "shell/opener.hpp"

namespace shell::platform {

namespace {

std::expected<void, std::string> launch(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string why = error ? error->message : "no handler";
  g_clear_error(&error);
  return std::unexpected(fmt::format("{} could not be opened: {}", uri, why));
}

std::string uri_of(std::string_view path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  return opened::file_url((ec ? std::filesystem::path(path) : absolute).lexically_normal().string());
}

class DesktopOpener : public opener::Opener {
 public:
  std::expected<void, std::string> open_url(std::string_view url) override { return launch(std::string(url)); }
  std::expected<void, std::string> open_path(std::string_view path) override { return launch(uri_of(path)); }

  std::expected<void, std::string> reveal(std::string_view path) override {
    std::string uri = uri_of(path);
    GError* error = nullptr;
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
      const gchar* uris[] = {uri.c_str(), nullptr};
      GVariant* answer = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      g_object_unref(bus);
      if (answer) {
        g_variant_unref(answer);
        return {};
      }
    }
    g_clear_error(&error);
    std::filesystem::path p(path);
    return launch(uri_of(p.has_parent_path() ? p.parent_path().string() : std::string(".")));
  }
};

}  // namespace

std::shared_ptr<opener::Opener> make_desktop_opener() { return std::make_shared<DesktopOpener>(); }

}  // namespace shell::platform
