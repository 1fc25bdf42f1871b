#include "recorder_core/capture/element/describe.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/element/labels.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/role.hpp"
#include "recorder_core/capture/title/phrase.hpp"

namespace recorder_core::capture::element {

namespace {

using role::Role;


std::optional<std::string> clean120(const std::optional<std::string>& s) {
  return s ? clean_to(*s, 120) : std::nullopt;
}


bool is_control_role(Role r) {
  switch (r) {
    case Role::Button: case Role::CheckBox: case Role::CloseButton: case Role::ComboBox:
    case Role::DisclosureTriangle: case Role::FullScreenButton: case Role::DockItem: case Role::Link:
    case Role::MenuBarItem: case Role::MenuButton: case Role::MenuItem: case Role::MinimizeButton:
    case Role::PopUpButton: case Role::RadioButton: case Role::SearchField: case Role::SecureTextField:
    case Role::MenuExtra: case Role::Switch: case Role::Tab: case Role::TextArea: case Role::TextField:
      return true;
    default:
      return false;
  }
}

bool is_recent_document(const std::optional<std::string>& identifier, const std::optional<Ax>& parent) {
  if (identifier == "_openRecentDocument:") return true;
  if (identifier == "clearRecentDocuments:") return false;
  if (!parent) return false;
  auto [children] = ask<1>(*parent, {"AXChildren"});
  auto* kids = elements_of(children);
  if (kids == nullptr) return false;
  for (std::size_t back = 0; back < 3 && back < kids->size(); ++back) {
    auto [id] = ask<1>((*kids)[kids->size() - 1 - back], {"AXIdentifier"});
    if (text_of(id) == "clearRecentDocuments:") return true;
  }
  return false;
}

title::MenuPlace menu_place(std::optional<Ax> at) {
  std::vector<std::string> path;
  auto bar = [&] { return title::Bar{{path.rbegin(), path.rend()}}; };
  for (int level = 0; level < 8; ++level) {
    if (!at) return title::Context{};
    auto [role_a, title, description, parent] = ask<4>(*at, {"AXRole", "AXTitle", "AXDescription", "AXParent"});
    auto r = text_of(role_a);
    if (!r) return title::Context{};
    auto label = owned_text(title);
    label = clean120(label);
    if (*r == "AXMenu") {
      at = element_of(parent);
    } else if (*r == "AXMenuItem") {
      if (label) path.push_back(*label);
      at = element_of(parent);
    } else if (*r == "AXMenuBarItem") {
      if (label) path.push_back(*label);
      return bar();
    } else if (*r == "AXMenuBar") {
      return bar();
    } else if (*r == "AXComboBox" || *r == "AXMenuButton" || *r == "AXPopUpButton") {
      return title::PopUp{clean120(owned_text(description))};
    } else {
      return title::Context{};
    }
  }
  return title::Context{};
}

struct Placed {
  std::optional<std::string> container;
  Surface surface = Surface::neither;
};

bool sidebar_fits(const std::optional<Rect>& reference, const std::optional<Rect>& container) {
  if (!reference || !container || !(container->width > 0)) return false;
  return reference->x >= container->x - 1 &&
         reference->x + reference->width <= container->x + 0.5 * container->width + 1;
}

bool says_sidebar(const std::optional<std::string>& text) {
  return text && base::unicode::to_lower(*text).find("sidebar") != std::string::npos;
}

Placed container_walk(std::optional<Rect> reference, std::optional<Ax> at, const GiveUp& give_up) {
  bool dialog = false;
  for (int level = 0; level < 8; ++level) {
    if (give_up() || !at) return {};
    auto [role_a, subrole_a, description_a, identifier_a, position, size, parent] = ask<7>(
        *at, {"AXRole", "AXSubrole", "AXDescription", "AXIdentifier", "AXPosition", "AXSize", "AXParent"});
    auto r = owned_text(role_a);
    if (!r) return {};
    auto subrole = owned_text(subrole_a);
    auto description = owned_text(description_a);
    auto identifier = owned_text(identifier_a);
    std::optional<Rect> bounds;
    auto p = point_of(position);
    auto s = size_of(size);
    if (p && s) bounds = Rect{p->x, p->y, s->width, s->height};
    if (*r == "AXSheet") {
      dialog = true;
    } else if (*r == "AXWindow") {
      if (subrole != "AXDialog" && subrole != "AXSystemDialog") return {};
      dialog = true;
    } else if (*r == "AXApplication") {
      return {};
    } else if (*r == "AXSplitGroup") {
      const bool named = says_sidebar(description) || says_sidebar(identifier);
      if (named && sidebar_fits(reference, bounds)) return {"the sidebar", Surface::neither};
    }
    std::optional<std::string> group_title;
    if (*r == "AXGroup") {
      auto [t] = ask<1>(*at, {"AXTitle"});
      group_title = owned_text(t);
    }
    auto phrase = title::container_phrase(role::of_ax(*r, as_view(subrole)), as_view(group_title),
                                          as_view(description), as_view(identifier));
    if (phrase && group_title && fills_its_window(bounds, element_of(parent))) phrase.reset();
    if (phrase) {
      return {std::move(phrase), dialog || *r == "AXPopover" ? Surface::dialog : Surface::neither};
    }
    if (dialog) return {std::nullopt, Surface::dialog};
    reference = bounds;
    at = element_of(parent);
  }
  return {};
}

std::optional<std::string> kept_identifier(const std::optional<std::string>& identifier) {
  if (!identifier) return std::nullopt;
  std::string trimmed(base::unicode::trim(*identifier));
  if (trimmed.empty() || title::looks_opaque(trimmed) || trimmed.find_first_of(";=") != std::string::npos ||
      base::ascii::lower(trimmed).find("value:") != std::string::npos || holds_personal(trimmed)) {
    return std::nullopt;
  }
  return trimmed;
}

}  // namespace

std::optional<Found> describe_with(const Ax& element, bool focused, const GiveUp& give_up) {
  static constexpr std::array<std::string_view, 9> kFirst = {"AXRole",       "AXSubrole",  "AXTitle",
                                                             "AXDescription", "AXHelp",    "AXIdentifier",
                                                             "AXPosition",   "AXSize",     "AXParent"};
  auto first = ask(element, kFirst);
  auto role_text = owned_text(first[0]);
  if (!role_text) return std::nullopt;
  const std::string& r = *role_text;
  auto subrole = owned_text(first[1]);
  auto title = owned_text(first[2]);
  auto description = owned_text(first[3]);
  auto help = owned_text(first[4]);
  auto identifier = owned_text(first[5]);
  auto parent = element_of(first[8]);
  std::optional<Rect> bounds;
  auto position = point_of(first[6]);
  auto size = size_of(first[7]);
  if (position && size) bounds = Rect{position->x, position->y, size->width, size->height};
  const Role kind = role::of_ax(r, as_view(subrole));

  const bool title_bar = is_title_bar_text(r, bounds, parent);
  const bool recent = r == "AXMenuItem" && is_recent_document(identifier, parent);
  const bool names_window = title_bar || recent || r == "AXWebArea" || r == "AXWindow" ||
                            subrole == "AXDocumentDockItem" || subrole == "AXMinimizedWindowDockItem" ||
                            (kind == Role::MenuItem && identifier == title::WINDOW_LIST_ITEM) ||
                            (r == "AXGroup" && title && fills_its_window(bounds, parent));
  if (names_window) {
    title.reset();
    description.reset();
    help.reset();
  }
  if (kind == Role::Tab) help.reset();
  const bool secure = r == "AXSecureTextField" || subrole == "AXSecureTextField";
  auto own_label = clean120(title);
  if (!own_label) own_label = clean120(description);

  std::optional<std::string> placeholder, file_name;
  std::optional<Ax> title_element;
  bool full_read = false;
  if (!names_window && !secure) {
    const bool text_input = r == "AXTextField" || r == "AXTextArea" || r == "AXComboBox";
    if (own_label && (text_input || title::value_kind(*own_label))) {
      auto [ph] = ask<1>(element, {"AXPlaceholderValue"});
      placeholder = owned_text(ph);
    } else if (!own_label) {
      auto [ph, file, te] = ask<3>(element, {"AXPlaceholderValue", "AXFilename", "AXTitleUIElement"});
      placeholder = owned_text(ph);
      file_name = owned_text(file);
      title_element = element_of(te);
      full_read = true;
    }
  }

  GatheredAncestry ancestry;
  if (r == "AXStaticText") ancestry = ancestry_of(element, parent);
  auto button_name = full_read ? window_button(as_view(subrole)) : std::nullopt;
  const bool unnamed = !own_label && !clean120(placeholder) && !clean120(file_name) && !button_name;

  std::optional<std::string> value;
  if (unnamed && !secure && !names_window && !focused && !withholds_value(r, as_view(subrole), ancestry)) {
    value = label_value(element);
  }
  std::optional<std::string> title_label;
  if (title_element && !clean120(placeholder)) title_label = named_by_its_label(*title_element, give_up);
  if (unnamed && full_read && !clean120(title_label) && !clean120(value) && (r == "AXRow" || r == "AXCell")) {
    std::size_t reads = 0;
    file_name = file_name_under(element, r == "AXRow" ? 2 : 1, reads, give_up);
  }

  auto text = resolve(r, as_view(subrole), ancestry,
                      {.title = title, .description = description, .placeholder = placeholder,
                       .title_element = title_label, .file_name = file_name, .window_button = button_name,
                       .value = value});

  bool in_link = false, editable_above = false;
  for (const auto& [ar, as] : ancestry.chain) {
    in_link = in_link || ar == "AXLink";
    editable_above = editable_above || is_editable_container(ar, as_view(as));
  }
  const bool boxed = r == "AXStaticText" && !ancestry.editable && !editable_above;

  Found found;
  title::Subject& subject = found.subject;
  if (r == "AXMenuItem") {
    subject.place = menu_place(parent);
    found.info.surface = Surface::menu;
  } else if (r == "AXMenuBarItem") {
    found.info.surface = Surface::menu;
  } else if (r != "AXDockItem") {
    auto placed = container_walk(bounds, parent, give_up);
    subject.container = std::move(placed.container);
    found.info.surface = placed.surface;
  }
  subject.text = text;
  subject.identity = {clean120(description), clean120(placeholder), clean120(help), clean120(identifier)};
  subject.recent = recent;
  subject.in_link = in_link;
  subject.role = title_bar ? Role::Window : kind;

  if (text && (in_link || is_control_role(subject.role) || !title::is_content(*text)) && !holds_personal(*text)) {
    std::string name = *text;
    for (auto& c : name) {
      if (c == '\n') c = ' ';
    }
    found.info.name = std::move(name);
  }
  found.info.role = r;
  found.info.bounds = bounds;
  found.info.identifier = kept_identifier(identifier);
  found.info.secure = secure;
  if (kind == Role::Switch) found.info.switch_on = switch_is_on(element, r, as_view(subrole));
  found.subrole = std::move(subrole);
  found.boxed = boxed;
  return found;
}

}  // namespace recorder_core::capture::element
