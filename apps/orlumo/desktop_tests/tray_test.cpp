// The real program's tray on a virtual display: the test plays the StatusNotifier watcher and
// host on a session bus of its own and reads and drives the exported menu over dbusmenu.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "pictures.hpp"
#include "webdriver.hpp"

namespace {

using namespace std::chrono_literals;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::Session;
using shell::testing::TopWindow;
using shell::testing::within;

const std::string kIpc = "globalThis.__TRAVOLINE_IPC__";

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// One menu entry as the exported layout gives it.
struct Item {
  int id = 0;
  std::string type;  // "standard" or "separator"
  std::string label;
  bool enabled = true;
  std::string toggle;  // "checkmark" or ""
  int state = -1;      // the tick: 1, 0, or -1 for none
  std::vector<std::vector<std::string>> shortcut;
};

// The watcher and host: serves the bus on a thread of its own and remembers the item that
// registers.
class Watcher {
 public:
  Watcher() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
      problem_ = error ? error->message : "no session bus";
      g_clear_error(&error);
      g_main_context_pop_thread_default(context_);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* w = static_cast<Watcher*>(self);
          if (std::string_view(method) == "RegisterStatusNotifierItem") {
            const gchar* path = nullptr;
            g_variant_get(params, "(&s)", &path);
            std::lock_guard lock(w->mutex_);
            w->item_bus_ = sender;
            w->item_path_ = path && path[0] == '/' ? path : "/StatusNotifierItem";
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
           gpointer self) -> GVariant* {
          auto* w = static_cast<Watcher*>(self);
          std::string_view p = property;
          if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
          if (p == "ProtocolVersion") return g_variant_new_int32(0);
          std::lock_guard lock(w->mutex_);
          GVariantBuilder items;
          g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
          if (!w->item_bus_.empty()) g_variant_builder_add(&items, "s", (w->item_bus_ + w->item_path_).c_str());
          return g_variant_builder_end(&items);
        },
        nullptr,
        {}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, &error);
    if (!owned) {
      problem_ = error ? error->message : "the watcher's name was not given";
      g_clear_error(&error);
    } else {
      g_variant_unref(owned);
    }
    g_main_context_pop_thread_default(context_);
    loop_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      while (!done_) g_main_context_iteration(context_, FALSE), std::this_thread::sleep_for(5ms);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~Watcher() {
    done_ = true;
    if (loop_.joinable()) loop_.join();
    if (bus_) g_object_unref(bus_);
    g_main_context_unref(context_);
  }
  const std::string& problem() const { return problem_; }
  bool registered() {
    std::lock_guard lock(mutex_);
    return !item_bus_.empty();
  }

  // A property of the item.
  GVariant* item_property(const char* name) {
    std::string bus, path;
    {
      std::lock_guard lock(mutex_);
      bus = item_bus_;
      path = item_path_;
    }
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, bus.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (!answer) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    g_variant_unref(answer);
    return value;
  }
  std::string item_text(const char* name) {
    GVariant* v = item_property(name);
    if (!v) return "<none>";
    std::string text = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "";
    g_variant_unref(v);
    return text;
  }
  std::string menu_path() {
    GVariant* v = item_property("Menu");
    if (!v) return {};
    std::string path = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    return path;
  }

  std::vector<Item> menu() {
    std::vector<Item> items;
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, bus().c_str(), menu_path().c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (!answer) return items;
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(answer, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      Item item;
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}@av)", &item.id, &props, nullptr);
      GVariantDict dict;
      g_variant_dict_init(&dict, props);
      const gchar* text = nullptr;
      item.type = g_variant_dict_lookup(&dict, "type", "&s", &text) ? text : "standard";
      if (g_variant_dict_lookup(&dict, "label", "&s", &text)) item.label = text;
      gboolean enabled = TRUE;
      if (g_variant_dict_lookup(&dict, "enabled", "b", &enabled)) item.enabled = enabled;
      if (g_variant_dict_lookup(&dict, "toggle-type", "&s", &text)) item.toggle = text;
      gint32 state = -1;
      if (g_variant_dict_lookup(&dict, "toggle-state", "i", &state)) item.state = state;
      if (GVariant* keys = g_variant_dict_lookup_value(&dict, "shortcut", G_VARIANT_TYPE("aas"))) {
        for (gsize k = 0; k < g_variant_n_children(keys); ++k) {
          GVariant* one = g_variant_get_child_value(keys, k);
          gsize n = 0;
          const gchar** parts = g_variant_get_strv(one, &n);
          item.shortcut.emplace_back(parts, parts + n);
          g_free(parts);
          g_variant_unref(one);
        }
        g_variant_unref(keys);
      }
      g_variant_dict_clear(&dict);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
      items.push_back(std::move(item));
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(answer);
    return items;
  }

  // What the host sends the menu: "clicked" on an item, "opened" and "closed" on the root (0).
  bool event(int id, const char* name) {
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, bus().c_str(), menu_path().c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, name, g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (!answer) return false;
    g_variant_unref(answer);
    return true;
  }

 private:
  std::string bus() {
    std::lock_guard lock(mutex_);
    return item_bus_;
  }
  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string problem_;
  std::thread loop_;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::string item_bus_;
  std::string item_path_;
};

std::optional<Item> labelled(const std::vector<Item>& menu, const std::string& label) {
  for (const Item& i : menu)
    if (i.label == label) return i;
  return std::nullopt;
}

