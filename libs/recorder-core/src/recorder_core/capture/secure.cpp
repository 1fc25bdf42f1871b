#include "recorder_core/capture/secure.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>

#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/secure/platform.hpp"

namespace recorder_core::capture::secure {

namespace {

constexpr std::string_view kSecure = "AXSecureTextField";

bool is_entry(std::string_view role) { return role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox"; }

std::optional<element::Rect> rect_of(const element::Answer& position, const element::Answer& size) {
  auto p = element::point_of(position);
  auto s = element::size_of(size);
  if (!p || !s) return std::nullopt;
  return element::Rect{p->x, p->y, s->width, s->height};
}

// One root, breadth-first, under its own deadline and read count.
Fields walk(const Ax& root, base::clock::Clock& clock) {
  static constexpr std::array<std::string_view, 5> kNames = {"AXRole", "AXSubrole", "AXChildren", "AXPosition",
                                                              "AXSize"};
  Fields found{.secure = {}, .fields = {}, .complete = true};
  const auto deadline = base::clock::Deadline::after(clock, kRootWalk);
  std::deque<Ax> queue{root};
  unsigned count = 0;
  for (;;) {
    if (deadline.passed(clock)) {
      found.complete = false;
      break;
    }
    const Ax element = queue.front();
    queue.pop_front();
    const auto a = element::ask(element, kNames);
    const auto role = element::text_of(a[0]);
    if (!role) {
      found.complete = false;  // unreadable: what it holds stays unknown
    } else if (*role == kSecure || element::text_of(a[1]) == kSecure) {
      if (auto r = rect_of(a[3], a[4])) {
        found.secure.push_back(*r);
        found.fields.push_back(*r);
      }
    } else if (is_entry(*role)) {
      if (auto r = rect_of(a[3], a[4])) found.fields.push_back(*r);
    } else if (const auto* children = element::elements_of(a[2])) {
      queue.insert(queue.end(), children->begin(), children->end());
    }
    if (queue.empty()) break;
    if (++count >= kMostReads) {
      found.complete = false;
      break;
    }
  }
  return found;
}

}  // namespace

void Fields::extend(const Fields& other) {
  secure.insert(secure.end(), other.secure.begin(), other.secure.end());
  fields.insert(fields.end(), other.fields.begin(), other.fields.end());
  complete = complete && other.complete;
}

base::Seam<Screen>& screen_seam() {
  static base::Seam<Screen> seam([] { return std::make_shared<platform::System>(); });
  return seam;
}

bool lies_under(const Ax& element, double x, double y) {
  static constexpr std::array<std::string_view, 2> kNames = {"AXPosition", "AXSize"};
  const auto a = element::ask(element, kNames);
  auto r = rect_of(a[0], a[1]);
  return r && r->x <= x && x < r->x + r->width && r->y <= y && y < r->y + r->height;
}

Fields fields_at(const WalkTarget& what, const Sight& sight) {
  auto other = [&](std::optional<std::int32_t> pid) { return pid && *pid != sight.own_pid ? pid : std::nullopt; };
  std::vector<Ax> roots;
  auto add = [&](std::optional<Ax> root) {
    if (root && std::ranges::find(roots, *root) == roots.end()) roots.push_back(std::move(*root));
  };
  auto focused_of = [&](std::optional<std::int32_t> pid) {
    if (auto app = other(pid)) add(sight.screen.focused_window(*app));
  };

  if (const auto* press = std::get_if<AtPress>(&what)) {
    if (auto pressed = other(press->pid)) {
      auto windows = sight.screen.windows(*pressed);
      if (windows.size() > kMostWindows) windows.erase(windows.begin() + kMostWindows, windows.end());
      for (const Ax& window : windows)
        if (lies_under(window, press->x, press->y)) add(window);
    }
    focused_of(press->keyboard ? press->keyboard : sight.focused_app());
    focused_of(press->pid);
  } else {
    const auto& app = std::get<FocusedApp>(what);
    focused_of(sight.focused_app());
    focused_of(app.pid);
  }

  Fields found{.secure = {}, .fields = {}, .complete = !roots.empty()};
  for (const Ax& root : roots) found.extend(walk(root, sight.clock));
  return found;
}

Fields fields_at(const WalkTarget& what) {
  auto desk = element::platform::desk();
  return fields_at(what, Sight{*screen_seam().get(), desk->own_pid(), assist::platform::focused_app, desk->clock()});
}

}  // namespace recorder_core::capture::secure
