#include "recorder_core/capture/title/phrase.hpp"

#include <cstdint>
#include <utility>

#include "base/unicode.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/title/keys.hpp"
#include "recorder_core/os_words/os_words.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::capture::title {

namespace unicode = base::unicode;
using role::Role;

namespace {

constexpr std::size_t CONTAINER_MAX = 60;
constexpr std::size_t GROUP_TITLE_MAX = 40;

std::array<const std::string*, 4> in_order(const os_words::ClickKeys& k) {
  return {&k.ctrl, &k.alt, &k.shift, &k.cmd};
}

// The held modifiers' names, each followed by `after` or joined by `between`.
std::string modifiers(const Held& held, const os_words::ClickKeys& names, std::string_view between,
                      std::string_view after) {
  std::string out;
  const auto words = in_order(names);
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (!held[i]) continue;
    if (!out.empty()) out.append(between);
    out += *words[i];
    out.append(after);
  }
  return out;
}

std::string quoted(std::string_view name, Language language) { return say(keys::label, language, {name}); }

bool mentions_sidebar(std::optional<std::string_view> text) {
  return text && unicode::to_lower(*text).find("sidebar") != std::string::npos;
}

Phrased sentence(std::string text) { return Phrased{std::move(text), std::nullopt, false, false}; }

Phrased clicked(const ClickKind& click, std::string object, bool names_container, Language language) {
  std::string text = click.said(object, language);
  return Phrased{std::move(text), std::move(object), names_container, false};
}

// Rule 6 of a titled control: its name, said by role.
Phrased named_click(const ClickKind& click, const Subject& s, std::string_view name, Language language) {
  const std::string label_words = quoted(name, language);
  if (click.plain()) {
    switch (s.role) {
      case Role::DockItem:
        return sentence(say(keys::open_from_launcher, language, {label_words}));
      case Role::MenuBarItem:
        return sentence(say(keys::open_menu, language, {label_words}));
      case Role::MenuExtra:
        return sentence(say(keys::open_from_tray, language, {label_words}));
      case Role::MenuItem: {
        const Bar* bar = s.place ? std::get_if<Bar>(&*s.place) : nullptr;
        if (bar && !bar->path.empty())
          return sentence(
              say(keys::choose, language, {menu_path(bar->path, language) + " > " + label_words}));
        if (const PopUp* popup = s.place ? std::get_if<PopUp>(&*s.place) : nullptr) {
          const Placed p = in_container(label_words, name, popup->owner_label, language);
          return sentence(say(keys::pick, language, {p.phrase}));
        }
        return sentence(say(keys::choose, language, {label_words}));
      }
      default:
        break;
    }
  }
  switch (s.role) {
    case Role::DockItem:
      return clicked(click, label_words + " " + say(keys::in_launcher, language), false, language);
    case Role::MenuBarItem:
      return clicked(click, say(keys::the_named_menu, language, {label_words}), false, language);
    case Role::MenuItem:
      return clicked(click, label_words, false, language);
    case Role::MenuExtra:
      return clicked(click, label_words + " " + say(keys::in_tray, language), false, language);
    case Role::Tab:
      return clicked(click, say(keys::the_named_tab, language, {label_words}), false, language);
    default: {
      Placed p = labelled(name, s.container, language);
      return clicked(click, std::move(p.phrase), p.container_named, language);
    }
  }
}

}  // namespace

std::optional<std::string_view> shown_app(std::optional<std::string_view> app) {
  if (!app) return std::nullopt;
  const std::string_view t = unicode::trim(*app);
  if (t.empty()) return std::nullopt;
  return t;
}

bool ClickKind::plain() const { return !right && count <= 1 && held == Held{}; }

std::string ClickKind::said(std::optional<std::string_view> object, Language language) const {
  const bool any_held = held != Held{};
  if (right)
    return object ? say(keys::right_click, language, {*object}) : say(keys::right_click_here, language);
  if (count == 2)
    return object ? say(keys::double_click, language, {*object}) : say(keys::double_click_here, language);
  if (count >= 3)
    return object ? say(keys::triple_click, language, {*object}) : say(keys::triple_click_here, language);
  if (!any_held) return object ? say(keys::click, language, {*object}) : say(keys::click_here, language);
  const os_words::OsWords& os = os_words::words();
  // English names the held keys as the system writes them before "click"; the other
  // languages show them as keys.
  const std::string named = language == Language::en
                                ? modifiers(held, os.click_keys, "", os.click_join)
                                : modifiers(held, words::keys(language), os.keys_join, "");
  return object ? say(keys::held_click, language, {named, *object})
                : say(keys::held_click_here, language, {named});
}

