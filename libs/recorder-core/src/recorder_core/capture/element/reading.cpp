#include "recorder_core/capture/element/reading.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/element/labels.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/role.hpp"
#include "recorder_core/capture/target/platform.hpp"

namespace recorder_core::capture::element {

namespace {

using namespace std::chrono_literals;
using base::clock::Deadline;

constexpr unsigned kMaxReads = 96;
constexpr unsigned kMaxDepth = 40;

base::clock::Clock& clock() { return platform::desk()->clock(); }

bool is_one_of(std::string_view role, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), role) != set.end();
}

bool holds(const std::optional<Point>& p, const std::optional<Size>& s, double x, double y) {
  return p && s && x >= p->x - 1 && y >= p->y - 1 && x <= p->x + s->width + 1 && y <= p->y + s->height + 1;
}

bool labelled(const Found& f) { return f.subject.text.has_value(); }


}  // namespace

bool descends_from(std::string_view role) {
  return is_one_of(role, {"AXWindow", "AXSheet", "AXDrawer", "AXPopover", "AXWebArea", "AXUnknown", "AXTabGroup",
                          "AXTable", "AXOutline", "AXBrowser", "AXScrollArea", "AXList", "AXGrid", "AXGroup",
                          "AXToolbar", "AXMenuBar", "AXMenu", "AXSplitGroup", "AXLayoutArea"});
}

namespace {
bool stands_for(const std::vector<Under>& c, std::optional<unsigned> parent) {
  for (; parent; parent = c[*parent].parent) {
    const auto& p = c[*parent];
    if (p.named && !descends_from(p.role) && p.role != "AXColumn") return true;
  }
  return false;
}
}  // namespace

std::vector<std::size_t> rank(const std::vector<Under>& c) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const auto& u = c[i];
    bool keep = false;
    if (u.named || u.editable) {
      keep = u.role != "AXColumn";
    } else if (u.role == "AXStaticText") {
      keep = true;
    } else {
      keep = !descends_from(u.role) && u.role != "AXColumn" && !stands_for(c, u.parent);
    }
    if (keep) kept.push_back(i);
  }
  std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
    if (c[a].depth != c[b].depth) return c[a].depth > c[b].depth;
    return c[a].area < c[b].area;
  });
  return kept;
}

std::pair<std::optional<Found>, Walked> descend(const Ax& start, Deadline walk, const GiveUp& give_up, double x,
                                                double y) {
  Walked w{.depth = std::nullopt, .examined = 0, .descended = true, .cut_short = false, .saw_editable = false};
  std::vector<Under> candidates;
  std::vector<std::pair<Ax, std::optional<unsigned>>> level{{start, std::nullopt}};
  unsigned depth = 1;
  auto stop = [&] { return walk.passed(clock()) || give_up(); };
  bool done = false;
  while (!done) {
    std::vector<std::pair<Ax, std::optional<unsigned>>> next;
    for (const auto& [e, parent] : level) {
      if (w.examined > 95 || stop()) {
        w.cut_short = true;
        done = true;
        break;
      }
      auto [children] = ask<1>(e, {"AXChildren"});
      ++w.examined;
      const auto* kids = elements_of(children);
      if (kids == nullptr) continue;
      for (const auto& child : *kids) {
        ++w.examined;
        if (w.examined >= kMaxReads || stop()) {
          w.cut_short = true;
          done = true;
          break;
        }
        auto a = ask<7>(child, {"AXRole", "AXSubrole", "AXTitle", "AXDescription", "AXPosition", "AXSize",
                                "AXEditableAncestor"});
        auto role = owned_text(a[0]);
        auto p = point_of(a[4]);
        auto s = size_of(a[5]);
        if (!role || !holds(p, s, x, y)) continue;
        auto subrole = text_of(a[1]);
        const bool editable = is_editable_container(*role, subrole);
        if (element_of(a[6]) && !editable) {
          w.saw_editable = true;
          continue;
        }
        if (editable) w.saw_editable = true;
        auto label = title_or_description(a[2], a[3]);
        const auto index = static_cast<unsigned>(candidates.size());
        if (!editable) next.emplace_back(child, index);
        candidates.push_back(Under{.parent = parent,
                                   .role = std::move(*role),
                                   .element = child,
                                   .depth = depth,
                                   .area = s->width * s->height,
                                   .named = label.has_value(),
                                   .editable = editable});
      }
      if (done) break;
    }
    if (done || next.empty()) break;
    if (depth == kMaxDepth) {
      w.cut_short = true;
      break;
    }
    level = std::move(next);
    ++depth;
  }
  auto order = rank(candidates);
  std::optional<Found> accepted;
  for (std::size_t i = 0; i < order.size() && i < 4; ++i) {
    if (give_up()) {
      w.cut_short = true;
      break;
    }
    const auto& u = candidates[order[i]];
    auto f = describe_with(u.element, false, give_up);
    if (!f) continue;
    if (!labelled(*f) &&
        (descends_from(u.role) || u.role == "AXStaticText" || u.role == "AXColumn" || stands_for(candidates, u.parent))) {
      continue;
    }
    w.depth = u.depth;
    accepted = std::move(f);
    break;
  }
  return {std::move(accepted), w};
}