class OrlumoTray : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus of the test's own";
    watcher_.emplace();
    if (!watcher_->problem().empty()) GTEST_SKIP() << "the watcher cannot start: " << watcher_->problem();
    auto desktop = Desktop::open({.screen = "1280x800x24", .accessibility = true, .window_manager = true});
    if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
    desktop_ = std::move(*desktop);
  }
  std::optional<TopWindow> shown(int width, int height) {
    for (auto& w : shell::testing::top_windows(desktop_->display()))
      if (w.viewable && w.width == width && w.height == height) return w;
    return std::nullopt;
  }
  Json page(Session& s, const std::string& promise) {
    auto answer = s.execute_async(shell::testing::settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
  // The id of the entry with that label; -1 (no entry) when there is none.
  int id_of(const std::string& label) {
    auto item = labelled(watcher_->menu(), label);
    return item ? item->id : -1;
  }
  std::string status() {
    auto menu = watcher_->menu();
    return menu.empty() ? "<no menu>" : menu.front().label;
  }

  std::optional<Watcher> watcher_;
  std::unique_ptr<Desktop> desktop_;
};

TEST_F(OrlumoTray, TheExportedMenuOpensHomeAndDrivesARecording) {
  auto s = desktop_->session(ORLUMO_BINARY, {"--automation=home"});
  ASSERT_TRUE(s.has_value()) << s.error();
  ASSERT_TRUE(within(20s, [&] { return watcher_->registered() && watcher_->menu().size() == 19; }))
      << "the tray never registered its 19 entries";
  auto menu = watcher_->menu();
  std::vector<std::string> labels;
  for (const Item& i : menu) labels.push_back(i.type == "separator" ? "-" : i.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Not recording", "-", "Start recording", "Pause recording",
                                              "Show steps", "Discard recording", "Open in Finder", "-", "Screen",
                                              "App", "Window", "-", "Open Travoline Orlumo", "Open Library",
                                              "Settings…", "Check for Updates…", "Send Feedback…", "-",
                                              "Quit Travoline Orlumo"}));
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_FALSE(menu[3].enabled) << "pause while idle";
  EXPECT_FALSE(menu[15].enabled) << "no update endpoint";
  EXPECT_EQ(menu[8].toggle, "checkmark");
  EXPECT_EQ(menu[8].state, 1) << "the screen is the target";
  EXPECT_EQ(menu[9].state, 0);

  // The launch reveals the panel with no icon place to wait for; hide it, then open it from
  // the menu.
  ASSERT_TRUE(within(20s, [&] { return shown(320, 384).has_value(); })) << "the home panel never showed";
  std::this_thread::sleep_for(3500ms);  // the launch's settling is over within 3 s
  EXPECT_EQ(page(**s, kIpc + ".invoke('hide_home', {})"), (Json{{"ok", nullptr}}));
  ASSERT_TRUE(within(10s, [&] { return !shown(320, 384).has_value(); }));
  ASSERT_TRUE(watcher_->event(id_of("Open Travoline Orlumo"), "clicked"));
  std::optional<TopWindow> home;
  ASSERT_TRUE(within(10s, [&] { return (home = shown(320, 384)).has_value(); })) << "clicked: no home panel";
  // The top right of the pointer's display, 8 points in and 6 below the work area's top.
  EXPECT_EQ(home->x, 1280 - 320 - 8);
  EXPECT_NEAR(home->y, 6, 2);
  EXPECT_TRUE(within(5s, [&] { return page(**s, "Promise.resolve(document.hasFocus())") == Json{{"ok", true}}; }))
      << "the panel did not take the focus";
  auto grab = shell::testing::grab_window(desktop_->display(), home->id, "home-from-the-tray");
  EXPECT_TRUE(grab.has_value()) << (grab ? "" : grab.error());

  // Another window taking the focus hides it.
  std::this_thread::sleep_for(200ms);  // past the 120 ms a new panel keeps its focus
  EXPECT_EQ(page(**s, kIpc + ".invoke('open_review', { index: null })"), (Json{{"ok", nullptr}}));
  EXPECT_TRUE(within(10s, [&] { return !shown(320, 384).has_value(); })) << "the home panel stayed";

  // A start needs 2 GiB free where the recordings go.
  struct statvfs room {};
  const char* data = std::getenv("XDG_DATA_HOME");
  if (statvfs(data ? data : "/tmp", &room) == 0 &&
      static_cast<unsigned long long>(room.f_bavail) * room.f_frsize < (3ull << 30))
    GTEST_SKIP() << "less than 3 GiB free on this machine: a recording would be refused for room";
  ASSERT_TRUE(watcher_->event(id_of("Start recording"), "clicked"));
  EXPECT_TRUE(within(20s, [&] { return status() == "Recording, no steps yet"; })) << status();
  EXPECT_EQ(watcher_->item_text("XAyatanaLabel"), "0");

  ASSERT_TRUE(watcher_->event(0, "opened"));
  ASSERT_TRUE(watcher_->event(id_of("Finish recording"), "clicked"));
  EXPECT_TRUE(within(20s, [&] { return status().starts_with("Stopped"); })) << status();
  EXPECT_EQ(watcher_->menu()[2].label, "Finish recording") << "slot 3 kept while the menu is open";
  ASSERT_TRUE(watcher_->event(0, "closed"));
  EXPECT_TRUE(within(10s, [&] { return watcher_->menu()[2].label == "Discard and record again"; }))
      << watcher_->menu()[2].label;
}

}  // namespace

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
