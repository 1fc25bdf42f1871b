#include "keyring.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace travoline_orlumo::keychain::testing {

namespace {

namespace fs = std::filesystem;

std::string taken(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// A connection of its own to the session bus, so no test call shares (or closes) the one
// the keychain uses.
std::expected<GDBusConnection*, std::string> own_session_bus() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) return std::unexpected(taken(error));
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) return std::unexpected(taken(error));
  return bus;
}

std::expected<GVariant*, std::string> call(GDBusConnection* bus, const char* dest, const char* path,
                                           const char* interface, const char* method, GVariant* args,
                                           const char* answer) {
  GError* error = nullptr;
  GVariant* got = g_dbus_connection_call_sync(bus, dest, path, interface, method, args, G_VARIANT_TYPE(answer),
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
  if (got == nullptr) return std::unexpected(taken(error));
  return got;
}

void end(GDBusConnection* bus) {
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

// The default collection's path, "/" while there is none.
std::expected<std::string, std::string> default_collection() {
  auto bus = own_session_bus();
  if (!bus) return std::unexpected(bus.error());
  auto got = call(*bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                  "ReadAlias", g_variant_new("(s)", "default"), "(o)");
  end(*bus);
  if (!got) return std::unexpected(got.error());
  const gchar* p = nullptr;
  g_variant_get(*got, "(&o)", &p);
  std::string path = p;
  g_variant_unref(*got);
  return path;
}

}  // namespace

std::expected<Keyring, std::string> Keyring::start(const fs::path& root) {
  if (auto owned = name_has_owner("org.freedesktop.secrets"); !owned)
    return std::unexpected("no session bus: " + owned.error());
  else if (*owned)
    return std::unexpected("another Secret Service is on this bus already");

  // The login password comes on standard input: an empty line makes an empty one. The shell
  // becomes the daemon, so ending the child ends the daemon.
  // No display: a prompt, should one be asked for, fails at once instead of waiting.
  std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
  for (auto& setting : private_folders(root)) argv.push_back(std::move(setting));
  argv.insert(argv.end(), {"sh", "-c", "exec gnome-keyring-daemon --foreground --unlock --components=secrets <<EOF\n\nEOF"});
  auto daemon = shell::testing::Child::spawn(argv);
  if (!daemon) return std::unexpected(daemon.error());
  Keyring keyring(std::move(*daemon));

  // Ready once it owns its name and its unlocked login collection is the default one.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    auto owned = name_has_owner("org.freedesktop.secrets");
    if (owned && *owned) {
      auto collection = default_collection();
      if (collection && *collection != "/") return keyring;
    }
    if (std::chrono::steady_clock::now() > until)
      return std::unexpected("gnome-keyring-daemon made no unlocked default collection");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::expected<bool, std::string> name_has_owner(const std::string& name) {
  auto bus = own_session_bus();
  if (!bus) return std::unexpected(bus.error());
  auto got = call(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                  g_variant_new("(s)", name.c_str()), "(b)");
  end(*bus);
  if (!got) return std::unexpected(got.error());
  gboolean owned = FALSE;
  g_variant_get(*got, "(b)", &owned);
  g_variant_unref(*got);
  return owned != FALSE;
}

std::expected<std::vector<std::string>, std::string> item_labels(const std::string& service,
                                                                 const std::string& account) {
  auto bus = own_session_bus();
  if (!bus) return std::unexpected(bus.error());
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
  g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
  auto found = call(*bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                    "SearchItems", g_variant_new("(a{ss})", &attributes), "(aoao)");
  if (!found) {
    end(*bus);
    return std::unexpected(found.error());
  }
  std::vector<std::string> labels;
  GVariantIter* unlocked = nullptr;
  GVariantIter* locked = nullptr;
  g_variant_get(*found, "(aoao)", &unlocked, &locked);
  for (GVariantIter* items : {unlocked, locked}) {
    const gchar* path = nullptr;
    while (g_variant_iter_next(items, "&o", &path)) {
      auto label = call(*bus, "org.freedesktop.secrets", path, "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Label"), "(v)");
      if (!label) continue;
      GVariant* value = nullptr;
      g_variant_get(*label, "(v)", &value);
      labels.emplace_back(g_variant_get_string(value, nullptr));
      g_variant_unref(value);
      g_variant_unref(*label);
    }
    g_variant_iter_free(items);
  }
  g_variant_unref(*found);
  end(*bus);
  return labels;
}

std::vector<std::string> private_folders(const fs::path& root) {
  std::vector<std::string> settings;
  for (const auto& [name, folder] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "data"},
                                     {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
                                     {"XDG_RUNTIME_DIR", "run"}}) {
    fs::create_directories(root / folder);
    fs::permissions(root / folder, fs::perms::owner_all);
    settings.push_back(std::string(name) + "=" + (root / folder).string());
  }
  return settings;
}

std::vector<fs::path> files_holding(const fs::path& root, const std::string& needle) {
  std::vector<fs::path> holding;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(needle) != std::string::npos) holding.push_back(it->path());
  }
  return holding;
}

TempFolder::TempFolder(const std::string& name) {
  static std::atomic<int> made{0};
  path = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()) + "-" + std::to_string(made++));
  fs::remove_all(path);
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace travoline_orlumo::keychain::testing
