#include "recorder_core/app_window.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/threads.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/settings.hpp"

namespace recorder_core::app_window {

namespace {

constexpr auto kLeaveFullScreenFor = std::chrono::seconds(3);

bool is_host_label(std::string_view label) {
  const auto h = host::host();
  return std::ranges::find(h->app_windows, label) != h->app_windows.end();
}

struct Leaving {
  std::mutex mutex;
  std::vector<std::string> labels;
};
Leaving& LEAVING() {
  static Leaving l;
  return l;
}

// The labels whose end of full screen is listened for; the main thread's alone.
thread_local std::vector<std::string> HEARING;

// On Linux the end arrives as the window's left_full_screen event; listening is noting it.
bool hear_the_end_of_full_screen(std::string_view label) {
  if (std::ranges::find(HEARING, label) == HEARING.end()) HEARING.emplace_back(label);
  return true;
}

}  // namespace

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::expected<shell::Window, std::string> existing_or_built(shell::App& app, std::string_view label) {
  if (auto w = app.window(label)) return *w;
  const auto& configured = app.context().windows;
  auto it = std::ranges::find_if(configured, [&](const shell::WindowConfig& c) { return c.label == label; });
  if (it == configured.end()) return std::unexpected("no window \"" + std::string(label) + "\" is configured");
  auto built = app.build_window(*it);
  if (built) settings::paint(*built);
  return built;
}

bool show(shell::App& app, std::string_view label) {
  if (!is_host_label(label)) return false;
  auto w = existing_or_built(app, label);
  if (!w) return false;
  dock::show_in_front(app, *w);
  return true;
}

void hide(const shell::App& app, std::string_view label) {
  base::log::debug("app_window::hide {}", label);
  if (!is_host_label(label)) return;
  auto w = app.window(label);
  if (!w)
    hidden(app, label);
  else
    out_of_full_screen_then_hidden(app, *w, label);
}

void hidden(const shell::App& app, std::string_view label) {
  if (auto w = app.window(label)) (void)w->hide();
  dock::after_hiding(app, label);
  shell::App a = app;
  host::host()->window_hidden(a, label);
}

void out_of_full_screen_then_hidden(const shell::App& app, const shell::Window& window, std::string_view label) {
  const bool full = window.is_full_screen().value_or(false);
  if (!full || !app.is_main_thread() || !hear_the_end_of_full_screen(label)) {
    (void)window.set_full_screen(false);
    hidden(app, label);
    return;
  }
  {
    auto& l = LEAVING();
    std::lock_guard lock(l.mutex);
    if (std::ranges::find(l.labels, label) == l.labels.end()) l.labels.emplace_back(label);
  }
  (void)window.set_full_screen(false);
  // The time limit for an end that never comes.
  try {
    base::threads::spawn("leave-full-screen", [weak = app.weak(), label = std::string(label)](std::stop_token) {
      auto clock = clock_seam().get();
      clock->sleep_for(kLeaveFullScreenFor);
      auto app = weak.lock();
      if (!app) return;
      (void)app->post([label](shell::App& a) {
        if (take_leaving(label)) hidden(a, label);
      });
    }).detach();
  } catch (const std::system_error&) {
    base::log::warning("the full-screen time limit could not start");
  }
}

bool take_leaving(std::string_view label) {
  auto& l = LEAVING();
  std::lock_guard lock(l.mutex);
  const bool was = std::ranges::find(l.labels, label) != l.labels.end();
  std::erase(l.labels, std::string(label));
  return was;
}

void hear_left_full_screen(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::left_full_screen) return;
  if (std::ranges::find(HEARING, window.label()) == HEARING.end()) return;
  if (!take_leaving(window.label())) return;
  auto app = window.app();
  if (!app) return;
  (void)app->post([label = window.label()](shell::App& a) { hidden(a, label); });
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || !is_host_label(window.label())) return;
  event.prevent_close();
  auto app = window.app();
  if (!app) return;
  if (auto w = app->window(window.label()))
    out_of_full_screen_then_hidden(*app, *w, window.label());
  else
    hidden(*app, window.label());
}

void minimize_all(const shell::App& app) {
  for (auto label : host::host()->app_windows) {
    auto w = app.window(label);
    if (!w || !w->is_visible() || w->is_minimized()) continue;
    if (w->is_full_screen().value_or(false)) {
      hide(app, label);
      continue;
    }
    if (!w->minimize()) hide(app, label);
  }
}

void reset_for_tests() {
  auto& l = LEAVING();
  std::lock_guard lock(l.mutex);
  l.labels.clear();
  HEARING.clear();
}

}  // namespace recorder_core::app_window