std::pair<std::optional<Found>, Walked> row_at(const Ax& table, Deadline walk, const GiveUp& give_up, double x,
                                               double y) {
  auto stop = [&] { return walk.passed(clock()) || give_up(); };
  Walked w{.depth = std::nullopt, .examined = 0, .descended = true, .cut_short = false, .saw_editable = false};
  if (stop()) return {std::nullopt, {}};
  auto [rows_a] = ask<1>(table, {"AXVisibleRows"});
  ++w.examined;
  const auto* rows = elements_of(rows_a);
  if (rows == nullptr) return {std::nullopt, {}};
  std::optional<Ax> chosen;
  std::size_t low = 0, high = rows->size();
  while (low < high) {
    if (stop()) return {std::nullopt, {}};
    const std::size_t middle = low + (high - low) / 2;
    auto [role, position, size] = ask<3>((*rows)[middle], {"AXRole", "AXPosition", "AXSize"});
    ++w.examined;
    auto p = point_of(position);
    auto s = size_of(size);
    if (!p || !s) return {std::nullopt, {}};
    if (p->y - 1 > y) {
      high = middle;
    } else if (y > p->y + s->height + 1) {
      low = middle + 1;
    } else {
      if (!(x >= p->x - 1 && x <= p->x + s->width + 1) || text_of(role) != "AXRow") return {std::nullopt, {}};
      chosen = (*rows)[middle];
      break;
    }
  }
  if (!chosen) return {std::nullopt, {}};
  unsigned depth = 1;
  auto [cells_a] = ask<1>(*chosen, {"AXChildren"});
  if (const auto* cells = elements_of(cells_a)) {
    for (std::size_t i = 0; i < cells->size() && i < 16; ++i) {
      if (stop()) return {std::nullopt, {}};
      auto [role, position, size] = ask<3>((*cells)[i], {"AXRole", "AXPosition", "AXSize"});
      ++w.examined;
      if (holds(point_of(position), size_of(size), x, y) && text_of(role) == "AXCell") {
        chosen = (*cells)[i];
        depth = 2;
        break;
      }
    }
  }
  if (give_up()) return {std::nullopt, {}};
  auto f = describe_with(*chosen, false, give_up);
  if (!f || !labelled(*f)) return {std::nullopt, {}};
  w.depth = depth;
  return {std::move(f), w};
}

std::vector<Ax> covered_siblings(const Ax& element, const Found& hit, const GiveUp& give_up, unsigned& reads) {
  std::vector<Ax> kept;
  if (!hit.info.bounds || give_up()) return kept;
  auto [own, parent] = ask<2>(element, {"AXChildren", "AXParent"});
  ++reads;
  auto p = element_of(parent);
  const auto* mine = elements_of(own);
  if (!p || (mine != nullptr && !mine->empty())) return kept;
  auto [children] = ask<1>(*p, {"AXChildren"});
  ++reads;
  const auto* kids = elements_of(children);
  if (kids == nullptr) return kept;
  const Rect& b = *hit.info.bounds;
  for (std::size_t i = 0; i < kids->size() && i < 16; ++i) {
    const auto& sibling = (*kids)[i];
    if (sibling == element) continue;
    if (give_up()) break;
    auto place = place_of(sibling);
    ++reads;
    auto close = [](double a, double c) { return std::abs(a - c) <= 1; };
    if (place && close(place->x, b.x) && close(place->y, b.y) && close(place->width, b.width) &&
        close(place->height, b.height)) {
      kept.push_back(sibling);
    }
  }
  return kept;
}

