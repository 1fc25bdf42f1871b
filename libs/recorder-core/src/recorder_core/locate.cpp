#include "recorder_core/locate.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/log.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/pane_card.hpp"

namespace recorder_core::locate {

namespace {

namespace element = capture::element;
using namespace std::chrono_literals;

constexpr std::size_t kMostSeen = 1500;
constexpr unsigned kDeepest = 23;
constexpr auto kWalkFor = 1500ms;
constexpr auto kRefreshEvery = 500ms;
constexpr auto kWalkAgainAfter = 1s;
constexpr auto kPass = 40ms;
constexpr std::size_t kLevelsUp = 4;
constexpr double kFrameSlack = 2.0;

bool within_frame_slack(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) <= kFrameSlack && std::abs(a.y - b.y) <= kFrameSlack &&
         std::abs(a.width - b.width) <= kFrameSlack && std::abs(a.height - b.height) <= kFrameSlack;
}

std::optional<Rect> settings_frame(const Ax& element) {
  auto place = element::place_of(element);
  if (!place) return std::nullopt;
  return Rect{place->x, place->y, place->width, place->height};
}

// Inside with a point of slack on each side.
bool within_area(const Rect& r, const Rect& area) {
  return r.x >= area.x - 1 && r.y >= area.y - 1 && r.x + r.width <= area.x + area.width + 1 &&
         r.y + r.height <= area.y + area.height + 1;
}

bool names_a_row(const Seen& s) {
  return s.role == "AXRow" || s.role == "AXCell" || s.role == "AXStaticText" ||
         element::is_switch(s.role, element::as_view(s.subrole));
}

// Depth first from the window's children, bounded by count, time and depth; the split group
// met first is walked on its content side only.
std::vector<Seen> walk_settings(const Ax& window, const base::clock::Clock& clock, const Stop& stop) {
  struct Queued {
    Ax element;
    std::optional<std::size_t> parent;
    unsigned depth;
  };
  const auto deadline = clock.now() + kWalkFor;
  std::vector<Seen> seen;
  std::vector<Queued> stack;
  auto push_reversed = [&](std::span<const Ax> children, std::optional<std::size_t> parent, unsigned depth) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, parent, depth});
  };
  auto [top] = element::ask<1>(window, {"AXChildren"});
  if (const auto* kids = element::elements_of(top)) push_reversed(*kids, std::nullopt, 1);
  bool split_met = false;
  while (!stack.empty()) {
    if (seen.size() >= kMostSeen || stop() || clock.now() >= deadline) break;
    Queued at = std::move(stack.back());
    stack.pop_back();
    auto [role_a, subrole_a, children] = element::ask<3>(at.element, {"AXRole", "AXSubrole", "AXChildren"});
    auto role = element::owned_text(role_a);
    if (!role) continue;
    auto subrole = element::owned_text(subrole_a);
    const std::size_t index = seen.size();
    seen.push_back({at.element, *role, subrole, at.parent, at.depth});
    if (element::is_editable_container(*role, element::as_view(subrole)) || at.depth >= kDeepest) continue;
    const auto* kids = element::elements_of(children);
    if (kids == nullptr) continue;
    std::span<const Ax> walked(*kids);
    if (*role == "AXSplitGroup" && !split_met) {
      split_met = true;
      // A toolkit that shows no splitter element leaves the whole group to walk.
      for (std::size_t i = 0; i < kids->size(); ++i) {
        auto [kid_role] = element::ask<1>((*kids)[i], {"AXRole"});
        if (element::text_of(kid_role) == "AXSplitter") {
          walked = walked.subspan(i + 1);
          break;
        }
      }
    }
    push_reversed(walked, index, at.depth + 1);
  }
  return seen;
}

struct RowRecord {
  std::size_t container;
  std::size_t element;
  std::size_t name;  // among the cleaned names
};

}  // namespace

Answer ask(const Ax& element, std::string_view name) {
  auto [a] = element::ask<1>(element, {name});
  return a;
}

std::array<Answer, 2> ask(const Ax& element, std::string_view first, std::string_view second) {
  return element::ask<2>(element, {first, second});
}

capture::element::Chain chain_above(std::span<const Seen> seen, std::size_t index) {
  capture::element::Chain chain;
  auto at = seen[index].parent;
  while (at && chain.size() < kLevelsUp) {
    chain.emplace_back(seen[*at].role, seen[*at].subrole);
    at = seen[*at].parent;
  }
  return chain;
}

