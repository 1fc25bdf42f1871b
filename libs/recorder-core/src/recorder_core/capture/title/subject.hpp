#pragma once
// What a step acted on, as the wording sees it, and the rules that read a label, a value or
// an opaque identifier out of it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/log.hpp"
#include "recorder_core/capture/role.hpp"
#include "recorder_core/capture/unblurred.hpp"

namespace recorder_core::capture::title {

// Four more texts of a control, each cleaned to at most 120 characters when read.
struct Identity {
  std::optional<std::string> description;
  std::optional<std::string> placeholder;
  std::optional<std::string> help;
  std::optional<std::string> identifier;
  bool operator==(const Identity&) const = default;
};

// The menu a control sits in. `Bar`: the titles from the menu-bar item down, outermost first.
struct Bar {
  std::vector<std::string> path;
  bool operator==(const Bar&) const = default;
};
// The list of a pop-up button, combo box or menu button, with that owner's description.
struct PopUp {
  std::optional<std::string> owner_label;
  bool operator==(const PopUp&) const = default;
};
// A menu with neither a menu bar nor a pop-up above it.
struct Context {
  bool operator==(const Context&) const = default;
};
using MenuPlace = std::variant<Bar, PopUp, Context>;

struct Subject {
  std::optional<MenuPlace> place;
  std::optional<std::string> text;  // the control's own text; may hold line breaks
  Identity identity;
  std::optional<std::string> container;  // container words ("the toolbar", a group's title)
  bool recent = false;                   // an item of an Open Recent menu
  bool in_link = false;                  // an element above it is a link
  role::Role role = role::Role::Other;
  bool operator==(const Subject&) const = default;
};

enum class ValueKind : std::uint8_t { Date, Time, Number };

// The identifier of the Window menu's entries that bring a window forward.
inline constexpr std::string_view WINDOW_LIST_ITEM = "makeKeyAndOrderFront:";
// An entry of the Window menu's window list.
bool is_window_list_item(const Subject& subject);

// The control's label: its own text unless that is a value, else the first short candidate
// of description, placeholder, help and humanized identifier, else the value itself.
std::optional<std::string> label_read(const Subject& subject);
// The label only repeats what a text input shows: its placeholder or a prompt.
bool shows_only(const Subject& subject, std::string_view label);
// A label as compared: words joined by one space, trailing '.', ':' and '…' gone, lowercased.
std::string says_the_same(std::string_view text);
// A date, a time or a number; none for any other text.
std::optional<ValueKind> value_kind(std::string_view text);
// Each word's skeleton: digit runs "#", month names "@M", day names "@D", the rest lowercased.
std::vector<std::string> value_skeleton(std::span<const std::string_view> words);
// The text looks like a generated identifier rather than words.
bool looks_opaque(std::string_view text);
// The runs of ASCII hexadecimal digits of the text.
std::vector<std::string> holds_an_id(std::string_view text);
// An identifier in words ("saveButton" gives "save button"); none unless it reads as words.
std::optional<std::string> humanize_identifier(std::string_view identifier);
// A paragraph rather than a label: a line feed, or seven words or more.
bool is_content(std::string_view text);
// The control names nothing by itself (true without a subject).
bool names_nothing(const Subject& subject);
bool names_nothing(const std::optional<Subject>& subject);
// The subject without any text that holds a kind still blurred.
Subject without_personal(Subject subject, unblurred::Unblurred switches,
                         const unblurred::Detector& detector = unblurred::detectors());

}  // namespace recorder_core::capture::title

// Its texts come from the recorded screen.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::title::Subject> = true;
