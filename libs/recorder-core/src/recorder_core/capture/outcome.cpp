#include "recorder_core/capture/outcome.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/session/recording/feedback.hpp"

namespace recorder_core::capture::outcome {

namespace {

using windows::Listed;

bool ignored(std::span<const std::uint32_t> ignore, std::uint32_t number) {
  return std::find(ignore.begin(), ignore.end(), number) != ignore.end();
}

// Still the live watch, and not past its deadline.
bool current(std::uint64_t id, const base::clock::Clock& clock) {
  std::lock_guard lock(LIVE.mutex);
  return LIVE.live && LIVE.live->id == id && clock.now() <= LIVE.live->deadline;
}

// Ends the live watch when it is still this one; true when it was.
bool take_live(std::uint64_t id) {
  std::lock_guard lock(LIVE.mutex);
  if (!LIVE.live || LIVE.live->id != id) return false;
  LIVE.live.reset();
  return true;
}

std::optional<Outcome> serve(const Watching& watching, base::clock::Clock& clock) {
  Seen seen;
  for (;;) {
    clock.sleep_for(kLookEvery);
    if (!current(watching.id, clock)) return std::nullopt;
    const auto shown = windows::on_screen();
    const auto found = watching.from_the_menu_bar ? opened_from_the_menu_bar(watching.ignore, shown)
                                                  : first_opened(watching.ignore, shown, watching.pid, seen);
    if (found) return found;
  }
}

}  // namespace

base::threads::Served<Watching> WATCHER{kQueued, "", watch_presses};

base::Seam<Services>& services_seam() {
  static base::Seam<Services> seam([] {
    auto s = std::make_shared<Services>();
    s->outcome_seen = session::recording::outcome_seen;
    return s;
  });
  return seam;
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

Watching begun(const shell::App& app, std::uint64_t pressed_at, std::int32_t pid,
               const std::vector<windows::Listed>& on_screen, double x, double y) {
  const auto name = element::platform::running_name(pid);
  const bool from_the_menu_bar = name && element::is_menu_bar_name(*name);
  const auto& clock = *clock_seam().get();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(LIVE.mutex);
    id = ++LIVE.last_id;
    LIVE.live = Live{id, clock.now() + kWatchFor};
  }
  Watching watching{.app = app,
                    .x = x,
                    .y = y,
                    .pressed_at = pressed_at,
                    .id = id,
                    .pid = pid,
                    .from_the_menu_bar = from_the_menu_bar};
  // A menu-bar menu may be drawn by any process; the host's own new windows are all that count
  // otherwise.
  for (const Listed& w : on_screen) {
    if (from_the_menu_bar || w.pid == pid) watching.ignore.push_back(w.number);
  }
  return watching;
}

void begin(const shell::App& app, std::uint64_t pressed_at, std::int32_t pid,
           const std::vector<windows::Listed>& on_screen, double x, double y) {
  auto watching = begun(app, pressed_at, pid, on_screen, x, y);
  (void)WATCHER.channel()->try_send(std::move(watching));
}

void carry_on() {
  const auto& clock = *clock_seam().get();
  std::lock_guard lock(LIVE.mutex);
  if (LIVE.live) LIVE.live->deadline = clock.now() + kWatchFor;
}

void watch_presses(base::threads::Channel<Watching>& from) {
  while (auto watching = from.recv()) {
    const auto clock = clock_seam().get();
    const auto found = serve(*watching, *clock);
    // The deadline is not asked again: a window seen in time counts.
    if (!found || !take_live(watching->id)) continue;
    services_seam().get()->outcome_seen(watching->app, watching->pressed_at, *found, watching->x,
                                        watching->y);
  }
}

std::optional<Role> role_of(const element::Ax& element) {
  auto [role, subrole] = element::ask<2>(element, {"AXRole", "AXSubrole"});
  auto r = element::owned_text(role);
  if (!r) return std::nullopt;
  return Role{std::move(*r), element::owned_text(subrole)};
}

std::optional<Outcome> kind_of_element(const element::Ax& element) {
  const auto role = role_of(element);
  if (!role) return std::nullopt;
  if (role->role == "AXSheet") return Outcome::dialog;
  if (role->role != "AXWindow" || !role->subrole) return std::nullopt;
  if (*role->subrole == "AXStandardWindow") return Outcome::window;
  if (*role->subrole == "AXSystemDialog" || *role->subrole == "AXDialog") return Outcome::dialog;
  return std::nullopt;
}

std::optional<element::Ax> matching(std::span<const element::Ax> elements, const element::Rect& rect) {
  auto near = [](double a, double b) { return std::abs(a - b) <= kSlack; };
  for (const auto& e : elements) {
    auto [position, size] = element::ask<2>(e, {"AXPosition", "AXSize"});
    auto p = element::point_of(position);
    auto s = element::size_of(size);
    if (!p || !s) continue;
    if (near(p->x, rect.x) && near(p->y, rect.y) && near(s->width, rect.width) &&
        near(s->height, rect.height)) {
      return e;
    }
  }
  return std::nullopt;
}

std::optional<Outcome> kind_of_window(const element::Ax& app, const element::Rect& rect) {
  auto [listed] = element::ask<1>(app, {"AXWindows"});
  const auto* windows = element::elements_of(listed);
  if (windows == nullptr) return std::nullopt;
  if (auto match = matching(*windows, rect)) return kind_of_element(*match);
  std::vector<element::Ax> sheets;
  for (const auto& w : *windows) {
    auto [children] = element::ask<1>(w, {"AXChildren"});
    const auto* kids = element::elements_of(children);
    if (kids == nullptr) continue;
    for (const auto& child : *kids) {
      if (auto role = role_of(child); role && role->role == "AXSheet") sheets.push_back(child);
    }
  }
  if (auto match = matching(sheets, rect)) return kind_of_element(*match);
  return std::nullopt;
}

std::optional<Outcome> opened_from_the_menu_bar(std::span<const std::uint32_t> ignore,
                                                const std::vector<windows::Listed>& on_screen) {
  for (const Listed& w : on_screen) {
    if (w.layer == kMenuLevel && !ignored(ignore, w.number)) return Outcome::menu;
  }
  return std::nullopt;
}

std::optional<Outcome> first_opened(std::span<const std::uint32_t> ignore,
                                    const std::vector<windows::Listed>& on_screen, std::int32_t pid,
                                    Seen& seen) {
  for (const Listed& w : on_screen) {
    if (w.pid != pid || ignored(ignore, w.number)) continue;
    if (w.layer == kMenuLevel) return Outcome::menu;
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Tried& t) { return t.number == w.number; });
    if (it == seen.end()) it = seen.insert(seen.end(), Tried{w.number, 0});
    if (it->tries >= kTries) continue;
    ++it->tries;
    if (auto kind = platform::kind_of(pid, w)) return kind;
  }
  return std::nullopt;
}

Since Since::now(std::int32_t pid) {
  Since since{.pid = pid};
  for (const Listed& w : windows::on_screen()) since.ignore.push_back(w.number);
  return since;
}

std::optional<Outcome> Since::what_opened() {
  const auto shown = windows::on_screen();
  if (auto menu = opened_from_the_menu_bar(ignore, shown)) return menu;
  return first_opened(ignore, shown, pid, seen);
}

bool Since::opened(Outcome wanted) {
  const auto shown = windows::on_screen();
  if (wanted == Outcome::menu && opened_from_the_menu_bar(ignore, shown)) return true;
  return first_opened(ignore, shown, pid, seen) == wanted;
}

}  // namespace recorder_core::capture::outcome

namespace recorder_core::capture::outcome::platform {

std::optional<Outcome> kind_of(std::int32_t pid, const windows::Listed& window) {
  const auto app = element::platform::application(pid);
  if (!app) return std::nullopt;
  const auto& b = window.bounds;
  return kind_of_window(*app, element::Rect{b.x, b.y, b.width, b.height});
}

}  // namespace recorder_core::capture::outcome::platform