std::vector<std::string> cleaned(std::span<const std::string> names) {
  std::vector<std::string> out;
  for (const auto& name : names)
    if (auto c = element::clean_to(name, 120)) out.push_back(std::move(*c));
  return out;
}

std::vector<std::size_t> cleaned_from(std::span<const std::string> names) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (element::clean_to(names[i], 120)) out.push_back(i);
  return out;
}

bool typing_in(Screen& screen, const std::optional<Wanted>& wanted) {
  if (!wanted) return false;
  auto focused = screen.focused(wanted->pid);
  if (!focused) return false;
  auto [role, subrole] = ask(*focused, "AXRole", "AXSubrole");
  auto r = element::text_of(role);
  return r && element::is_editable_container(*r, element::text_of(subrole));
}

std::optional<Ax> System::window(std::int32_t pid, const Wanted& wanted) {
  auto app = element::platform::application(pid);
  if (!app) return std::nullopt;
  const auto windows = ask(*app, "AXWindows");
  const auto* listed = element::elements_of(windows);
  if (listed == nullptr) return std::nullopt;
  for (const auto& w : *listed) {
    auto frame = settings_frame(w);
    if (frame && within_frame_slack(*frame, wanted.frame)) return w;
  }
  return std::nullopt;
}

std::optional<Ax> System::focused(std::int32_t pid) {
  auto app = element::platform::application(pid);
  if (!app) return std::nullopt;
  return element::element_of(ask(*app, "AXFocusedUIElement"));
}

void Seeker::forget() {
  last_.reset();
  switch_.reset();
  scroll_areas_.clear();
  next_walk_.reset();
  next_refresh_.reset();
  misses_ = 0;
}

std::optional<Located> Seeker::refresh() {
  if (!switch_) return std::nullopt;
  auto values = element::ask<4>(*switch_, {"AXRole", "AXSubrole", "AXPosition", "AXSize"});
  auto role = element::owned_text(values[0]);
  auto subrole = element::owned_text(values[1]);
  auto position = element::point_of(values[2]);
  auto size = element::size_of(values[3]);
  if (!role || !size) return std::nullopt;
  Located located{.number = number_.value_or(0), .rect = {}, .visibility = Visibility::visible, .off = false,
                  .changes = changes_, .name = name_};
  if (position) {
    located.rect = {position->x, position->y, size->width, size->height};
    bool unknown = false, out = false;
    for (const auto& area : scroll_areas_) {
      auto frame = settings_frame(area);
      if (!frame) {
        unknown = true;
      } else if (!within_area(located.rect, *frame)) {
        out = true;
      }
    }
    located.visibility = out ? Visibility::scrolled_out : unknown ? Visibility::unknown : Visibility::visible;
  } else {
    // The toolkit gives a control scrolled out of its view no position, only its size.
    located.rect = last_ ? last_->rect : Rect{};
    located.rect.width = size->width;
    located.rect.height = size->height;
    located.visibility = Visibility::scrolled_out;
  }
  auto on = element::switch_is_on(*switch_, *role, element::as_view(subrole));
  located.off = on.has_value() && !*on;
  return located;
}

std::optional<Located> Seeker::miss(const base::clock::Clock& clock) {
  if (misses_ < UINT32_MAX) ++misses_;
  const unsigned exponent = std::min<std::uint32_t>(misses_ - 1, 16);
  const auto wait = std::min<std::chrono::seconds>(std::chrono::seconds(1LL << exponent), 8s);
  next_walk_ = clock.now() + wait;
  return std::nullopt;
}

