// Global shortcuts on an X display: each chord is a passive key grab on the root window of
// GDK's own display, made for every state of Caps Lock and Num Lock, which the chord does not
// care about. Presses are heard by a filter on the root window, on the main thread.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "shell/accelerator.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/platform/desktop.hpp"

namespace shell::platform {

namespace {

using accelerator::Accelerator;

constexpr unsigned kChordMods = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

class DesktopGlobalShortcut final : public global_shortcut::GlobalShortcut {
 public:
  explicit DesktopGlobalShortcut(GdkDisplay* display)
      : display_(display), xdisplay_(GDK_DISPLAY_XDISPLAY(display)), main_(std::this_thread::get_id()) {
    root_ = gdk_get_default_root_window();
    // A held chord then repeats as presses only, with no release between them.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(xdisplay_, True, &detectable);
    gdk_window_add_filter(root_, &DesktopGlobalShortcut::filter, this);
  }
  ~DesktopGlobalShortcut() override {
    if (std::this_thread::get_id() == main_) gdk_window_remove_filter(root_, &DesktopGlobalShortcut::filter, this);
  }

  std::expected<void, std::string> register_shortcut(std::string_view shortcut,
                                                     global_shortcut::Pressed pressed) override {
    auto chord = accelerator::read(shortcut);
    if (!chord) return std::unexpected(global_shortcut::unreadable(shortcut));
    return on_main<std::expected<void, std::string>>(
        [this, chord = *chord, text = std::string(shortcut), pressed = std::move(pressed)]() mutable {
          return grab(chord, std::move(text), std::move(pressed));
        },
        std::unexpected(std::string("the desktop did not answer")));
  }

  void unregister_shortcut(std::string_view shortcut) override {
    auto chord = accelerator::read(shortcut);
    if (!chord) return;
    on_main<bool>(
        [this, chord = *chord] {
          ungrab(chord);
          return true;
        },
        false);
  }

  bool is_registered(std::string_view shortcut) const override {
    auto chord = accelerator::read(shortcut);
    std::lock_guard lock(mutex_);
    return chord && grabs_.contains(*chord);
  }

 private:
  struct Grab {
    std::string text;
    global_shortcut::Pressed pressed;
    KeyCode code = 0;
    unsigned mods = 0;
    std::vector<unsigned> variants;  // the lock states grabbed
    bool held = false;
  };

  // Xlib and GDK want the main thread; another thread waits a little for it.
  template <class R, class F>
  R on_main(F work, R late) const {
    if (std::this_thread::get_id() == main_) return work();
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto answer = task->get_future();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::shared_ptr<std::packaged_task<R()>>*>(data))->operator()();
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<std::packaged_task<R()>>(task),
        +[](gpointer data) { delete static_cast<std::shared_ptr<std::packaged_task<R()>>*>(data); });
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return late;
    return answer.get();
  }

  // The modifier Num Lock sets, from the keyboard's modifier map; 0 when no modifier holds it.
  unsigned num_lock_mask() const {
    const KeyCode num_lock = XKeysymToKeycode(xdisplay_, XK_Num_Lock);
    if (num_lock == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(xdisplay_);
    if (!map) return 0;
    unsigned mask = 0;
    for (int mod = 0; mod < 8 && !mask; ++mod)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[mod * map->max_keypermod + k] == num_lock) {
          mask = 1u << mod;
          break;
        }
    XFreeModifiermap(map);
    return mask;
  }

  static unsigned mods_of(const Accelerator& chord) {
    return (chord.control ? ControlMask : 0u) | (chord.shift ? ShiftMask : 0u) | (chord.alt ? Mod1Mask : 0u) |
           (chord.super ? Mod4Mask : 0u);
  }

