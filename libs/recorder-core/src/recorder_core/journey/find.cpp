#include "recorder_core/journey/find.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <deque>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/capture/windows.hpp"

namespace recorder_core::journey::find {

namespace {

namespace element = capture::element;
using capture::step_check::folded;
using capture::step_check::Identifier;
using capture::step_check::Label;

constexpr std::size_t kMostCandidates = 8;
constexpr std::size_t kMostMenuChildren = 500;
constexpr std::size_t kMostRoleOnly = 3000;
constexpr std::size_t kMostWalkedUp = 6;
constexpr unsigned kBarDepth = 1;
constexpr unsigned kMenuDepth = 3;

std::optional<std::string_view> role_in(const By& by) {
  if (const auto* id = std::get_if<Identifier>(&by)) return id->role;
  const auto& role = std::get<Label>(by).role;
  if (role) return *role;
  return std::nullopt;
}

std::optional<Rect> place_read(const Ax& element) {
  auto p = element::place_of(element);
  if (!p) return std::nullopt;
  return Rect{p->x, p->y, p->width, p->height};
}

bool has_area(const Rect& r) { return r.width > 0 && r.height > 0; }

Rect union_of(const Rect& a, const Rect& b) {
  const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

void widen(std::optional<Rect>& area, const std::optional<Rect>& more) {
  if (!more) return;
  area = area ? union_of(*area, *more) : *more;
}

std::optional<std::string> role_named(const Ax& element) {
  auto r = role_of(element);
  if (!r) return std::nullopt;
  return std::move(r->first);
}

// Where an open menu sits. A toolkit that hangs a menu's items straight under the item that
// opens it shows the menu where its items are.
std::optional<Rect> open_menu_area(const Ax& menu) {
  if (role_named(menu) == "AXMenu") return place_read(menu);
  std::optional<Rect> area;
  for (const auto& item : children_of(menu)) widen(area, place_read(item));
  return area;
}

struct AppChildren {
  std::vector<Ax> bars;
  std::vector<Ax> menus;
};

AppChildren app_children(const Ax& app) {
  AppChildren out;
  for (const auto& child : children_of(app)) {
    auto role = role_named(child);
    if (role == "AXMenuBar") out.bars.push_back(child);
    if (role == "AXMenu") out.menus.push_back(child);
  }
  // A toolkit that keeps its menu bar inside the window still names it as the app's.
  if (out.bars.empty()) {
    auto [bar] = element::ask<1>(app, {"AXMenuBar"});
    if (auto b = element::element_of(bar)) out.bars.push_back(*b);
  }
  return out;
}

Hit found_at(const Ax& element) {
  auto p = place_read(element);
  if (!p || !has_area(*p)) return {Hit::None{}};
  return {Hit::Found{*p, element}};
}

// The step has no way to find its control but records typing into one field of its role.
Hit role_only(const std::vector<Ax>& roots, std::string_view typing_role, const Stop& stop) {
  std::deque<Ax> queue(roots.begin(), roots.end());
  std::optional<Ax> field;
  std::size_t visited = 0;
  while (!queue.empty()) {
    if (visited == kMostRoleOnly || stop()) return {Hit::None{}};
    ++visited;
    Ax at = std::move(queue.front());
    queue.pop_front();
    auto [role, children] = element::ask<2>(at, {"AXRole", "AXChildren"});
    if (element::text_of(role) == typing_role) {
      if (field) return {Hit::Ambiguous{}};
      field = at;
      continue;
    }
    const auto* kids = element::elements_of(children);
    if (kids == nullptr) continue;
    // A list the reader cut may hide the field.
    if (kids->size() >= element::platform::kListCut) return {Hit::None{}};
    queue.insert(queue.end(), kids->begin(), kids->end());
  }
  if (!field) return {Hit::None{}};
  return found_at(*field);
}

bool near_size(double recorded, double live) {
  return std::abs(recorded - live) <= 0.25 * std::max(recorded, live) + 2;
}

struct Scored {
  std::size_t index;
  double score;
};

// The searches of one look share where they look and its stop check.
class Searches {
 public:
  Searches(Where& where, const Stop& stop, Desk& desk, std::int32_t pid)
      : where_(where), stop_(stop), desk_(desk), pid_(pid) {}

  Hit search(const By& by, Scope scope, const Sought& sought, std::vector<Rect>& look_alikes) {
    look_alikes.clear();
    return look_inner(where_, by, scope, sought, look_alikes, stop_);
  }
  // The way, then its fallback when the way found nothing.
  Hit search_both(const By& by, const std::optional<By>& fallback, Scope scope, const Sought& sought,
                  std::vector<Rect>& look_alikes) {
    Hit hit = search(by, scope, sought, look_alikes);
    if (!hit.found() && fallback) hit = search(*fallback, scope, sought, look_alikes);
    return hit;
  }
  void open_menus_once() {
    if (where_.menus.empty()) where_.menus = open_menus(desk_, pid_, where_.app);
  }
  Where& where() { return where_; }

 private:
  Where& where_;
  const Stop& stop_;
  Desk& desk_;
  std::int32_t pid_;
};

Scope scope_of(const std::optional<payload::Surface>& surface) {
  if (surface == payload::Surface::dialog) return Scope::dialog;
  if (surface == payload::Surface::menu) return Scope::menu;
  return Scope::window;
}

}  // namespace

std::optional<std::pair<std::string, std::optional<std::string>>> role_of(const Ax& element) {
  auto [role, subrole] = element::ask<2>(element, {"AXRole", "AXSubrole"});
  auto r = element::owned_text(role);
  if (!r) return std::nullopt;
  return std::pair{std::move(*r), element::owned_text(subrole)};
}

std::vector<Ax> children_of(const Ax& element) {
  auto [children] = element::ask<1>(element, {"AXChildren"});
  const auto* kids = element::elements_of(children);
  if (kids == nullptr) return {};
  return *kids;
}

std::string bare(std::string_view label) {
  std::string out = folded(label);
  constexpr std::string_view kEllipsis = "\u2026";
  while (out.ends_with(kEllipsis)) out.resize(out.size() - kEllipsis.size());
  return std::string(base::unicode::trim(out));
}

bool is_menu_item(const std::optional<By>& by) { return by && role_in(*by) == "AXMenuItem"; }

bool reopens_when_brought_forward(std::string_view bundle) {
  return base::ascii::equals_ignoring_case(bundle, "com.apple.finder");
}

std::vector<Ax> dialogs_of(const std::optional<Ax>& root) {
  if (!root) return {};
  if (auto r = role_of(*root)) {
    const auto& [role, subrole] = *r;
    if ((role == "AXWindow" && (subrole == "AXDialog" || subrole == "AXSystemDialog")) || role == "AXSheet")
      return {*root};
  }
  std::vector<Ax> sheets;
  for (const auto& child : children_of(*root))
    if (role_named(child) == "AXSheet") sheets.push_back(child);
  return sheets;
}

std::optional<Ax> focused_window_of(std::int32_t pid) {
  auto app = element::platform::application(pid);
  if (!app) return std::nullopt;
  auto [focused, main] = element::ask<2>(*app, {"AXFocusedWindow", "AXMainWindow"});
  if (auto w = element::element_of(focused)) return w;
  return element::element_of(main);
}

std::vector<Ax> around(std::int32_t pid, double x, double y) {
  constexpr std::pair<double, double> kAround[] = {{0, 0}, {10, 10}, {-10, 10}, {10, -10}, {-10, -10}};
  std::vector<Ax> out;
  for (auto [dx, dy] : kAround) {
    auto hit = element::platform::hit_at(x + dx, y + dy);
    if (hit && element::platform::pid_of(*hit) == pid) out.push_back(*hit);
  }
  return out;
}

std::vector<Ax> menu_bars_of(const std::optional<Ax>& app) {
  if (!app) return {};
  return app_children(*app).bars;
}

std::vector<Ax> open_menus(Desk& desk, std::int32_t pid, const std::optional<Ax>& app) {
  std::vector<Ax> menus;
  if (app) {
    auto children = app_children(*app);
    for (const auto& bar : children.bars) {
      for (const auto& item : children_of(bar)) {
        auto [selected] = element::ask<1>(item, {"AXSelected"});
        auto on = element::number_of(selected);
        if (!on || *on == 0) continue;
        auto kids = children_of(item);
        // The items themselves under the bar's item: that item stands for its menu.
        if (!kids.empty() && role_named(kids.front()) == "AXMenuItem") {
          menus.push_back(item);
        } else {
          menus.insert(menus.end(), kids.begin(), kids.end());
        }
      }
    }
    menus.insert(menus.end(), children.menus.begin(), children.menus.end());
  }
  if (!menus.empty()) return menus;
  for (const auto& hit : desk.around_pointer(pid)) {
    std::optional<Ax> at = hit;
    std::optional<Ax> menu;
    for (std::size_t walked = 0; at && walked < kMostWalkedUp; ++walked) {
      auto [role, parent] = element::ask<2>(*at, {"AXRole", "AXParent"});
      auto r = element::text_of(role);
      if (r == "AXMenu") {
        menu = at;
      } else if (r != "AXMenuItem") {
        break;
      }
      at = element::element_of(parent);
    }
    if (menu) return {*menu};
  }
  return {};
}

Hit find_in_menus(std::span<const Ax> roots, const std::optional<std::string>& role, std::string_view label,
                  unsigned depth, const Stop& stop) {
  const std::string wanted = bare(label);
  std::vector<std::pair<Ax, unsigned>> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(*it, 0);
  std::size_t counted = 0;
  std::optional<Ax> match;
  while (!stack.empty()) {
    auto [at, level] = std::move(stack.back());
    stack.pop_back();
    for (const auto& child : children_of(at)) {
      if (counted == kMostMenuChildren || stop()) return {Hit::None{}};
      ++counted;
      auto [role_a, title, children] = element::ask<3>(child, {"AXRole", "AXTitle", "AXChildren"});
      auto r = element::text_of(role_a);
      if (!r) continue;
      auto t = element::text_of(title);
      if ((!role || *r == *role) && t && bare(*t) == wanted) {
        if (match) return {Hit::Ambiguous{}};
        match = child;
      }
      if (level + 1 >= depth) continue;
      if (*r == "AXMenu") {
        // A toolkit that lists a submenu's items under the item that opens it: that item is
        // the submenu.
        stack.emplace_back(child, level + 1);
      } else if (const auto* kids = element::elements_of(children)) {
        for (const auto& kid : *kids) stack.emplace_back(kid, level + 1);
      }
    }
  }
  if (!match) return {Hit::None{}};
  return found_at(*match);
}

Seen look_by(const Ax& element, const By& by, const Rect& bounds) {
  const auto role = role_in(by).value_or("");
  return Seen{element::control_context(element, role, element::never_give_up), element::help_of(element),
              bounds.width, bounds.height};
}

std::optional<double> choose(const Seen& seen, const Sought& sought) {
  const ControlContext& recorded = sought.context;
  const ControlContext& live = seen.context;
  double score = 0;
  if (recorded.section) {
    if (!live.section || folded(*live.section) != folded(*recorded.section)) return std::nullopt;
    score = 5;
  } else if (live.section && (!recorded.siblings.empty() || recorded.near)) {
    return std::nullopt;
  }
  if (!recorded.siblings.empty() && !live.siblings.empty()) {
    const auto shared = std::ranges::count_if(
        recorded.siblings, [&](const std::string& s) { return std::ranges::find(live.siblings, s) != live.siblings.end(); });
    score += 4.0 * static_cast<double>(shared) /
             static_cast<double>(std::max(recorded.siblings.size(), live.siblings.size()));
  }
  if (recorded.near && live.near && *recorded.near == *live.near) score += 4;
  if (seen.help) {
    const std::string help = folded(*seen.help);
    if (!help.empty() && folded(sought.description).find(help) != std::string::npos) score += 3;
  }
  if (sought.size && near_size(sought.size->width, seen.width) && near_size(sought.size->height, seen.height))
    score += 1.5;
  return score;
}

Hit look_inner(const Where& where, const By& by, Scope scope, const Sought& sought, std::vector<Rect>& look_alikes,
               const Stop& stop) {
  const auto role = role_in(by);
  const auto* label = std::get_if<Label>(&by);
  if (label && role == "AXDockItem") {
    std::vector<Ax> roots = where.root ? children_of(*where.root) : std::vector<Ax>{};
    return find_in_menus(roots, label->role, label->label, kBarDepth, stop);
  }
  std::vector<Ax> roots;
  switch (scope) {
    case Scope::dialog:
      roots = dialogs_of(where.root);
      break;
    case Scope::window:
      if (where.root) roots.push_back(*where.root);
      break;
    case Scope::menu:
      roots = role == "AXMenuBarItem" ? menu_bars_of(where.app) : where.menus;
      break;
  }
  if (scope == Scope::menu && label)
    return find_in_menus(roots, label->role, label->label, role == "AXMenuBarItem" ? kBarDepth : kMenuDepth, stop);

  std::vector<capture::step_check::Match> candidates;
  for (const auto& root : roots) {
    if (candidates.size() >= kMostCandidates) break;
    auto more = capture::step_check::find_all(root, by, stop);
    candidates.insert(candidates.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  if (candidates.size() > kMostCandidates) candidates.erase(candidates.begin() + kMostCandidates, candidates.end());
  if (candidates.empty()) return {Hit::None{}};
  if (candidates.size() == 1) return {Hit::Found{candidates[0].bounds, candidates[0].element}};

  std::vector<Scored> kept;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (auto score = choose(look_by(candidates[i].element, by, candidates[i].bounds), sought))
      kept.push_back({i, *score});
  }
  std::optional<std::size_t> winner;
  if (kept.size() == 1) {
    winner = kept[0].index;
  } else if (kept.size() > 1) {
    std::ranges::stable_sort(kept, [](const Scored& a, const Scored& b) {
      return std::strong_order(a.score, b.score) == std::strong_ordering::greater;
    });
    if (kept[0].score >= 1.5 && kept[1].score <= 0.6 * kept[0].score) winner = kept[0].index;
  }
  if (winner) return {Hit::Found{candidates[*winner].bounds, candidates[*winner].element}};
  for (const auto& c : candidates) look_alikes.push_back(c.bounds);
  return {Hit::Ambiguous{}};
}

Look look_fully(Desk& desk, const payload::Step& step, const Stop& stop) {
  const auto pid = desk.running(step.app_key);
  if (!pid) return desk.has(step.app_key) ? Look{{}, Look::Closed{}} : Look{{}, Look::Absent{}};

  Where where;
  const auto record = capture::target::platform::running(*pid);
  const bool regular = record && record->regular;
  if (regular && desk.frontmost() != *pid) return {{}, Look::Away{}};
  // A run never searches this program itself.
  if (*pid == capture::windows::own_pid()) return {{}, Look::NotFound{*pid}};
  if (auto wait = capture::assist::touch(*pid, capture::assist::TypingHint::undecided))
    return {{}, Look::Wait{*wait}};
  where.app = element::platform::application(*pid);
  where.root = regular ? desk.focused_window(*pid) : where.app;

  const Scope scope = scope_of(step.surface);
  std::optional<Rect> area;
  if (scope == Scope::menu && !(step.by && role_in(*step.by) == "AXMenuBarItem")) {
    where.menus = open_menus(desk, *pid, where.app);
    for (const auto& menu : where.menus) widen(area, open_menu_area(menu));
  } else if (where.root) {
    area = place_read(*where.root);
  }
  auto found = [&](const Hit& hit, std::optional<std::size_t> reveal = std::nullopt) {
    const auto* f = hit.found();
    return Look{reveal, Look::Found{area, f->rect, *pid, f->element}};
  };
  auto not_found = [&](const Hit& hit, std::vector<Rect> look_alikes) {
    if (hit.ambiguous()) return Look{{}, Look::LookAlikes{std::move(look_alikes), *pid}};
    return Look{{}, Look::NotFound{*pid}};
  };

  if (!step.by) {
    if (!step.typing_role) return {{}, Look::NotFound{*pid}};
    std::vector<Ax> roots;
    if (scope == Scope::dialog) roots = dialogs_of(where.root);
    if (scope == Scope::window && where.root) roots.push_back(*where.root);
    Hit hit = role_only(roots, *step.typing_role, stop);
    if (hit.found()) return found(hit);
    return not_found(hit, {});
  }

  Searches looking(where, stop, desk, *pid);
  std::vector<Rect> look_alikes;
  const Sought own{step.target_size, step.context, step.description};
  Hit hit = looking.search_both(*step.by, step.by_label, scope, own, look_alikes);

  if (!hit.found() && step.repair) {
    const payload::Repair& repair = *step.repair;
    Scope repair_scope = scope;
    if (is_menu_item(repair.by)) {
      looking.open_menus_once();
      for (std::size_t i = repair.reveal.size(); i-- > 0;) {
        const auto& reveal = repair.reveal[i];
        std::vector<Rect> dropped;
        Hit opener = looking.search(reveal.by, Scope::window, Sought{std::nullopt, reveal.context, {}}, dropped);
        if (const auto* f = opener.found()) {
          for (const auto& child : children_of(f->element))
            if (role_named(child) == "AXMenu") where.menus.push_back(child);
          break;
        }
      }
      repair_scope = Scope::menu;
    }
    std::vector<Rect> repair_alikes;
    const Sought pointed{repair.size, repair.context, {}};
    Hit repaired = looking.search_both(repair.by, repair.by_label, repair_scope, pointed, repair_alikes);
    if (repaired.found() || look_alikes.empty()) {
      hit = std::move(repaired);
      look_alikes = std::move(repair_alikes);
    }
    if (!hit.found()) {
      for (std::size_t i = repair.reveal.size(); i-- > 0;) {
        const auto& reveal = repair.reveal[i];
        const Scope reveal_scope = is_menu_item(reveal.by) ? Scope::menu : Scope::window;
        if (reveal_scope == Scope::menu) looking.open_menus_once();
        std::vector<Rect> dropped;
        Hit shown = looking.search_both(reveal.by, reveal.by_label, reveal_scope,
                                        Sought{std::nullopt, reveal.context, {}}, dropped);
        if (shown.found()) return found(shown, i);
      }
    }
  }
  if (hit.found()) return found(hit);
  return not_found(hit, std::move(look_alikes));
}

}  // namespace recorder_core::journey::find