std::optional<Located> Seeker::step(Screen& screen, const std::optional<Wanted>& wanted,
                                    std::span<const std::string> names, const base::clock::Clock& clock,
                                    const Stop& stop) {
  if (!wanted) return std::nullopt;
  if (number_ != wanted->number) {
    forget();
    number_ = wanted->number;
  }
  if (last_) {
    const auto now = clock.now();
    if (next_refresh_ && now < *next_refresh_) return last_;
    if (auto refreshed = refresh()) {
      next_refresh_ = now + kRefreshEvery;
      last_ = refreshed;
      return last_;
    }
    last_.reset();
    switch_.reset();
    scroll_areas_.clear();
    next_refresh_.reset();
  }
  if (!wanted->walk || (next_walk_ && clock.now() < *next_walk_) || stop()) return std::nullopt;

  auto window = screen.window(wanted->pid, *wanted);
  if (!window) return miss(clock);
  const auto seen = walk_settings(*window, clock, stop);

  std::vector<std::size_t> switches(seen.size(), 0);
  std::vector<std::size_t> the_switch(seen.size(), 0);
  for (std::size_t i = seen.size(); i-- > 0;) {
    if (element::is_switch(seen[i].role, element::as_view(seen[i].subrole))) {
      ++switches[i];
      the_switch[i] = i;
    }
    if (auto p = seen[i].parent; p && switches[i] > 0) {
      switches[*p] += switches[i];
      the_switch[*p] = the_switch[i];
    }
  }
  std::vector<RowRecord> records;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (!names_a_row(seen[i])) continue;
    std::optional<std::size_t> container;
    std::optional<std::size_t> at = i;
    for (std::size_t up = 0; at && up <= kLevelsUp; ++up, at = seen[*at].parent) {
      if (switches[*at] > 0) {
        container = at;
        break;
      }
    }
    if (!container || switches[*container] != 1) continue;
    if (std::ranges::any_of(records, [&](const RowRecord& r) { return r.container == *container; })) continue;
    auto label = element::label_of(seen[i].element, chain_above(seen, i));
    auto name = label ? element::clean_to(*label, 120) : std::nullopt;
    if (!name) continue;
    if (auto matched = std::ranges::find(names, *name); matched != names.end())
      records.push_back({*container, i, static_cast<std::size_t>(matched - names.begin())});
  }
  if (records.size() != 1) return miss(clock);

  const std::size_t container = records.front().container;
  name_ = records.front().name;
  scroll_areas_.clear();
  for (auto at = seen[container].parent; at; at = seen[*at].parent)
    if (seen[*at].role == "AXScrollArea") scroll_areas_.push_back(seen[*at].element);
  const Ax& found = seen[the_switch[container]].element;
  misses_ = 0;
  next_walk_ = clock.now() + kWalkAgainAfter;
  if (!last_switch_ || !(*last_switch_ == found)) ++changes_;
  last_switch_ = found;
  switch_ = found;
  last_ = refresh();
  if (!last_) switch_.reset();
  return last_;
}

Finder::Finder(std::vector<std::string> names, std::uint64_t watch, base::clock::Clock& clock)
    : Finder(std::move(names), watch, clock, std::make_shared<System>()) {}

Finder::Finder(std::vector<std::string> names, std::uint64_t watch, base::clock::Clock& clock,
               std::shared_ptr<Screen> screen)
    : common_(std::make_shared<Common>()) {
  auto body = [common = common_, from = cleaned_from(names), names = cleaned(names), watch, &clock,
               screen = std::move(screen)](std::stop_token) {
    Seeker seeker;
    auto moved_on = [&] { return !common->running.load() || pane_card::WATCH.load() != watch; };
    while (!moved_on()) {
      std::optional<Wanted> wanted;
      {
        std::lock_guard lock(common->mutex);
        wanted = common->shared.wanted;
      }
      const bool typing = typing_in(*screen, wanted);
      auto located = seeker.step(*screen, wanted, names, clock, moved_on);
      if (located) located->name = from[located->name];
      std::unique_lock lock(common->mutex);
      common->shared.located = std::move(located);
      common->shared.typing = typing;
      const auto until = clock.now() + kPass;
      while (common->running.load() && clock.now() < until) clock.wait_until(lock, common->woken, until);
    }
  };
  try {
    thread_ = base::threads::spawn("settings-finder", std::move(body));
  } catch (const std::system_error& e) {
    base::log::warning("the settings finder did not start: {}", e.what());
  }
}

Finder::~Finder() {
  {
    std::lock_guard lock(common_->mutex);
    common_->running.store(false);
  }
  common_->woken.notify_all();
}

std::optional<Located> Finder::switch_(std::optional<Wanted> wanted) {
  std::lock_guard lock(common_->mutex);
  common_->shared.wanted = wanted;
  const auto& located = common_->shared.located;
  if (located && wanted && located->number == wanted->number) return located;
  return std::nullopt;
}

bool Finder::typing() const {
  std::lock_guard lock(common_->mutex);
  return common_->shared.typing;
}

}  // namespace recorder_core::locate