std::string Chord::written_in(Language language) const {
  const std::string_view join = os_words::words().keys_join;
  std::string out = modifiers(held, words::keys(language), join, "");
  if (!out.empty()) out.append(join);
  out += key;
  return out;
}

Action Gesture::action() const {
  if (as_key()) return Action::key;
  if (is_type()) return Action::type;
  return Action::click;
}

bool is_control(Role role) {
  switch (role) {
    case Role::Button:
    case Role::CheckBox:
    case Role::CloseButton:
    case Role::ComboBox:
    case Role::DisclosureTriangle:
    case Role::FullScreenButton:
    case Role::DockItem:
    case Role::Link:
    case Role::MenuBarItem:
    case Role::MenuButton:
    case Role::MenuItem:
    case Role::MinimizeButton:
    case Role::PopUpButton:
    case Role::RadioButton:
    case Role::SearchField:
    case Role::SecureTextField:
    case Role::MenuExtra:
    case Role::Switch:
    case Role::Tab:
    case Role::TextArea:
    case Role::TextField:
      return true;
    default:
      return false;
  }
}

bool reads_as_content(const Subject& subject) {
  return !subject.in_link && !is_control(subject.role) && subject.text && is_content(*subject.text);
}

Phrased phrase(const Gesture& gesture, const Subject* subject, std::optional<std::string_view> app,
               std::optional<std::string_view> named, Language language) {
  if (const Chord* chord = gesture.as_key())
    return sentence(say(keys::press, language, {chord->written_in(language)}));
  const ClickKind* click = gesture.as_click();
  if (subject == nullptr) {
    if (click) {
      if (!named) return sentence(click->said(std::nullopt, language));
      return clicked(*click, quoted(*named, language), false, language);
    }
    if (named) return sentence(say(keys::type_into, language, {quoted(*named, language)}));
    return sentence(say(keys::type_into_the_field, language));
  }
  const Subject& s = *subject;
  if (click) {
    if (is_window_list_item(s))
      return listed_item_phrase(*click, s.place, say(keys::a_window, language), language);
    if (s.recent)
      return listed_item_phrase(*click, s.place, say(keys::a_recent_document, language), language);
    if (reads_as_content(s)) return content_phrase(*click, s, app, language);
  }

  std::optional<std::string> control_name;
  if (auto label = label_read(s); label && !shows_only(s, *label))
    control_name = std::move(label);
  else if (named)
    control_name = std::string(*named);

  if (!click) {
    const Placed p =
        control_name ? labelled(*control_name, s.container, language) : named_phrase(s, language);
    return Phrased{say(keys::type_into, language, {p.phrase}), std::nullopt, p.container_named, false};
  }
  if (!control_name) {
    Placed p = named_phrase(s, language);
    return clicked(*click, std::move(p.phrase), p.container_named, language);
  }
  return named_click(*click, s, *control_name, language);
}

Phrased content_phrase(const ClickKind& click, const Subject& subject, std::optional<std::string_view> app,
                       Language language) {
  const std::string noun =
      subject.role == Role::StaticText ? say(keys::the_text, language) : the_noun(subject.role, language);
  Placed p = in_container(noun, noun, subject.container, language);
  if (const auto shown = shown_app(app); shown && !p.container_named) {
    std::string object = p.phrase + " " + say(keys::in_app, language, {*shown});
    std::string text = click.said(object, language);
    return Phrased{std::move(text), std::move(object), false, true};
  }
  return clicked(click, std::move(p.phrase), p.container_named, language);
}

