#include <algorithm>

#include "base/ascii.hpp"
#include "recorder_core/capture/displays/platform.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::capture::target {

namespace {

using session::recording::KeptWord;

inline constexpr KeptWord DISPLAY{"capture.displayNotConnected"};
inline constexpr KeptWord NO_APP{"capture.noApp"};
inline constexpr KeptWord APP_NOT_OPEN{"capture.appNotOpen"};
inline constexpr KeptWord NO_WINDOW{"capture.noWindow"};
inline constexpr KeptWord WINDOW_CLOSED{"capture.windowClosed"};

bool listed_identity(const std::vector<displays::Display>& listed, std::string_view identity) {
  return std::ranges::any_of(listed, [&](const displays::Display& d) { return d.identity == identity; });
}

std::expected<Resolved, Unready> on_screen(const ChosenDisplay& chosen, const View& view) {
  const auto attached = view.displays().value_or(std::vector<displays::Attached>{});
  const auto listed = displays::listed_from(attached);
  if (listed.size() < 2) return Resolved{Resolved::AnyScreen{}};
  auto sought = displays::sought_of(chosen.identity);
  if (auto at = displays::found(attached, sought)) sought.number = attached[*at].number;
  auto hit = displays::found(attached, sought);
  if (!hit) return std::unexpected(Unready::DisplayNotConnected);
  const auto& shown = attached[attached[*hit].mirrors.value_or(*hit)];
  if (!shown.active || !listed_identity(listed, shown.identity))
    return std::unexpected(Unready::DisplayNotConnected);
  return Resolved{Resolved::OnDisplay{sought}};
}

}  // namespace

const std::string& says(Unready reason) {
  switch (reason) {
    case Unready::DisplayNotConnected:
      return DISPLAY.text();
    case Unready::NoApp:
      return NO_APP.text();
    case Unready::AppNotOpen:
      return APP_NOT_OPEN.text();
    case Unready::NoWindow:
      return NO_WINDOW.text();
    case Unready::WindowClosed:
      break;
  }
  return WINDOW_CLOSED.text();
}

bool System::alive(std::int32_t pid) const { return platform::alive(pid); }
std::optional<Running> System::running(std::int32_t pid) const { return platform::running(pid); }
std::optional<std::int32_t> System::with_bundle(std::string_view bundle) const {
  return platform::with_bundle(bundle);
}
bool System::window_exists(std::uint32_t number) const { return windows::exists(number); }
std::optional<std::string> System::title_of(std::uint32_t number) const { return windows::title_of(number); }
std::optional<std::vector<displays::Attached>> System::displays() const { return displays::platform::read(); }

std::optional<std::int32_t> app_now(const ChosenApp& app, const View& view) {
  if (app.pid && *app.pid > 0 && view.alive(*app.pid)) {
    // The pid is trusted only while it still belongs to the same app.
    auto now = view.running(*app.pid);
    if ((now ? now->bundle : std::nullopt) == app.bundle) return app.pid;
  }
  if (app.bundle) return view.with_bundle(*app.bundle);
  return std::nullopt;
}

std::expected<Resolved, Unready> resolve(const Choice& choice, const View& view) {
  switch (choice.kind) {
    case Kind::app: {
      if (!choice.app) return std::unexpected(Unready::NoApp);
      auto pid = app_now(*choice.app, view);
      if (!pid) return std::unexpected(Unready::AppNotOpen);
      return Resolved{Resolved::App{*pid}};
    }
    case Kind::window: {
      if (!choice.window) return std::unexpected(Unready::NoWindow);
      const auto [number, pid] = *choice.window;
      if (pid > 0 && view.alive(pid) && view.window_exists(number))
        return Resolved{Resolved::Window{number, pid}};
      return std::unexpected(Unready::WindowClosed);
    }
    case Kind::screen:
      break;
  }
  if (!choice.display) return Resolved{Resolved::AnyScreen{}};
  return on_screen(*choice.display, view);
}

std::expected<Resolved, Unready> for_recording() { return resolve(chosen(), System{}); }

void begin(const Resolved& target) {
  {
    std::lock_guard lock(IN_USE.mutex);
    IN_USE.target = target;
  }
  // After the unlock: a watcher that sees the new generation also sees the new target.
  watch::WATCHES.fetch_add(1, std::memory_order_seq_cst);
}

void reset_for_tests() {
  {
    std::lock_guard lock(CHOSEN.mutex);
    CHOSEN.choice = {};
  }
  std::lock_guard lock(IN_USE.mutex);
  IN_USE.target = {};
}

Resolved in_use() {
  std::lock_guard lock(IN_USE.mutex);
  return IN_USE.target;
}

bool in_scope(std::int32_t pid) {
  const Resolved target = in_use();
  if (const auto* app = std::get_if<Resolved::App>(&target.value)) return app->pid == pid;
  if (const auto* window = std::get_if<Resolved::Window>(&target.value)) return window->pid == pid;
  return true;
}

bool is_regular(std::int32_t pid) {
  auto app = platform::running(pid);
  return app && app->regular;
}

bool is_a_view_service(const std::optional<std::string>& bundle) {
  if (!bundle) return false;
  return base::ascii::equals_ignoring_case(*bundle, "com.apple.appkit.xpc.openAndSavePanelService") ||
         base::ascii::equals_ignoring_case(*bundle, "com.apple.appkit.xpc.documentPopoverViewService");
}

std::int32_t menu_bar_app_if(std::int32_t pid, bool agent, double x, double y,
                             const std::function<std::optional<std::int32_t>()>& regular_in_front,
                             const std::function<std::optional<std::int32_t>(double, double)>& hit_pid,
                             std::int32_t own_pid) {
  if (!agent) return pid;
  auto front = regular_in_front();
  if (!front || *front == pid) return pid;
  auto hit = hit_pid(x, y);
  if (!hit || *hit != *front) return pid;
  // This program's own menus stay the agent's.
  if (*front == own_pid) return pid;
  return *front;
}

std::int32_t menu_bar_app_of_press(std::int32_t pid, double x, double y) {
  return platform::menu_bar_app_of_press(pid, x, y);
}

}  // namespace recorder_core::capture::target
