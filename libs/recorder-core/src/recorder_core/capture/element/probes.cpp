#include "recorder_core/capture/element/probes.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/step_check.hpp"

namespace recorder_core::capture::element {

bool holds_personal(std::string_view text) {
  auto found = pii::find(text);
  if (!found) return true;
  for (const auto& f : *found) {
    if (f.kind != pii::FoundKind::Town) return true;
  }
  return false;
}

std::string fingerprint(std::string_view label) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : step_check::folded(label)) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", hash);
}

bool is_typing_target(const Ax& element) {
  auto [role, subrole] = ask<2>(element, {"AXRole", "AXSubrole"});
  auto r = text_of(role);
  return r && is_editable_container(*r, text_of(subrole));
}

std::optional<bool> in_editable_text(const Ax& element, const GiveUp& give_up) {
  if (give_up()) return std::nullopt;
  auto [editable, parent] = ask<2>(element, {"AXEditableAncestor", "AXParent"});
  if (element_of(editable)) return true;
  auto chain = chain_above(element_of(parent), give_up);
  if (!chain) return std::nullopt;
  for (std::size_t i = 0; i < chain->size() && i < 4; ++i) {
    const auto& [r, s] = (*chain)[i];
    if (is_editable_container(r, as_view(s))) return true;
  }
  return false;
}

bool is_switch(std::string_view role, std::optional<std::string_view> subrole) {
  return role == "AXSwitch" || role == "AXToggle" || role == "AXCheckBox" || subrole == "AXSwitch";
}

std::optional<bool> switch_is_on(const Ax& element, std::string_view role, std::optional<std::string_view> subrole) {
  if (!is_switch(role, subrole)) return std::nullopt;
  auto [value] = ask<1>(element, {"AXValue"});
  auto n = number_of(value);
  if (!n) return std::nullopt;
  return !(*n == 0);
}

std::optional<bool> switch_state(const Ax& element) {
  auto [role, subrole] = ask<2>(element, {"AXRole", "AXSubrole"});
  auto r = text_of(role);
  if (!r) return std::nullopt;
  return switch_is_on(element, *r, text_of(subrole));
}

std::optional<std::string> label_value(const Ax& element) {
  auto [value] = ask<1>(element, {"AXValue"});
  return owned_text(value);
}

std::optional<std::string> help_of(const Ax& element) {
  auto [help] = ask<1>(element, {"AXHelp"});
  auto t = text_of(help);
  return t ? clean_lines(*t) : std::nullopt;
}

std::optional<Rect> place_of(const Ax& element) {
  auto [position, size] = ask<2>(element, {"AXPosition", "AXSize"});
  auto p = point_of(position);
  auto s = size_of(size);
  if (!p || !s) return std::nullopt;
  return Rect{p->x, p->y, s->width, s->height};
}

bool fills_its_window(const std::optional<Rect>& bounds, const std::optional<Ax>& window) {
  if (!window || !bounds) return false;
  auto [role, position, size] = ask<3>(*window, {"AXRole", "AXPosition", "AXSize"});
  auto p = point_of(position);
  auto s = size_of(size);
  if (text_of(role) != "AXWindow" || !p || !s) return false;
  auto near = [](double a, double b) { return std::abs(a - b) <= 1; };
  return near(bounds->x, p->x) && near(bounds->y, p->y) && near(bounds->width, s->width) &&
         near(bounds->height, s->height);
}

bool is_title_bar_text(std::string_view role, const std::optional<Rect>& bounds, const std::optional<Ax>& window) {
  if (role != "AXStaticText" || !bounds || !window) return false;
  auto [window_role, position, close] = ask<3>(*window, {"AXRole", "AXPosition", "AXCloseButton"});
  if (text_of(window_role) != "AXWindow") return false;
  std::optional<double> line;
  if (auto button = element_of(close)) {
    if (auto place = place_of(*button)) line = place->y + place->height / 2;
  }
  if (!line) {
    auto p = point_of(position);
    if (!p) return false;
    line = p->y + 14;
  }
  return bounds->y <= *line && *line <= bounds->y + bounds->height;
}

std::optional<std::string> file_name_under(const Ax& element, int levels, std::size_t& reads, const GiveUp& give_up) {
  if (give_up()) return std::nullopt;
  auto [children] = ask<1>(element, {"AXChildren"});
  auto* kids = elements_of(children);
  if (kids == nullptr) return std::nullopt;
  for (const auto& child : *kids) {
    if (reads > 5 || give_up()) return std::nullopt;
    ++reads;
    auto [role, file_name] = ask<2>(child, {"AXRole", "AXFilename"});
    if (auto f = text_of(file_name); f && clean_to(*f, 120)) return std::string(*f);
    if (levels >= 2 && text_of(role) == "AXCell") {
      if (auto found = file_name_under(child, 1, reads, give_up)) return found;
    }
  }
  return std::nullopt;
}

ControlContext control_context(const Ax& element, std::string_view role, const GiveUp& give_up) {
  ControlContext context;
  if (give_up()) return context;
  auto [title_element, parent] = ask<2>(element, {"AXTitleUIElement", "AXParent"});
  if (auto t = element_of(title_element)) {
    if (auto label = named_by_its_label(*t, give_up)) {
      auto cleaned = clean_to(*label, 160);
      if (cleaned && !holds_personal(*cleaned)) context.section = std::move(cleaned);
    }
  }
  auto p = element_of(parent);
  if (!p) return context;
  auto [children] = ask<1>(*p, {"AXChildren"});
  auto* kids = elements_of(children);
  if (kids == nullptr) return context;
  std::optional<std::string> last_text;
  bool near_decided = false;
  for (const auto& child : *kids) {
    if (give_up()) break;
    if (!near_decided && child == element) {
      context.near = last_text;
      near_decided = true;
    }
    auto [child_role, title, description] = ask<3>(child, {"AXRole", "AXTitle", "AXDescription"});
    auto r = text_of(child_role);
    if (!r) continue;
    if (*r == "AXStaticText") {
      // A text holding personal information must not be confirmable from its hash.
      auto label = named_by_its_label(child, give_up);
      if (label && base::unicode::count_code_points(*label) <= 80 && !holds_personal(*label)) {
        last_text = fingerprint(*label);
      } else {
        last_text.reset();
      }
    } else if (*r == role && context.siblings.size() < 8) {
      auto label = title_or_description(title, description);
      if (label && !holds_personal(*label)) context.siblings.push_back(fingerprint(*label));
    }
  }
  return context;
}

}  // namespace recorder_core::capture::element
