#include "recorder_core/outline.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <variant>

#include "base/files.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/windows/platform.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/outline/platform.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::outline {

namespace {

using namespace std::chrono_literals;
using capture::frame::DisplayBounds;
using capture::target::Resolved;

constexpr std::string_view kFile = "outline.json";
constexpr auto kCycle = 33ms;
constexpr auto kBoundsKept = 500ms;

std::atomic<int> THREADS{0};
std::atomic<std::uint64_t> CYCLES{0};
// A drawing was ever started: only then can outline windows be on screen.
std::atomic<bool> EVER_SHOWN{false};

bool on_a_screen(const std::vector<Screen>& screens, double x, double y) {
  return std::ranges::any_of(
      screens, [&](const Screen& s) { return x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height; });
}

// The frame lies just outside the window where the screen goes on, on its edge where it does not.
std::optional<Outlined> around_window(const DisplayBounds& b, const std::vector<Screen>& screens) {
  constexpr double kProbe = 1.5;
  Outlined r{b.x, b.y, b.width, b.height, 0, 0};
  if (on_a_screen(screens, b.x - kProbe, b.y + b.height / 2)) {
    r.x -= kThickness;
    r.width += kThickness;
  }
  if (on_a_screen(screens, b.x + b.width + kProbe, b.y + b.height / 2)) r.width += kThickness;
  if (on_a_screen(screens, b.x + b.width / 2, b.y - kProbe)) {
    r.y -= kThickness;
    r.height += kThickness;
  }
  if (on_a_screen(screens, b.x + b.width / 2, b.y + b.height + kProbe)) r.height += kThickness;
  if (r.width <= 2 * kThickness || r.height <= 2 * kThickness) return std::nullopt;
  return r;
}

Outlined of_screen(const Screen& s) { return {s.x, s.y, s.width, s.height, s.top_radius, s.bottom_radius}; }

}  // namespace

// ---- "outline.json"

const base::json::Fields<Kept>& json_fields(std::type_identity<Kept>) {
  static const base::json::Fields<Kept> kFields{"Kept", {base::json::field("shown", &Kept::shown)}};
  return kFields;
}

std::optional<bool> read_kept(std::string_view text) {
  auto kept = base::json::decode<Kept>(text);
  if (!kept) return std::nullopt;
  return kept->shown;
}

std::optional<std::filesystem::path> kept_path(const shell::App& app) {
  auto dir = app.data_dir();
  if (!dir) return std::nullopt;
  return *dir / kFile;
}

std::expected<void, std::error_code> write_kept(const std::filesystem::path& path, bool shown) {
  if (auto e = base::files::make_folders(path.parent_path())) return std::unexpected(e);
  const std::string text = base::json::write(base::json::to_value(Kept{shown})).value_or("{\"shown\":true}");
  base::files::WriteOptions options;
  options.temp_suffix = ".partial";
  return base::files::write_whole(path, text, options);
}

void load(shell::App& app) {
  if (auto path = kept_path(app)) {
    auto text = base::files::read_whole(*path);
    const std::optional<bool> kept = text ? read_kept(*text) : std::nullopt;
    SHOWN.store(kept.value_or(true));
  }
  platform::follow_housings(app);
}

// ---- What to frame

std::vector<Outlined> rects(const Resolved& target, const std::vector<capture::windows::Listed>& on_screen,
                            const std::vector<Screen>& screens, const std::optional<DisplayBounds>& display_bounds) {
  std::vector<Outlined> out;
  auto framed = [&](const capture::windows::Listed& w) {
    if (auto r = around_window(w.bounds, screens)) out.push_back(*r);
  };
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, Resolved::AnyScreen>) {
          for (const Screen& s : screens) out.push_back(of_screen(s));
        } else if constexpr (std::is_same_v<T, Resolved::OnDisplay>) {
          if (!display_bounds) return;
          const double cx = display_bounds->x + display_bounds->width / 2;
          const double cy = display_bounds->y + display_bounds->height / 2;
          for (const Screen& s : screens)
            if (cx >= s.x && cx < s.x + s.width && cy >= s.y && cy < s.y + s.height) {
              out.push_back(of_screen(s));
              return;
            }
        } else if constexpr (std::is_same_v<T, Resolved::App>) {
          for (const auto& w : on_screen)
            if (w.pid == t.pid && w.layer == 0 && w.bounds.width >= 64 && w.bounds.height >= 64) framed(w);
        } else {
          for (const auto& w : on_screen)
            if (w.number == t.number) {
              framed(w);
              return;
            }
        }
      },
      target.value);
  return out;
}

