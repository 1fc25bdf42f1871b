#pragma once
// What the user did, and the title sentences and object phrases made of it: "Click Save in
// the toolbar", "Choose File > Save", "Type into the search field", "Press ⇧⌘S".
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/names.hpp"
#include "recorder_core/capture/role.hpp"
#include "recorder_core/capture/title/subject.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/language/language.hpp"

namespace recorder_core::capture::title {

using language::Language;

enum class Action { click, type, key };
constexpr auto names_of(Action) {
  return base::names<Action>({{Action::click, "click"}, {Action::type, "type"}, {Action::key, "key"}});
}
inline std::string_view code(Action action) { return base::code_of(action); }

// Modifier keys held, in the order Control, Option (Alt), Shift, Command.
using Held = std::array<bool, 4>;

struct ClickKind {
  Held held{};
  std::uint32_t count = 1;  // 0 or 1 single, 2 double, 3 or more triple
  bool right = false;       // a secondary click

  // Not right, single, no key held.
  bool plain() const;
  // The click sentence, with the object or "here".
  std::string said(std::optional<std::string_view> object, Language language) const;
  bool operator==(const ClickKind&) const = default;
};

struct Chord {
  std::string key;  // as the key capture names it, printed unchanged
  Held held{};

  // The held modifiers' names in the language, then the key, joined by the system's keysJoin.
  std::string written_in(Language language) const;
  bool operator==(const Chord&) const = default;
};

// What the user did: a click, a key chord or typing.
class Gesture {
 public:
  Gesture() = default;
  static Gesture click(ClickKind kind) { return Gesture(kind); }
  static Gesture key(Chord chord) { return Gesture(std::move(chord)); }
  static Gesture type() { return Gesture(Typing{}); }

  const ClickKind* as_click() const { return std::get_if<ClickKind>(&what_); }
  const Chord* as_key() const { return std::get_if<Chord>(&what_); }
  bool is_type() const { return std::holds_alternative<Typing>(what_); }
  Action action() const;
  bool operator==(const Gesture&) const = default;

 private:
  struct Typing {
    bool operator==(const Typing&) const = default;
  };
  using What = std::variant<ClickKind, Chord, Typing>;
  explicit Gesture(What what) : what_(std::move(what)) {}
  What what_;
};

// A title sentence and the object phrase inside it.
struct Phrased {
  std::string text;
  std::optional<std::string> object;
  bool names_container = false;  // the object phrase already says where the control is
  bool names_app = false;        // the object phrase already names the app
  bool operator==(const Phrased&) const = default;
};

// An object phrase and whether a container was added to it.
struct Placed {
  std::string phrase;
  bool container_named = false;
  bool operator==(const Placed&) const = default;
};

// The app's name as sentences show it: trimmed; a blank name is no app.
std::optional<std::string_view> shown_app(std::optional<std::string_view> app);

// Buttons, fields, menu items and the like: what a click names as a control, never as content.
bool is_control(role::Role role);
// A click on this subject is worded as a click on content: its own text is a paragraph and it
// is neither a control nor inside a link.
bool reads_as_content(const Subject& subject);

Phrased phrase(const Gesture& gesture, const Subject* subject, std::optional<std::string_view> app,
               std::optional<std::string_view> named, Language language);
// A click on a paragraph of text or other content.
Phrased content_phrase(const ClickKind& click, const Subject& subject, std::optional<std::string_view> app,
                       Language language);
// A click on "a window" or "a recent document" of a menu.
Phrased listed_item_phrase(const ClickKind& click, const std::optional<MenuPlace>& place,
                           std::string_view item_words, Language language);
// The object phrase of a control without a name: its role's noun, with its container.
Placed named_phrase(const Subject& subject, Language language);
// The name, quoted as the language quotes, with the container unless the name holds it.
Placed labelled(std::string_view name, const std::optional<std::string>& container, Language language);
// The phrase and " in ..." of the container, unless the container is empty, longer than 60
// characters or part of the name the phrase was made from.
Placed in_container(std::string phrase, std::string_view name, const std::optional<std::string>& container,
                    Language language);
// "in the toolbar" and the like for the fixed container words, "in <title>" for a group's title.
std::string in_place(std::string_view container, Language language);
// The container words of a container above a control: one of "the dialog", "the menu bar",
// "the popover", "the toolbar", "the sidebar", or a group's title.
std::optional<std::string> container_phrase(role::Role container, std::optional<std::string_view> title,
                                            std::optional<std::string_view> description,
                                            std::optional<std::string_view> identifier);
// "the button", "the checkbox", ...
std::string the_noun(role::Role role, Language language);
// The menu titles, each quoted, joined by " > ".
std::string menu_path(std::span<const std::string> titles, Language language);
// Where a drag ended, in the language in use; none when the control there names nothing or
// its phrase would show something blurred.
std::optional<std::string> drop_place(const Subject& subject, unblurred::Unblurred switches,
                                      const unblurred::Detector& detector = unblurred::detectors());

}  // namespace recorder_core::capture::title
