#include "recorder_core/capture/element/labels.hpp"

#include <array>
#include <cmath>

#include "base/unicode.hpp"
#include "recorder_core/capture/element/probes.hpp"

namespace recorder_core::capture::element {

namespace {

bool names_a_window(std::string_view role, std::optional<std::string_view> subrole) {
  return role == "AXWindow" || role == "AXWebArea" || subrole == "AXDocumentDockItem" ||
         subrole == "AXMinimizedWindowDockItem";
}

bool is_secure(std::string_view role, std::optional<std::string_view> subrole) {
  return role == "AXSecureTextField" || subrole == "AXSecureTextField";
}


std::optional<std::string> first_line_clean(std::initializer_list<const std::optional<std::string>*> sources) {
  for (auto* s : sources) {
    if (!*s) continue;
    if (auto c = clean_lines(**s)) return c;
  }
  return std::nullopt;
}

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

bool is_editable_container(std::string_view role, std::optional<std::string_view> subrole) {
  return role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox" || is_secure(role, subrole);
}

std::optional<std::string> clean_lines(std::string_view text) {
  std::string joined;
  std::size_t start = 0;
  auto take = [&](std::string_view line) {
    if (auto c = clean_to(line, std::string_view::npos)) {
      if (!joined.empty()) joined += '\n';
      joined += *c;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (text[i] == '\n' || text[i] == '\r') {
      len = 1;
    } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
      len = 3;
    }
    if (len == 0) {
      ++i;
      continue;
    }
    take(text.substr(start, i - start));
    i += len;
    start = i;
  }
  take(text.substr(start));
  if (joined.empty()) return std::nullopt;
  if (base::unicode::count_code_points(joined) <= 120) return joined;
  std::string cut(base::unicode::cut_code_points(joined, 119));
  cut += kEllipsis;
  return cut;
}

bool withholds_value(std::string_view role, std::optional<std::string_view> subrole,
                     const GatheredAncestry& ancestry) {
  if (is_editable_container(role, subrole)) return true;
  if (role != "AXStaticText") return false;
  if (ancestry.editable) return true;
  for (std::size_t i = 0; i < ancestry.chain.size() && i < 4; ++i) {
    const auto& [r, s] = ancestry.chain[i];
    if (is_editable_container(r, as_view(s))) return true;
  }
  return false;
}

std::optional<std::string> window_button(std::optional<std::string_view> subrole) {
  if (subrole == "AXCloseButton") return "Close";
  if (subrole == "AXMinimizeButton") return "Minimize";
  if (subrole == "AXZoomButton") return "Zoom";
  if (subrole == "AXFullScreenButton") return "Full Screen";
  return std::nullopt;
}

std::optional<std::string> resolve(std::string_view role, std::optional<std::string_view> subrole,
                                   const GatheredAncestry& ancestry, const Sources& s) {
  if (names_a_window(role, subrole)) return std::nullopt;
  if (auto l = first_line_clean({&s.title, &s.description})) return l;
  if (is_secure(role, subrole)) return std::nullopt;
  if (auto l = first_line_clean({&s.placeholder, &s.title_element, &s.file_name, &s.window_button})) return l;
  if (withholds_value(role, subrole, ancestry)) return std::nullopt;
  return first_line_clean({&s.value});
}

std::optional<Rect> target_bounds(std::string_view role, const std::optional<Rect>& bounds, const Rect& area,
                                  double x, double y) {
  static constexpr std::array<std::string_view, 19> kContainers = {
      "AXSheet",       "AXTable",      "AXWindow",      "AXDrawer",  "AXPopover", "AXWebArea", "AXSystemWide",
      "AXScrollArea",  "AXSplitGroup", "AXLayoutArea",  "AXApplication", "AXTabGroup", "AXBrowser",
      "AXOutline",     "AXList",       "AXGrid",        "AXToolbar", "AXMenuBar", "AXMenu"};
  if (!bounds) return std::nullopt;
  for (auto c : kContainers) {
    if (role == c) return std::nullopt;
  }
  const Rect& b = *bounds;
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!positive(b.width) || !positive(b.height) || !positive(area.width) || !positive(area.height) ||
      !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return std::nullopt;
  }
  if (b.height > 0.5 * area.height || b.width * b.height > 0.1 * area.width * area.height) return std::nullopt;
  // Written so that a point that is not a number lies outside.
  const bool inside = x >= b.x - 1 && x <= b.x + b.width + 1 && y >= b.y - 1 && y <= b.y + b.height + 1;
  if (!inside) return std::nullopt;
  return b;
}

std::optional<Chain> chain_above(std::optional<Ax> start, const GiveUp& give_up) {
  Chain chain;
  std::optional<Ax> at = std::move(start);
  while (at) {
    if (give_up()) return std::nullopt;
    auto [role, subrole, parent] = ask<3>(*at, {"AXRole", "AXSubrole", "AXParent"});
    auto r = owned_text(role);
    if (!r || *r == "AXApplication" || *r == "AXWindow") break;
    auto s = owned_text(subrole);
    const bool editable = is_editable_container(*r, as_view(s));
    chain.emplace_back(std::move(*r), std::move(s));
    if (editable || chain.size() == 4) break;
    at = element_of(parent);
  }
  return chain;
}

GatheredAncestry ancestry_of(const Ax& element, std::optional<Ax> parent) {
  auto [editable] = ask<1>(element, {"AXEditableAncestor"});
  if (element_of(editable)) return {.chain = {}, .editable = true};
  auto chain = chain_above(std::move(parent), never_give_up);
  return {.chain = chain ? std::move(*chain) : Chain{}, .editable = false};
}

std::optional<std::string> named_by_its_label(const Ax& element, const GiveUp& give_up) {
  if (give_up()) return std::nullopt;
  auto [role_a, subrole_a] = ask<2>(element, {"AXRole", "AXSubrole"});
  auto role = owned_text(role_a);
  if (!role) return std::nullopt;
  auto subrole = owned_text(subrole_a);
  if (is_editable_container(*role, as_view(subrole)) || names_a_window(*role, as_view(subrole))) return std::nullopt;
  auto [title, description, editable, parent] =
      ask<4>(element, {"AXTitle", "AXDescription", "AXEditableAncestor", "AXParent"});
  const auto title_text = owned_text(title);
  const auto description_text = owned_text(description);
  auto label = first_line_clean({&title_text, &description_text});
  if (label || *role != "AXStaticText") return label;
  GatheredAncestry ancestry;
  if (element_of(editable)) {
    ancestry.editable = true;
  } else {
    auto chain = chain_above(element_of(parent), give_up);
    if (!chain) return std::nullopt;
    ancestry.chain = std::move(*chain);
  }
  if (withholds_value("AXStaticText", as_view(subrole), ancestry)) return std::nullopt;
  auto value = label_value(element);
  return value ? clean_lines(*value) : std::nullopt;
}

std::optional<std::string> title_or_description(const Answer& title, const Answer& description) {
  std::optional<std::string> label;
  if (auto t = text_of(title)) label = clean_to(*t, 120);
  if (!label) {
    if (auto d = text_of(description)) label = clean_to(*d, 120);
  }
  return label;
}

std::optional<std::string> label_of(const Ax& element, const Chain& ancestors) {
  auto [role_a, subrole_a, title, description] = ask<4>(element, {"AXRole", "AXSubrole", "AXTitle", "AXDescription"});
  auto role = owned_text(role_a);
  if (!role) return std::nullopt;
  auto subrole = owned_text(subrole_a);
  if (names_a_window(*role, as_view(subrole)) || is_editable_container(*role, as_view(subrole))) return std::nullopt;
  auto label = title_or_description(title, description);
  if (label || *role != "AXStaticText") return label;
  auto [editable] = ask<1>(element, {"AXEditableAncestor"});
  GatheredAncestry ancestry{.chain = ancestors, .editable = element_of(editable).has_value()};
  if (withholds_value("AXStaticText", as_view(subrole), ancestry)) return std::nullopt;
  auto value = label_value(element);
  return value ? clean_to(*value, 120) : std::nullopt;
}

}  // namespace recorder_core::capture::element