Phrased listed_item_phrase(const ClickKind& click, const std::optional<MenuPlace>& place,
                           std::string_view item_words, Language language) {
  const Bar* bar = place ? std::get_if<Bar>(&*place) : nullptr;
  const PopUp* popup = place ? std::get_if<PopUp>(&*place) : nullptr;
  std::optional<std::string> menu;
  if (bar && !bar->path.empty()) menu = menu_path(bar->path, language);
  std::optional<std::string> in_popup;
  if (popup && popup->owner_label)
    in_popup = std::string(item_words) + " " + in_place(*popup->owner_label, language);

  if (click.plain()) {
    if (popup)
      return sentence(say(keys::pick, language, {in_popup ? std::string_view(*in_popup) : item_words}));
    if (menu) return sentence(say(keys::choose_from_menu, language, {item_words, *menu}));
    return sentence(say(keys::choose, language, {item_words}));
  }
  std::string object = menu       ? say(keys::in_the_menu, language, {item_words, *menu})
                       : in_popup ? *in_popup
                                  : std::string(item_words);
  return clicked(click, std::move(object), false, language);
}

Placed named_phrase(const Subject& subject, Language language) {
  Role noun_role = subject.role;
  if (auto label = label_read(subject); label && shows_only(subject, *label))
    noun_role = subject.role == Role::SearchField ? Role::SearchField : Role::TextField;
  else if (subject.in_link)
    noun_role = Role::Link;
  const std::string noun = the_noun(noun_role, language);
  return in_container(noun, noun, subject.container, language);
}

Placed labelled(std::string_view name, const std::optional<std::string>& container, Language language) {
  return in_container(quoted(name, language), name, container, language);
}

Placed in_container(std::string phrase, std::string_view name, const std::optional<std::string>& container,
                    Language language) {
  if (!container) return Placed{std::move(phrase), false};
  const std::string_view c = unicode::trim(*container);
  const std::size_t length = unicode::count_code_points(c);
  if (length == 0 || length > CONTAINER_MAX) return Placed{std::move(phrase), false};
  if (unicode::to_lower(name).find(unicode::to_lower(c)) != std::string::npos)
    return Placed{std::move(phrase), false};
  phrase += ' ';
  phrase += in_place(c, language);
  return Placed{std::move(phrase), true};
}

std::string in_place(std::string_view container, Language language) {
  // The fixed container words are English only as stored; each has a key of its own.
  if (container == "the dialog") return say(keys::in_dialog, language);
  if (container == "the menu bar") return say(keys::in_menu_bar, language);
  if (container == "the toolbar") return say(keys::in_toolbar, language);
  if (container == "the popover") return say(keys::in_popover, language);
  if (container == "the sidebar") return say(keys::in_sidebar, language);
  return say(keys::in_titled, language, {container});
}

