#include "recorder_core/upload/environment/platform/linux.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "base/ascii.hpp"
#include "base/files.hpp"

namespace recorder_core::upload::environment::platform {
namespace {

// A release file is a few lines; anything larger is not one.
constexpr std::uint64_t kReleaseMostBytes = 64 * 1024;

// The portal answers at once or not at all; a desktop without one must not hold up a start.
constexpr int kPortalTimeoutMs = 250;

std::optional<std::string> os_release_version(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    constexpr std::string_view kKey = "VERSION_ID=";
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
      line = line.substr(1, line.size() - 2);
    return std::string(line);
  }
  return std::nullopt;
}

// A release file's version is lower-case letters, digits and ".-_~"; anything else (or a value
// far longer than any release's) is not taken from the file.
bool plain_version(std::string_view id) {
  constexpr std::size_t kMostChars = 40;
  if (id.empty() || id.size() > kMostChars) return false;
  for (const char c : id)
    if (!base::ascii::is_alnum(c) && c != '.' && c != '-' && c != '_' && c != '~') return false;
  return true;
}

// The locale name without ".codeset" and "@modifier"; none for the C locale.
std::optional<std::string> locale_language(std::string_view name) {
  name = name.substr(0, name.find('@'));
  name = name.substr(0, name.find('.'));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  return std::string(name);
}

// The session bus address, only when a bus is already there: never one that would start a bus.
std::optional<std::string> session_bus(const std::optional<std::string>& address,
                                       const std::optional<std::string>& runtime_dir) {
  if (address && !address->empty()) {
    if (address->find("autolaunch:") != std::string::npos) return std::nullopt;
    return address;
  }
  if (!runtime_dir || runtime_dir->empty()) return std::nullopt;
  const std::string socket = *runtime_dir + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

// The portal's "color-scheme": 1 prefers dark, 2 light, 0 no preference.
std::optional<std::uint32_t> portal_color_scheme(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, &error);
  std::optional<std::uint32_t> scheme;
  if (answer != nullptr) {
    GVariant* value = g_variant_get_child_value(answer, 0);
    // "Read" wraps the value in one or two variants.
    while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
      scheme = g_variant_get_uint32(value);
    if (value != nullptr) g_variant_unref(value);
    g_variant_unref(answer);
  }
  g_clear_error(&error);
  (void)g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return scheme;
}

// GNOME's own setting; the schema and its key are looked up first, since opening settings of a
// missing schema aborts the process.
bool gnome_prefers_dark() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) return false;
  bool dark = false;
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* value = g_settings_get_string(settings, "color-scheme");
    dark = value != nullptr && std::string_view(value) == "prefer-dark";
    g_free(value);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return dark;
}

}  // namespace

std::optional<OsVersion> version_numbers(std::string_view text) {
  std::int64_t numbers[3] = {0, 0, 0};
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < 3) {
    const std::size_t start = i;
    std::int64_t n = 0;
    while (i < text.size() && base::ascii::is_digit(text[i]) && i - start < 9) n = n * 10 + (text[i++] - '0');
    if (i == start) break;
    numbers[count++] = n;
    if (i >= text.size() || text[i] != '.') break;
    ++i;
  }
  if (count == 0) return std::nullopt;
  return OsVersion{numbers[0], numbers[1], numbers[2]};
}

LinuxSystemFacts::LinuxSystemFacts() : LinuxSystemFacts(Sources{}) {}
LinuxSystemFacts::LinuxSystemFacts(Sources sources) : sources_(std::move(sources)) {}

std::optional<std::string> LinuxSystemFacts::env(std::string_view name) const {
  if (sources_.getenv) return sources_.getenv(name);
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string LinuxSystemFacts::os_name() { return "linux"; }

std::optional<std::string> LinuxSystemFacts::os_version() {
  for (const auto& path : sources_.os_release) {
    // "/etc/os-release" is a link to the file under "/usr/lib" on most systems.
    auto text =
        base::files::read_whole(path, {.follow = base::files::Follow::yes, .at_most = kReleaseMostBytes});
    if (!text) continue;
    if (auto id = os_release_version(*text); id && plain_version(*id)) return id;
  }
  struct utsname names {};
  if (::uname(&names) == 0)
    if (auto v = version_numbers(names.release)) return version_text(*v);
  return std::nullopt;
}

std::optional<std::string> LinuxSystemFacts::interface_style() {
  if (auto address = session_bus(env("DBUS_SESSION_BUS_ADDRESS"), env("XDG_RUNTIME_DIR"))) {
    if (portal_color_scheme(*address) == 1u) return "Dark";
  }
  if (gnome_prefers_dark()) return "Dark";
  return std::nullopt;
}

std::vector<std::string> LinuxSystemFacts::preferred_languages() {
  std::vector<std::string> found;
  if (auto list = env("LANGUAGE"); list && !list->empty()) {
    std::string_view rest = *list;
    for (;;) {
      const auto colon = rest.find(':');
      if (auto language = locale_language(rest.substr(0, colon))) found.push_back(std::move(*language));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!found.empty()) return found;
  }
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = env(name);
    if (!value || value->empty()) continue;
    if (auto language = locale_language(*value)) found.push_back(std::move(*language));
    break;
  }
  return found;
}

std::unique_ptr<SystemFacts> host_facts() { return std::make_unique<LinuxSystemFacts>(); }

}  // namespace recorder_core::upload::environment::platform