  std::expected<void, std::string> grab(const Accelerator& chord, std::string text, global_shortcut::Pressed pressed) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = grabs_.find(chord); it != grabs_.end()) {
        it->second.text = std::move(text);
        it->second.pressed = std::move(pressed);
        return {};
      }
    }
    auto keyval = gdk_keyval_of(chord);
    const KeyCode code = keyval ? XKeysymToKeycode(xdisplay_, *keyval) : 0;
    if (code == 0) return std::unexpected("no key of this keyboard is `" + text + "`");
    const ::Window root = GDK_WINDOW_XID(root_);
    const unsigned mods = mods_of(chord);
    num_lock_ = num_lock_mask();
    std::vector<unsigned> variants;
    for (unsigned v : {0u, static_cast<unsigned>(LockMask), num_lock_, LockMask | num_lock_})
      if (std::find(variants.begin(), variants.end(), v) == variants.end()) variants.push_back(v);
    std::vector<unsigned> got;
    for (unsigned v : variants) {
      gdk_x11_display_error_trap_push(display_);
      XGrabKey(xdisplay_, code, mods | v, root, False, GrabModeAsync, GrabModeAsync);
      XSync(xdisplay_, False);
      if (gdk_x11_display_error_trap_pop(display_) != 0) {
        // Another client holds it: let go of what this grab got.
        for (unsigned g : got) ungrab_key(code, mods | g);
        base::log::info("the shortcut {} is held by another program", text);
        return std::unexpected("another program holds `" + text + "`");
      }
      got.push_back(v);
    }
    std::lock_guard lock(mutex_);
    grabs_.insert_or_assign(chord, Grab{std::move(text), std::move(pressed), code, mods, std::move(got), false});
    return {};
  }

  void ungrab_key(KeyCode code, unsigned mods) {
    gdk_x11_display_error_trap_push(display_);
    XUngrabKey(xdisplay_, code, mods, GDK_WINDOW_XID(root_));
    XSync(xdisplay_, False);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  void ungrab(const Accelerator& chord) {
    Grab grab;
    {
      std::lock_guard lock(mutex_);
      auto it = grabs_.find(chord);
      if (it == grabs_.end()) return;
      grab = std::move(it->second);
      grabs_.erase(it);
    }
    for (unsigned v : grab.variants) ungrab_key(grab.code, grab.mods | v);
  }

  // Main thread: a press or release of a grabbed chord; the locks do not count.
  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<DesktopGlobalShortcut*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    global_shortcut::Pressed pressed;
    std::string text;
    {
      std::lock_guard lock(self->mutex_);
      if (event->type == KeyRelease) {
        // The key's release ends the hold, whatever modifiers were let go of first. Without
        // detectable repeats a held key sends a release and a press at the same time.
        bool ours = false;
        for (auto& [chord, g] : self->grabs_)
          if (g.code == event->xkey.keycode) {
            ours = true;
            if (!self->repeats(*event)) g.held = false;
          }
        return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
      }
      const unsigned state = event->xkey.state & kChordMods;
      auto it = std::find_if(self->grabs_.begin(), self->grabs_.end(), [&](const auto& g) {
        return g.second.code == event->xkey.keycode && g.second.mods == state;
      });
      if (it == self->grabs_.end()) return GDK_FILTER_CONTINUE;
      Grab& g = it->second;
      if (g.held) return GDK_FILTER_REMOVE;
      g.held = true;
      pressed = g.pressed;
      text = g.text;
    }
    if (pressed) pressed(text);
    return GDK_FILTER_REMOVE;
  }

  // Whether the press queued right after this release is the same key at the same moment.
  bool repeats(const XEvent& release) const {
    if (XEventsQueued(xdisplay_, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(xdisplay_, &next);
    return next.type == KeyPress && next.xkey.keycode == release.xkey.keycode && next.xkey.time == release.xkey.time;
  }

  GdkDisplay* display_;
  ::Display* xdisplay_;
  GdkWindow* root_ = nullptr;
  std::thread::id main_;
  unsigned num_lock_ = 0;
  mutable std::mutex mutex_;
  std::map<Accelerator, Grab> grabs_;
};

}  // namespace

std::shared_ptr<global_shortcut::GlobalShortcut> make_desktop_global_shortcut() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::make_shared<DesktopGlobalShortcut>(display);
}

}  // namespace shell::platform