std::optional<std::string> container_phrase(Role container, std::optional<std::string_view> title,
                                            std::optional<std::string_view> description,
                                            std::optional<std::string_view> identifier) {
  const bool sidebar = mentions_sidebar(description) || mentions_sidebar(identifier);
  switch (container) {
    case Role::Dialog:
    case Role::Sheet:
      return "the dialog";
    case Role::MenuBar:
      return "the menu bar";
    case Role::Popover:
      return "the popover";
    case Role::Toolbar:
      return "the toolbar";
    case Role::Group: {
      if (sidebar) return "the sidebar";
      if (!title) return std::nullopt;
      auto collapsed = element::clean_to(*title, SIZE_MAX);
      if (!collapsed || unicode::count_code_points(*collapsed) > GROUP_TITLE_MAX || value_kind(*collapsed))
        return std::nullopt;
      return collapsed;
    }
    case Role::Outline:
    case Role::List:
    case Role::ScrollArea:
    case Role::Table:
      if (sidebar) return "the sidebar";
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string the_noun(Role role, Language language) {
  const StepKey* key = &keys::the_control;
  switch (role) {
    case Role::Browser:
      key = &keys::the_browser_view;
      break;
    case Role::Button:
      key = &keys::the_button;
      break;
    case Role::Cell:
      key = &keys::the_cell;
      break;
    case Role::CheckBox:
      key = &keys::the_checkbox;
      break;
    case Role::CloseButton:
      key = &keys::the_close_button;
      break;
    case Role::ColorWell:
      key = &keys::the_colour_well;
      break;
    case Role::Column:
      key = &keys::the_column;
      break;
    case Role::ComboBox:
      key = &keys::the_combo_box;
      break;
    case Role::Dialog:
      key = &keys::the_window;
      break;
    case Role::DisclosureTriangle:
      key = &keys::the_disclosure_triangle;
      break;
    case Role::Drawer:
      key = &keys::the_drawer;
      break;
    case Role::FullScreenButton:
      key = &keys::the_full_screen_button;
      break;
    case Role::Group:
      key = &keys::the_group;
      break;
    case Role::Heading:
      key = &keys::the_heading;
      break;
    case Role::Image:
      key = &keys::the_image;
      break;
    case Role::DockItem:
      key = &keys::the_dock_item;
      break;
    case Role::Link:
      key = &keys::the_link;
      break;
    case Role::List:
      key = &keys::the_list;
      break;
    case Role::Menu:
      key = &keys::the_menu;
      break;
    case Role::MenuBar:
      key = &keys::the_menu_bar;
      break;
    case Role::MenuBarItem:
      key = &keys::the_menu_bar_item;
      break;
    case Role::MenuButton:
      key = &keys::the_menu_button;
      break;
    case Role::MenuItem:
      key = &keys::the_menu_item;
      break;
    case Role::MinimizeButton:
      key = &keys::the_minimize_button;
      break;
    case Role::Outline:
      key = &keys::the_outline;
      break;
    case Role::Popover:
      key = &keys::the_control;
      break;
    case Role::PopUpButton:
      key = &keys::the_pop_up_button;
      break;
    case Role::ProgressIndicator:
      key = &keys::the_progress_indicator;
      break;
    case Role::RadioButton:
      key = &keys::the_radio_button;
      break;
    case Role::RadioGroup:
      key = &keys::the_radio_group;
      break;
    case Role::Row:
      key = &keys::the_row;
      break;
    case Role::ScrollArea:
      key = &keys::the_scroll_area;
      break;
    case Role::ScrollBar:
      key = &keys::the_scroll_bar;
      break;
    case Role::SearchField:
      key = &keys::the_search_field;
      break;
    case Role::SecureTextField:
      key = &keys::the_password_field;
      break;
    case Role::Sheet:
      key = &keys::the_sheet;
      break;
    case Role::Slider:
      key = &keys::the_slider;
      break;
    case Role::SplitGroup:
      key = &keys::the_control;
      break;
    case Role::Splitter:
      key = &keys::the_splitter;
      break;
    case Role::StaticText:
      key = &keys::the_label;
      break;
    case Role::MenuExtra:
      key = &keys::the_tray_item;
      break;
    case Role::Incrementor:
      key = &keys::the_stepper;
      break;
    case Role::Switch:
      key = &keys::the_switch;
      break;
    case Role::Tab:
      key = &keys::the_tab;
      break;
    case Role::TabGroup:
      key = &keys::the_tab_bar;
      break;
    case Role::Table:
      key = &keys::the_table;
      break;
    case Role::TextArea:
      key = &keys::the_text_area;
      break;
    case Role::TextField:
      key = &keys::the_text_field;
      break;
    case Role::Toolbar:
      key = &keys::the_toolbar;
      break;
    case Role::ValueIndicator:
      key = &keys::the_value_indicator;
      break;
    case Role::WebArea:
      key = &keys::the_web_page;
      break;
    case Role::Window:
      key = &keys::the_window;
      break;
    case Role::Other:
      key = &keys::the_control;
      break;
  }
  return say(*key, language);
}

std::string menu_path(std::span<const std::string> titles, Language language) {
  std::string out;
  for (const std::string& title : titles) {
    if (!out.empty()) out += " > ";
    out += quoted(title, language);
  }
  return out;
}

std::optional<std::string> drop_place(const Subject& subject, unblurred::Unblurred switches,
                                      const unblurred::Detector& detector) {
  if (names_nothing(subject)) return std::nullopt;
  const Subject kept = without_personal(subject, switches, detector);
  const Phrased p =
      phrase(Gesture::click(ClickKind{}), &kept, std::nullopt, std::nullopt, language::IN_USE.get());
  if (!p.object || switches.blurs_any_of(*p.object, detector)) return std::nullopt;
  return p.object;
}

}  // namespace recorder_core::capture::title
