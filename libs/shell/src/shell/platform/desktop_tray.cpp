// The desktop's tray: an indicator per icon, its picture written as a PNG into a private folder
// of the runtime directory. An indicator always has its menu attached and reports no pointer
// events, so it is never placed and never opens its menu on request; the host's opening and
// closing of the exported menu are heard on its root item.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <fmt/format.h>

#include "base/log.hpp"
#include "shell/platform/desktop.hpp"
#include "shell/platform/headless_tray.hpp"

namespace shell::platform {

namespace {

// The folder for the pictures: made 0700, and used only when it is ours alone.
std::optional<std::string> picture_folder() {
  const char* prg = g_get_prgname();
  std::string dir = fmt::format("{}/{}-tray", g_get_user_runtime_dir(), prg ? prg : "shell");
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return std::nullopt;
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir;
}

// The colour the menu bar draws its text in; indicator hosts tint no picture themselves.
GdkRGBA menu_bar_foreground() {
  GtkWidget* bar = gtk_menu_bar_new();
  g_object_ref_sink(bar);
  GdkRGBA colour{};
  gtk_style_context_get_color(gtk_widget_get_style_context(bar), GTK_STATE_FLAG_NORMAL, &colour);
  g_object_unref(bar);
  return colour;
}

class DesktopTray : public tray::Tray {
 public:
  std::expected<void, std::string> add(tray::Icon icon, tray::Listener listener) override {
    std::string id = icon.id;
    auto added = state_.add(std::move(icon), std::move(listener));
    if (added) render(id);
    return added;
  }
  bool update(const tray::Icon& icon) override { return changed(icon.id, state_.update(icon)); }
  bool remove(std::string_view id) override {
    if (!state_.remove(id)) return false;
    on_main([this, id = std::string(id)] {
      auto it = shown_.find(id);
      if (it == shown_.end()) return;
      app_indicator_set_status(it->second.indicator, APP_INDICATOR_STATUS_PASSIVE);
      if (it->second.root) {
        g_signal_handler_disconnect(it->second.root, it->second.heard);
        g_object_unref(it->second.root);
      }
      g_object_unref(it->second.indicator);
      if (it->second.keys) g_object_unref(it->second.keys);
      shown_.erase(it);
    });
    return true;
  }
  std::optional<tray::Rect> rect(std::string_view) const override { return std::nullopt; }
  bool set_menu(std::string_view id, std::optional<tray::TrayMenu> menu) override {
    return changed(id, state_.set_menu(id, std::move(menu)));
  }
  bool insert_entry(std::string_view id, std::size_t index, tray::Entry entry) override {
    return changed(id, state_.insert_entry(id, index, std::move(entry)));
  }
  bool remove_entry(std::string_view id, std::size_t index) override {
    return changed(id, state_.remove_entry(id, index));
  }
  bool set_entry(std::string_view id, std::size_t index, tray::Entry entry) override {
    return changed(id, state_.set_entry(id, index, std::move(entry)));
  }
  bool show_menu(std::string_view) override { return false; }
  bool menu_opens_itself() const override { return true; }

 private:
  struct Shown {
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;  // attached once, its items replaced
    GtkAccelGroup* keys = nullptr;
    int pictures = 0;
    Bytes drawn;  // the last picture's pixels, as written
    DbusmenuMenuitem* root = nullptr;
    gulong heard = 0;
  };

  struct Heard {
    DesktopTray* tray;
    std::string icon;
  };

  // The host sends "opened" and "closed" to the exported menu's root item; the root is made
  // again when the menu is attached, so it is looked up after every change.
  void listen_to_root(const std::string& id, Shown& s) {
    DbusmenuServer* server = nullptr;
    g_object_get(s.indicator, "dbus-menu-server", &server, nullptr);
    if (!server) return;
    DbusmenuMenuitem* root = nullptr;
    g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
    g_object_unref(server);
    if (root == s.root) {
      if (root) g_object_unref(root);
      return;
    }
    if (s.root) {
      g_signal_handler_disconnect(s.root, s.heard);
      g_object_unref(s.root);
    }
    s.root = root;
    s.heard = 0;
    if (!root) return;
    s.heard = g_signal_connect_data(
        root, DBUSMENU_MENUITEM_SIGNAL_EVENT,
        G_CALLBACK((+[](DbusmenuMenuitem*, const gchar* name, GVariant*, guint, gpointer p) -> gboolean {
          auto* h = static_cast<Heard*>(p);
          std::string_view event = name ? name : "";
          if (event == DBUSMENU_MENUITEM_EVENT_OPENED || event == DBUSMENU_MENUITEM_EVENT_CLOSED)
            h->tray->state_.system_opens_menu(h->icon, event == DBUSMENU_MENUITEM_EVENT_OPENED);
          return FALSE;
        })),
        new Heard{this, id}, [](gpointer p, GClosure*) { delete static_cast<Heard*>(p); }, GConnectFlags(0));
  }

