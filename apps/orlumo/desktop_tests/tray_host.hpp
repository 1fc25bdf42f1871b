#pragma once
// For the desktop tests only: the StatusNotifier watcher and host a tray registers with, on the
// test's own session bus, served on a thread of its own; it reads the item's properties and its
// exported menu over dbusmenu, and sends the menu what a host sends.
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace travoline_orlumo::tray_host {

using namespace std::chrono_literals;

inline constexpr const char* kWatcherXml = R"(<node>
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

inline std::optional<Item> labelled(const std::vector<Item>& menu, const std::string& label) {
  for (const Item& i : menu)
    if (i.label == label) return i;
  return std::nullopt;
}

}  // namespace travoline_orlumo::tray_host