std::vector<Piece> pieces(const Outlined& o) {
  constexpr double t = kThickness;
  const double x = o.x, y = o.y, w = o.width, h = o.height;
  const double r = std::min({o.top_radius, w / 2, h / 2});
  const double v = std::min({o.bottom_radius, w / 2, h / 2});
  using K = Piece::Kind;
  if (r < t && v < t)
    return {
        {K::strip, std::nullopt, x, y, w, t},
        {K::strip, std::nullopt, x, y + h - t, w, t},
        {K::strip, std::nullopt, x, y + t, t, std::max(0.0, h - 2 * t)},
        {K::strip, std::nullopt, x + w - t, y + t, t, std::max(0.0, h - 2 * t)},
    };
  const double rr = r >= t ? r : 0, vv = v >= t ? v : 0;
  const double side_top = y + std::max(r, t);
  const double side_height = std::max(0.0, y + h - std::max(v, t) - side_top);
  std::vector<Piece> out = {
      {K::strip, std::nullopt, x + rr, y, w - 2 * rr, t},
      {K::strip, std::nullopt, x + vv, y + h - t, w - 2 * vv, t},
      {K::strip, std::nullopt, x, side_top, t, side_height},
      {K::strip, std::nullopt, x + w - t, side_top, t, side_height},
  };
  if (r >= t) {
    out.push_back({K::corner, Corner::top_left, x, y, r, r});
    out.push_back({K::corner, Corner::top_right, x + w - r, y, r, r});
  }
  if (v >= t) {
    out.push_back({K::corner, Corner::bottom_left, x, y + h - v, v, v});
    out.push_back({K::corner, Corner::bottom_right, x + w - v, y + h - v, v, v});
  }
  return out;
}

// ---- Following the target

std::optional<std::vector<Piece>> Follower::cycle(base::clock::Instant now) {
  const bool shown = SHOWN.load();
  const bool paused = session::recording::PAUSED.load();
  // One look at the window server and the displays for the whole cycle.
  const capture::windows::platform::SharedListing listing;
  const bool of_windows = std::holds_alternative<Resolved::App>(target_.value) ||
                          std::holds_alternative<Resolved::Window>(target_.value);
  const std::vector<capture::windows::Listed> on_screen =
      of_windows ? capture::windows::on_screen() : std::vector<capture::windows::Listed>{};
  const std::vector<Screen> screens = platform::displays();
  if (const auto* display = std::get_if<Resolved::OnDisplay>(&target_.value)) {
    if (!bounds_read_at_ || now - *bounds_read_at_ >= kBoundsKept) {
      bounds_ = capture::displays::bounds_of(display->display);
      bounds_read_at_ = now;
    }
  }
  std::vector<Outlined> framed;
  if (shown && !paused) framed = rects(target_, on_screen, screens, bounds_);
  // A steady screen is the common case: the same rectangles cut into the same pieces.
  if (framed_ && framed == *framed_) return std::nullopt;
  std::vector<Piece> now_pieces;
  for (const Outlined& r : framed) {
    auto more = pieces(r);
    now_pieces.insert(now_pieces.end(), more.begin(), more.end());
  }
  framed_ = std::move(framed);
  if (now_pieces == placed_) return std::nullopt;
  placed_ = now_pieces;
  return now_pieces;
}

void show(const shell::App& app, const Resolved& target) {
  base::log::debug("outline::show");
  EVER_SHOWN.store(true);
  const std::uint64_t g = FOLLOWS.fetch_add(1) + 1;
  THREADS.fetch_add(1);
  try {
    std::thread([weak = app.weak(), target, g] {
      auto clock = clock_seam().get();
      Follower follower(target);
      while (FOLLOWS.load() == g) {
        auto pieces = follower.cycle(clock->now());
        {
          auto a = weak.lock();
          if (!a) break;
          if (pieces) place(*a, g, std::move(*pieces));
        }
        CYCLES.fetch_add(1);
        clock->sleep_for(kCycle);
      }
      THREADS.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    THREADS.fetch_sub(1);
    base::log::warning("the outline's drawing did not start: {}", e.what());
  }
}

void hide(const shell::App& app) {
  const std::uint64_t g = FOLLOWS.fetch_add(1) + 1;
  if (EVER_SHOWN.load()) place(app, g, {});
}

void place(const shell::App& app, std::uint64_t generation, std::vector<Piece> pieces) {
  (void)app.post([generation, pieces = std::move(pieces)](shell::App& a) {
    if (FOLLOWS.load() == generation) platform::draw(a, pieces);
  });
}

void end_at_exit() {
  FOLLOWS.fetch_add(1);
  const auto until = std::chrono::steady_clock::now() + 200ms;
  while (THREADS.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
}

std::vector<std::uint32_t> windows() {
  std::lock_guard lock(NUMBERS.mutex);
  return NUMBERS.list;
}

// ---- Commands

void register_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  using commands::Result;
  b.add("outline_shown", [](Call&) -> Result { return base::json::Value(SHOWN.load()); });
  b.add("set_outline_shown", reads(arg<bool>("shown")), [](Call& c, bool shown) -> Result {
    SHOWN.store(shown);
    if (auto path = kept_path(c.app))
      if (auto written = write_kept(*path, shown); !written)
        base::log::warning("the outline's setting was not saved: {}", written.error().message());
    return base::json::Value(nullptr);
  });
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

int threads_for_tests() { return THREADS.load(); }
std::uint64_t cycles_for_tests() { return CYCLES.load(); }

void reset_for_tests() {
  FOLLOWS.fetch_add(1);
  SHOWN.store(true);
  EVER_SHOWN.store(false);
  {
    std::lock_guard lock(NUMBERS.mutex);
    NUMBERS.list.clear();
  }
  platform::reset_for_tests();
}

}  // namespace recorder_core::outline