std::pair<std::optional<Found>, Walked> read_under(const Ax& element, Deadline walk, const GiveUp& give_up,
                                                   bool nested, double x, double y) {
  auto f = describe_with(element, false, give_up);
  if (!f) return {std::nullopt, {}};
  const std::string& r = f->info.role;
  std::optional<bool> outside_editable;  // known only once asked
  if (r == "AXTable" || r == "AXOutline") {
    auto inside = in_editable_text(element, give_up);
    if (inside == false) {
      auto row = row_at(element, walk, give_up, x, y);
      if (row.first) return row;
      outside_editable = true;
    } else {
      outside_editable = false;
    }
  }
  if (r == "AXStaticText" && !give_up()) {
    auto [parent] = ask<1>(element, {"AXParent"});
    if (auto p = element_of(parent)) {
      auto [pr, ps] = ask<2>(*p, {"AXRole", "AXSubrole"});
      if (auto prt = text_of(pr)) {
        auto kind = role::of_ax(*prt, text_of(ps));
        if (kind == role::Role::MenuItem || kind == role::Role::Tab) {
          if (auto item = describe_with(*p, false, give_up)) return {std::move(item), {}};
        }
      }
    }
  }
  if (r == "AXToolbar" || r == "AXMenu") {
    auto [children] = ask<1>(element, {"AXChildren"});
    if (const auto* kids = elements_of(children)) {
      unsigned looked = 0;
      for (const auto& child : *kids) {
        if (give_up()) break;
        ++looked;
        auto [cr, position, size] = ask<3>(child, {"AXRole", "AXPosition", "AXSize"});
        auto crt = text_of(cr);
        if (!crt || !holds(point_of(position), size_of(size), x, y) ||
            is_one_of(*crt, {"AXSheet", "AXTable", "AXGroup", "AXWindow", "AXDrawer", "AXColumn", "AXPopover",
                             "AXWebArea", "AXBrowser", "AXOutline", "AXToolbar", "AXMenuBar", "AXUnknown",
                             "AXTabGroup", "AXSplitter", "AXSystemWide", "AXScrollArea", "AXSplitGroup",
                             "AXLayoutArea", "AXApplication", "AXList", "AXGrid", "AXMenu"})) {
          continue;
        }
        if (auto d = describe_with(child, false, give_up)) {
          return {std::move(d), Walked{.depth = 1, .examined = looked + 1, .descended = true}};
        }
        break;
      }
    }
  }
  if (labelled(*f)) return {std::move(f), {}};
  if (descends_from(r)) {
    if (!outside_editable) {
      auto inside = in_editable_text(element, give_up);
      if (inside != false) return {std::move(f), {}};
    } else if (!*outside_editable) {
      return {std::move(f), {}};
    }
    auto [d, dw] = descend(element, walk, give_up, x, y);
    if (!nested && !d && !dw.cut_short) {
      unsigned reads = 0;
      for (const auto& sibling : covered_siblings(element, *f, give_up, reads)) {
        auto [rf, rw] = read_under(sibling, walk, give_up, true, x, y);
        if (rf && (labelled(*rf) || (!descends_from(rf->info.role) && rf->info.role != "AXStaticText" &&
                                     rf->info.role != "AXColumn"))) {
          rw.examined += dw.examined + reads;
          return {std::move(rf), rw};
        }
      }
      dw.examined += reads;
    }
    if (d) {
      d->boxed = !(dw.saw_editable || dw.cut_short) && !is_editable_container(d->info.role, as_view(d->subrole));
      return {std::move(d), dw};
    }
    return {std::move(f), dw};
  }
  const bool secure_role = r == "AXSecureTextField" || f->subrole == "AXSecureTextField";
  if (!f->boxed && f->info.bounds && !secure_role &&
      !is_one_of(r, {"AXSheet", "AXTable", "AXGroup", "AXWindow", "AXDrawer", "AXColumn", "AXPopover", "AXWebArea",
                     "AXBrowser", "AXOutline", "AXToolbar", "AXMenuBar", "AXUnknown", "AXTextArea", "AXComboBox",
                     "AXTabGroup", "AXTextField", "AXSystemWide", "AXScrollArea", "AXSplitGroup", "AXLayoutArea",
                     "AXApplication", "AXList", "AXGrid", "AXMenu"}) &&
      title::names_nothing(f->subject)) {
    if (in_editable_text(element, give_up) == false) f->boxed = true;
  }
  return {std::move(f), {}};
}

