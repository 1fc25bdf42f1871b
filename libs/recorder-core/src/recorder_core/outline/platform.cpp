#include "recorder_core/outline/platform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recorder_core/capture/displays/platform.hpp"

namespace recorder_core::outline::platform {

namespace {

// The pools, main thread only; they only grow.
struct Pools {
  std::vector<std::uint64_t> strips;
  std::vector<std::uint64_t> corners;
  std::shared_ptr<void> following;  // the screens observer's token
};
Pools& pools() {
  static Pools p;
  return p;
}

constexpr std::size_t kMostDisplays = 16;

double rounded_half_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The top corners of a built-in screen with a camera housing follow its pixel density.
double housing_radius(double width_points, double width_mm) {
  const double ratio = width_points / width_mm;
  if (!std::isfinite(ratio) || ratio <= 0) return 20;
  return rounded_half_away(ratio * 20.19 / 5.019753660237043);
}

}  // namespace

base::Seam<Desk>& desk_seam() {
  static base::Seam<Desk> seam([] { return std::make_shared<MemoryDesk>(); });
  return seam;
}

// ---- The desk in memory

std::optional<std::uint64_t> MemoryDesk::make(Piece::Kind kind) {
  std::lock_guard lock(mutex_);
  const std::uint64_t n = next_++;
  made_[n] = Made{kind, std::nullopt, false, 0};
  order_.push_back(n);
  return n;
}

void MemoryDesk::frame_strip(std::uint64_t window, const Piece& piece) {
  std::lock_guard lock(mutex_);
  if (auto it = made_.find(window); it != made_.end()) it->second.framed = piece;
}

void MemoryDesk::frame_corner(std::uint64_t window, const Piece& piece) { frame_strip(window, piece); }

void MemoryDesk::show(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  if (auto it = made_.find(window); it != made_.end()) {
    it->second.visible = true;
    ++it->second.shown;
  }
}

void MemoryDesk::hide(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  if (auto it = made_.find(window); it != made_.end()) it->second.visible = false;
}

bool MemoryDesk::visible(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  auto it = made_.find(window);
  return it != made_.end() && it->second.visible;
}

std::vector<std::uint32_t> MemoryDesk::housings() {
  std::lock_guard lock(mutex_);
  return housings_;
}

std::shared_ptr<void> MemoryDesk::on_screens_change(std::function<void()> notice) {
  auto token = std::make_shared<int>(0);
  std::lock_guard lock(mutex_);
  observers_.emplace_back(token, std::move(notice));
  return token;
}

void MemoryDesk::set_housings(std::vector<std::uint32_t> ids) {
  std::lock_guard lock(mutex_);
  housings_ = std::move(ids);
}

void MemoryDesk::set_next_number(std::uint64_t number) {
  std::lock_guard lock(mutex_);
  next_ = number;
}

void MemoryDesk::change_screens() {
  std::vector<std::function<void()>> told;
  {
    std::lock_guard lock(mutex_);
    for (auto& [token, notice] : observers_)
      if (!token.expired()) told.push_back(notice);
  }
  for (auto& notice : told) notice();
}

std::map<std::uint64_t, MemoryDesk::Made> MemoryDesk::windows() const {
  std::lock_guard lock(mutex_);
  return made_;
}

std::vector<Piece> MemoryDesk::drawn() const {
  std::lock_guard lock(mutex_);
  std::vector<Piece> out;
  for (Piece::Kind kind : {Piece::Kind::strip, Piece::Kind::corner})
    for (std::uint64_t n : order_) {
      const Made& m = made_.at(n);
      if (m.kind == kind && m.visible && m.framed) out.push_back(*m.framed);
    }
  return out;
}

// ---- Displays and housings

std::vector<Screen> displays() {
  auto report = capture::displays::platform::report();
  auto active = report->active();
  if (!active) return {};
  std::vector<std::uint32_t> housings;
  {
    std::lock_guard lock(HOUSINGS.mutex);
    housings = HOUSINGS.ids;
  }
  std::vector<Screen> out;
  for (std::size_t i = 0; i < active->size() && i < kMostDisplays; ++i) {
    const std::uint32_t id = (*active)[i];
    if (report->mirrors(id) != 0) continue;
    const capture::frame::DisplayBounds b = report->bounds(id);
    Screen s{b.x, b.y, b.width, b.height, 0, 0};
    if (report->built_in(id)) {
      const bool housed = std::ranges::find(housings, id) != housings.end();
      s.top_radius = housed ? housing_radius(b.width, report->width_mm(id)) : 10;
      s.bottom_radius = 10;
    }
    out.push_back(s);
  }
  return out;
}

void read_housings() {
  auto ids = desk_seam().get()->housings();
  std::lock_guard lock(HOUSINGS.mutex);
  HOUSINGS.ids = std::move(ids);
}

void follow_housings(const shell::App& app) {
  if (!app.is_main_thread()) return;
  read_housings();
  pools().following = desk_seam().get()->on_screens_change([] { read_housings(); });
}

// ---- Drawing

namespace {

// Makes windows until the pool holds `wanted`; fewer when the desk cannot make more.
void fill(Desk& desk, std::vector<std::uint64_t>& pool, std::size_t wanted, Piece::Kind kind) {
  while (pool.size() < wanted) {
    auto made = desk.make(kind);
    if (!made) return;
    pool.push_back(*made);
    if (*made <= std::numeric_limits<std::uint32_t>::max()) {
      std::lock_guard lock(NUMBERS.mutex);
      NUMBERS.list.push_back(static_cast<std::uint32_t>(*made));
    }
  }
}

void lay(Desk& desk, std::vector<std::uint64_t>& pool, const std::vector<const Piece*>& wanted, Piece::Kind kind) {
  fill(desk, pool, wanted.size(), kind);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (i < wanted.size()) {
      if (kind == Piece::Kind::strip)
        desk.frame_strip(pool[i], *wanted[i]);
      else
        desk.frame_corner(pool[i], *wanted[i]);
      if (!desk.visible(pool[i])) desk.show(pool[i]);
    } else if (desk.visible(pool[i])) {
      desk.hide(pool[i]);
    }
  }
}

}  // namespace

void draw(const shell::App& app, const std::vector<Piece>& pieces) {
  if (!app.is_main_thread()) return;
  auto desk = desk_seam().get();
  std::vector<const Piece*> strips, corners;
  for (const Piece& p : pieces) (p.kind == Piece::Kind::strip ? strips : corners).push_back(&p);
  lay(*desk, pools().strips, strips, Piece::Kind::strip);
  lay(*desk, pools().corners, corners, Piece::Kind::corner);
}

void reset_for_tests() {
  pools() = {};
  std::lock_guard lock(HOUSINGS.mutex);
  HOUSINGS.ids.clear();
}

}  // namespace recorder_core::outline::platform