  static void on_main(std::function<void()> work) {
    auto* job = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  bool changed(std::string_view id, bool done) {
    if (done) render(std::string(id));
    return done;
  }

  void render(std::string id) {
    on_main([this, id] {
      auto icon = state_.icon(id);
      if (!icon) return;
      Shown& s = shown_[id];
      if (!s.indicator) {
        s.indicator = app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        s.menu = gtk_menu_new();
        g_object_ref_sink(s.menu);
        s.keys = gtk_accel_group_new();
        gtk_menu_set_accel_group(GTK_MENU(s.menu), s.keys);
        app_indicator_set_menu(s.indicator, GTK_MENU(s.menu));
        app_indicator_set_status(s.indicator, APP_INDICATOR_STATUS_ACTIVE);
      }
      if (icon->image) picture(id, s, *icon->image, icon->tooltip);
      app_indicator_set_label(s.indicator, icon->title.c_str(), icon->title.c_str());
      app_indicator_set_title(s.indicator, icon->tooltip.c_str());
      fill(id, s);
      listen_to_root(id, s);
    });
  }

  void picture(const std::string& id, Shown& s, const tray::Image& image, const std::string& tooltip) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4)
      return;
    // A picture set again unchanged (every refresh sets one) writes nothing.
    Bytes wanted = image.rgba;
    wanted.push_back(image.is_template ? '\1' : '\0');
    wanted += std::to_string(image.width);
    if (s.pictures > 0 && wanted == s.drawn) return;
    auto folder = picture_folder();
    if (!folder) {
      base::log::warning("the tray has no private folder for its pictures");
      return;
    }
    Bytes pixels = image.rgba;
    if (image.is_template) {
      GdkRGBA fg = menu_bar_foreground();
      for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        pixels[i] = static_cast<char>(fg.red * 255);
        pixels[i + 1] = static_cast<char>(fg.green * 255);
        pixels[i + 2] = static_cast<char>(fg.blue * 255);
      }
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(pixels.data()), GDK_COLORSPACE_RGB,
                                                 TRUE, 8, static_cast<int>(image.width),
                                                 static_cast<int>(image.height), static_cast<int>(image.width * 4),
                                                 nullptr, nullptr);
    // A new name each time: hosts cache a picture by its name.
    std::string name = fmt::format("{}-{}", id, ++s.pictures);
    std::string path = fmt::format("{}/{}.png", *folder, name);
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr)) {
      base::log::warning("the tray picture was not written: {}", error ? error->message : "");
      g_clear_error(&error);
    } else {
      s.drawn = std::move(wanted);
      app_indicator_set_icon_full(s.indicator, path.c_str(), tooltip.c_str());
      if (s.pictures > 1) unlink(fmt::format("{}/{}-{}.png", *folder, id, s.pictures - 1).c_str());
    }
    g_object_unref(pixbuf);
  }

  struct Choice {
    DesktopTray* tray;
    std::string icon;
    std::string entry;
  };

  // The shell's label form: "&&" stands for one "&".
  static std::string shown_label(std::string_view label) {
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
      out += label[i];
      if (label[i] == '&' && i + 1 < label.size() && label[i + 1] == '&') ++i;
    }
    return out;
  }

  void fill(const std::string& id, Shown& s) {
    GtkWidget* menu = s.menu;
    gtk_container_foreach(GTK_CONTAINER(menu), [](GtkWidget* item, gpointer) { gtk_widget_destroy(item); }, nullptr);
    for (const tray::Entry& e : state_.menu(id).value_or(tray::TrayMenu{})) {
      GtkWidget* item = nullptr;
      const std::string label = shown_label(e.label);
      if (e.kind == tray::Entry::Kind::separator) {
        item = gtk_separator_menu_item_new();
      } else if (e.kind == tray::Entry::Kind::check) {
        item = gtk_check_menu_item_new_with_label(label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e.checked);
      } else {
        item = gtk_menu_item_new_with_label(label.c_str());
      }
      gtk_widget_set_sensitive(item, e.enabled);
      // The key equivalent, which the exported menu carries as the item's shortcut.
      if (e.kind != tray::Entry::Kind::separator && !e.accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        if (auto gtk = gtk_accelerator(e.accelerator)) gtk_accelerator_parse(gtk->c_str(), &key, &mods);
        if (key) gtk_widget_add_accelerator(item, "activate", s.keys, key, mods, GTK_ACCEL_VISIBLE);
      }
      if (e.kind != tray::Entry::Kind::separator) {
        g_signal_connect_data(
            item, "activate", G_CALLBACK((+[](GtkMenuItem*, gpointer p) {
              auto* c = static_cast<Choice*>(p);
              c->tray->state_.choose(c->icon, c->entry);
            })),
            new Choice{this, id, e.id}, [](gpointer p, GClosure*) { delete static_cast<Choice*>(p); },
            GConnectFlags(0));
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
  }

  HeadlessTray state_;  // what is shown, kept as the in-memory tray keeps it
  std::map<std::string, Shown> shown_;  // main thread
};

}  // namespace

std::shared_ptr<tray::Tray> make_desktop_tray() { return std::make_shared<DesktopTray>(); }

}  // namespace shell::platform