void with_context(const Ax& hit, std::optional<Found>& found, const Walked& walked, const GiveUp& give_up) {
  if (!found || walked.examined != 0 || found->info.secure ||
      is_editable_container(found->info.role, as_view(found->subrole))) {
    return;
  }
  auto [role] = ask<1>(hit, {"AXRole"});
  if (text_of(role) == found->info.role) found->info.context = control_context(hit, found->info.role, give_up);
}

Read read_settled(const Ax& hit, std::optional<std::int32_t> pid, double x, double y, const GiveUp& give_up,
                  Deadline overall) {
  Read first = platform::read_of(hit, pid, x, y, give_up);
  if (!first.pid) return first;
  auto hint = assist::TypingHint::undecided;
  if (first.found && (is_editable_container(first.found->info.role, as_view(first.found->subrole)))) {
    hint = assist::TypingHint::yes;
  }
  auto wait = assist::touch(*first.pid, hint);
  if (wait && (!first.found || !labelled(*first.found)) && overall.left(clock()) >= *wait + 150ms) {
    clock().sleep_for(*wait);
    Read second = platform::read_of(hit, pid, x, y, give_up);
    if (second.found) return second;
  }
  return first;
}

std::optional<bool> switch_state_at(std::int32_t pid, double x, double y) {
  auto hit = platform::hit_at(x, y);
  if (!hit) return std::nullopt;
  auto own = platform::pid_of(*hit);
  if (!own || *own != pid || *own == platform::desk()->own_pid()) return std::nullopt;
  if (auto s = switch_state(*hit)) return s;
  auto [parent] = ask<1>(*hit, {"AXParent"});
  if (auto p = element_of(parent)) return switch_state(*p);
  return std::nullopt;
}

}  // namespace recorder_core::capture::element

namespace recorder_core::capture::element::platform {

namespace {
using namespace std::chrono_literals;
}

std::optional<std::string> app_named(std::int32_t pid) {
  if (target::platform::draws_for_another(pid)) {
    if (auto front = target::platform::regular_in_front()) pid = *front;
  }
  auto name = running_name(pid);
  if (name && is_menu_bar_name(*name)) return std::nullopt;
  return name;
}

Read read_of(const Ax& hit, std::optional<std::int32_t> pid, double x, double y, const GiveUp& give_up) {
  auto walk = base::clock::Deadline::after(desk()->clock(), 150ms);
  auto [found, walked] = read_under(hit, walk, give_up, false, x, y);
  with_context(hit, found, walked, give_up);
  Read read{.found = std::move(found), .app = std::nullopt, .pid = pid};
  if (pid) read.app = app_named(*pid);
  return read;
}

Read element_at(std::optional<std::int32_t> recorded, double x, double y) {
  auto backend = desk();
  auto& clock = backend->clock();
  auto overall = base::clock::Deadline::after(clock, 1s);
  GiveUp give_up = [&] { return overall.passed(clock); };
  auto other = [&] {
    Read r{.found = std::nullopt, .app = std::nullopt, .pid = recorded};
    if (recorded) r.app = app_named(*recorded);
    return r;
  };
  auto hit = hit_at(x, y);
  if (!hit) {
    Read r = other();
    r.timed_out = give_up();
    return r;
  }
  auto pid = pid_of(*hit);
  if (pid && *pid == backend->own_pid()) return {};
  bool read_it = !recorded || !pid || *pid == *recorded;
  if (!read_it) {
    auto name = running_name(*recorded);
    read_it = name && is_menu_bar_name(*name);
  }
  if (!read_it) return other();
  Read r = read_settled(*hit, pid, x, y, give_up, overall);
  r.timed_out = !r.found && give_up();
  return r;
}

Read read_field(const Ax& focused) {
  auto& clock = desk()->clock();
  auto overall = base::clock::Deadline::after(clock, 1s);
  auto pid = pid_of(focused);
  Read r{.found = describe_with(focused, true, [&] { return overall.passed(clock); }), .app = std::nullopt,
         .pid = pid};
  if (pid) r.app = app_named(*pid);
  return r;
}

}  // namespace recorder_core::capture::element::platform
