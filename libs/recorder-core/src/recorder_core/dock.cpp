#include "recorder_core/dock.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "recorder_core/host.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/setup.hpp"
#include "recorder_core/update.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::dock {

namespace {

struct TakenDown {
  std::mutex mutex;
  std::set<std::string, std::less<>> labels;
};
TakenDown& TAKEN_DOWN() {
  static TakenDown t;
  return t;
}

bool is_dock_label(std::string_view label) {
  auto all = dock_labels();
  return std::ranges::find(all, label) != all.end();
}

}  // namespace

std::vector<std::string> dock_labels() {
  std::vector<std::string> out{"main", "settings", "setup", "update"};
  for (auto l : host::host()->app_windows) out.emplace_back(l);
  return out;
}

shell::ActivationPolicy presence(std::optional<std::string_view> label) {
  return label && is_dock_label(*label) ? shell::ActivationPolicy::regular : shell::ActivationPolicy::accessory;
}

void show_in_front(const shell::App& app, const shell::Window& window) {
  before_showing(app, window.label());
  (void)window.unminimize();
  (void)window.show();
  (void)window.focus();
}

void before_showing(const shell::App& app, std::string_view label) {
  {
    auto& t = TAKEN_DOWN();
    std::lock_guard lock(t.mutex);
    if (auto it = t.labels.find(label); it != t.labels.end()) t.labels.erase(it);
  }
  app.set_activation_policy(shell::ActivationPolicy::regular);
}

void after_hiding(const shell::App& app, std::string_view label) {
  {
    auto& t = TAKEN_DOWN();
    std::lock_guard lock(t.mutex);
    t.labels.emplace(label);
  }
  if (app.is_main_thread())
    settle(app);
  else
    (void)app.post([](shell::App& a) { settle(a); });
}

// The shell answers from what it last heard of each window, so holding the lock across the
// questions never waits on the main thread.
std::vector<Open> open_windows(const shell::App& app) {
  auto& t = TAKEN_DOWN();
  std::lock_guard lock(t.mutex);
  std::vector<Open> out;
  for (auto& label : dock_labels()) {
    auto w = app.window(label);
    if (!w) continue;
    const bool visible = w->is_visible();
    const bool minimized = w->is_minimized();
    if (visible || (minimized && !t.labels.contains(label))) out.push_back(Open{label, minimized});
  }
  return out;
}

void settle(const shell::App& app) {
  const bool any = !open_windows(app).empty();
  app.set_activation_policy(any ? shell::ActivationPolicy::regular : shell::ActivationPolicy::accessory);
  if (!any && app.is_main_thread() && app.is_active()) app.deactivate();
}

bool bring_forward(shell::App& app) {
  auto open = open_windows(app);
  if (open.empty()) return false;
  if (std::ranges::any_of(open, [](const Open& o) { return !o.minimized; })) {
    if (app.is_main_thread()) app.activate();
    return true;
  }
  for (auto& o : open) {
    if (o.label == "main")
      window::show(app);
    else if (o.label == "setup")
      setup::show(app);
    else if (o.label == "settings")
      settings::show(app);
    else if (o.label == "update")
      update::show(app);
  }
  return true;
}

void put_back_on_focus(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::focused || !is_dock_label(window.label())) return;
  bool was = false;
  {
    auto& t = TAKEN_DOWN();
    std::lock_guard lock(t.mutex);
    if (auto it = t.labels.find(window.label()); it != t.labels.end()) {
      t.labels.erase(it);
      was = true;
    }
  }
  if (was)
    if (auto app = window.app()) settle(*app);
}

bool taken_down(std::string_view label) {
  auto& t = TAKEN_DOWN();
  std::lock_guard lock(t.mutex);
  return t.labels.contains(label);
}

void reset_for_tests() {
  auto& t = TAKEN_DOWN();
  std::lock_guard lock(t.mutex);
  t.labels.clear();
}

}  // namespace recorder_core::dock
