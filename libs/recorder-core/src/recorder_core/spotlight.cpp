#include "recorder_core/spotlight.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/outline/platform.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/spotlight/platform.hpp"
#include "shell/global_shortcut.hpp"

namespace recorder_core::spotlight {

// ---- Geometry

namespace {

constexpr double kHaloGrowth = 5.5;
constexpr double kHaloReach = 1.5;  // half the halo's line
constexpr double kCardInset = 12;
constexpr double kCardGap = 16;
constexpr double kSpotMargin = 7;

bool spot_contains(const geometry::Rect& r, double x, double y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

bool spot_overlaps(const geometry::Rect& a, const geometry::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

geometry::Rect spot_grown(const geometry::Rect& r, double by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// Display-local, origin at the display's bottom left.
geometry::Rect local_to(const geometry::Rect& display, const geometry::Rect& r) {
  return {r.x - display.x, display.y + display.height - (r.y + r.height), r.width, r.height};
}

}  // namespace

std::vector<geometry::Mask> geometry::masks(const std::vector<Rect>& displays, const Shape& spot) {
  const Rect& s = spot.rect;
  const double cx = s.x + s.width / 2, cy = s.y + s.height / 2;
  const Rect before = spot_grown(s, kHaloGrowth);

  const Rect* d = nullptr;
  for (const Rect& r : displays)
    if (spot_contains(r, cx, cy)) {
      d = &r;
      break;
    }
  if (!d)
    for (const Rect& r : displays)
      if (spot_overlaps(r, s)) {
        d = &r;
        break;
      }

  Rect halo = before;
  if (d) {
    auto on_some = [&](double x, double y) {
      return std::ranges::any_of(displays, [&](const Rect& r) { return spot_contains(r, x, y); });
    };
    double left = before.x, right = before.x + before.width;
    double top = before.y, bottom = before.y + before.height;
    // An edge with a display beyond it runs on into that display.
    if (!on_some(before.x - kHaloReach, cy)) left = std::max(left, d->x + kHaloReach);
    if (!on_some(before.x + before.width + kHaloReach, cy)) right = std::min(right, d->x + d->width - kHaloReach);
    if (!on_some(cx, before.y - kHaloReach)) top = std::max(top, d->y + kHaloReach);
    if (!on_some(cx, before.y + before.height + kHaloReach)) bottom = std::min(bottom, d->y + d->height - kHaloReach);
    halo = {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
  }
  const double halo_radius =
      std::max(std::min({spot.radius + kHaloGrowth, halo.width / 2, halo.height / 2}), 0.0);

  std::vector<Mask> out;
  out.reserve(displays.size());
  const Rect reach = spot_grown(halo, kHaloReach);
  for (const Rect& r : displays) {
    Mask m;
    if (spot_overlaps(s, r)) m.cut_out = Shape{local_to(r, s), spot.radius};
    if (spot_overlaps(reach, r)) m.halo = Shape{local_to(r, halo), halo_radius};
    m.bounds = r;
    out.push_back(m);
  }
  return out;
}

geometry::Rect geometry::card(const std::optional<Shape>& spot, const std::optional<Rect>& anchor,
                              const std::vector<Display>& displays) {
  if (displays.empty()) return {0, 0, kCardWidth, kCardHeight};
  const Display* on = &displays.front();
  if (spot) {
    const Rect& s = spot->rect;
    const double cx = s.x + s.width / 2, cy = s.y + s.height / 2;
    auto it = std::ranges::find_if(displays, [&](const Display& d) { return spot_contains(d.frame, cx, cy); });
    if (it == displays.end())
      it = std::ranges::find_if(displays, [&](const Display& d) { return spot_overlaps(d.frame, s); });
    if (it != displays.end()) on = &*it;
  }
  const Rect& v = on->visible;
  const double min_x = v.x + kCardInset, max_x = min_x + std::max(v.width - 2 * kCardInset, 0.0);
  const double min_y = v.y + kCardInset, max_y = min_y + std::max(v.height - 2 * kCardInset, 0.0);
  const double hi_x = std::max(max_x - kCardWidth, min_x), hi_y = std::max(max_y - kCardHeight, min_y);
  const Rect fallback{std::clamp(v.x + (v.width - kCardWidth) / 2, min_x, hi_x), hi_y, kCardWidth, kCardHeight};
  if (!spot) return fallback;

  const Rect& s = spot->rect;
  const Rect p = spot_grown(s, kSpotMargin);
  const double x_mid = std::clamp(s.x + s.width / 2 - kCardWidth / 2, min_x, hi_x);
  const double y_mid = std::clamp(s.y + s.height / 2 - kCardHeight / 2, min_y, hi_y);
  auto fits = [&](double x, double y) {
    if (x < min_x || y < min_y || x + kCardWidth > max_x || y + kCardHeight > max_y) return false;
    return y + kCardHeight <= p.y || y >= p.y + p.height || x >= p.x + p.width || x + kCardWidth <= p.x;
  };
  // Beside the window first, so the card keeps clear of it; then beside the spot itself.
  std::vector<std::array<double, 2>> tries;
  for (const Rect& r : anchor ? std::vector<Rect>{*anchor, p} : std::vector<Rect>{p}) {
    tries.push_back({r.x + r.width + kCardGap, y_mid});
    tries.push_back({r.x - kCardGap - kCardWidth, y_mid});
    tries.push_back({x_mid, r.y + r.height + kCardGap});
    tries.push_back({x_mid, r.y - kCardGap - kCardHeight});
  }
  for (const auto& [x, y] : tries)
    if (fits(x, y)) return {x, y, kCardWidth, kCardHeight};
  return fallback;
}

// ---- Drawing

void draw(const shell::App& app, const std::optional<geometry::Shape>& spot) {
  if (!app.is_main_thread()) return;
  std::vector<geometry::Mask> masks;
  if (spot) {
    std::vector<geometry::Rect> bounds;
    for (const outline::Screen& s : outline::platform::displays()) bounds.push_back({s.x, s.y, s.width, s.height});
    masks = geometry::masks(bounds, *spot);
  }
  platform::draw(app, masks);
}

void clear(const shell::App& app) { draw(app, std::nullopt); }

std::vector<std::uint32_t> windows() {
  std::lock_guard lock(NUMBERS.mutex);
  return NUMBERS.list;
}

// ---- The Escape key

std::uint8_t holder() { return HOLDER.load(); }

void escape_key(const shell::App& app, bool down) {
  if (!down) return;
  if (HOLDER.load() == 2)
    journey::escape(app);
  else
    pane_card::hide(app);
}

namespace {

// The holds asked for on the main thread, made in the order asked by one thread at a time: a
// quick "on" then "off" must never be made the other way round, or the key would stay grabbed.
struct HandedOver {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool running = false;
};
// Never destroyed: the thread that makes the holds may still run while the process exits.
HandedOver& handed_over() {
  static auto* h = new HandedOver;
  return *h;
}

void make_handed_over() {
  auto& h = handed_over();
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(h.mutex);
      if (h.queue.empty()) {
        h.running = false;
        return;
      }
      next = std::move(h.queue.front());
    }
    next();
    std::lock_guard lock(h.mutex);
    h.queue.pop_front();
  }
}

}  // namespace

std::size_t holds_in_flight_for_tests() {
  std::lock_guard lock(handed_over().mutex);
  return handed_over().queue.size();
}

void hold(const shell::App& app, std::uint8_t who, bool on) {
  if (app.is_main_thread()) {
    auto& h = handed_over();
    std::lock_guard lock(h.mutex);
    h.queue.push_back([app, who, on] { hold(app, who, on); });
    if (h.running) return;
    try {
      std::thread(make_handed_over).detach();
      h.running = true;
    } catch (const std::system_error& e) {
      h.queue.pop_back();
      base::log::warning("the Escape key's hold did not start: {}", e.what());
    }
    return;
  }
  std::lock_guard lock(ESCAPE.mutex);
  Escape& e = ESCAPE.state;
  if (on) {
    HOLDER.store(who);
    if (e.registered || e.failed) return;
    // The shell hears presses only: each one is a key-down.
    auto registered = shell::global_shortcut::register_shortcut(
        app, kEscapeKey, [](shell::App& a, std::string_view) { escape_key(a, true); });
    if (!registered) base::log::info("the Escape key is not held: {}", registered.error());
    e.registered = registered.has_value();
    e.failed = !e.registered;
    return;
  }
  const std::uint8_t now = HOLDER.load();
  if (now != 0 && now != who) return;
  if (e.registered)
    if (auto keys = shell::global_shortcut::of(app)) keys->unregister_shortcut(kEscapeKey);
  e = Escape{};
  HOLDER.store(0);
}

}  // namespace recorder_core::spotlight
