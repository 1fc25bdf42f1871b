#pragma once
// A step's words: what was done, the generated title and description, and the app.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/language/language.hpp"

namespace recorder_core::session::state {
struct Press;
}

namespace recorder_core::capture::title {

enum class Action { click, type, key };
constexpr auto names_of(Action) {
  return base::names<Action>({{Action::click, "click"}, {Action::type, "type"}, {Action::key, "key"}});
}
inline std::string_view code(Action action) { return base::code_of(action); }

// The kind of input a step recorded; each has one verb.
enum class Input { press, typing, none };
constexpr auto names_of(Input) {
  return base::names<Input>({{Input::press, "press"}, {Input::typing, "typing"}, {Input::none, "none"}});
}
inline std::string_view code(Input input) { return base::code_of(input); }

// The app a step happened in, as the system names it.
struct StepApp {
  std::optional<std::string> name;
  std::optional<std::string> bundle_id;
  std::optional<std::string> version;
  bool operator==(const StepApp&) const = default;
};

struct Wording {
  Action action = Action::click;
  std::string title;
  std::optional<std::string> detail;  // the description before what the click opened
  std::optional<std::string> description;
  StepApp app;
  std::optional<outcome::Outcome> opened;  // what the click opened, once noted
  bool operator==(const Wording&) const = default;

  // Stand-ins until step wording lands: the verb and the app only.
  static Wording leaving_in(language::Language language, Input input, std::optional<std::string_view> subject,
                            std::optional<std::string_view> app, unblurred::Unblurred switches) {
    (void)language, (void)subject, (void)switches;
    Wording w;
    w.action = input == Input::press ? Action::click : input == Input::typing ? Action::type : Action::key;
    if (app) w.app.name = std::string(*app);
    return w;
  }
  // The words with the app's version set to the trimmed text; none when it is empty or there
  // is no app.
  static std::optional<Wording> versioned(const Wording& words, std::optional<std::string_view> version) {
    if (!version || !words.app.name) return std::nullopt;
    const auto first = version->find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = version->find_last_not_of(" \t\r\n");
    Wording out = words;
    out.app.version = std::string(version->substr(first, last - first + 1));
    return out;
  }
  // The words with what the click opened.
  static Wording after(const Wording& words, std::optional<outcome::Outcome> opened) {
    Wording out = words;
    out.opened = opened;
    out.description = words.detail;
    return out;
  }
  // Stand-ins until step wording lands: each names its word key as the title.
  // The words of a switch the click turned on or off ("steps.turnOn", "steps.turnOff").
  static Wording switched(const Wording& words, element::SwitchState state);
  // The words of a drag ("steps.drag", "steps.dragTo", "steps.moveWindow"); other than a
  // click's, the words come back unchanged.
  static Wording as_drag(const Wording& words, const std::optional<std::string>& place, bool moved);
  // The words of a double or triple click ("steps.doubleClick", "steps.tripleClick").
  static Wording as_gesture(const Wording& words, const session::state::Press& press);
};

// "action", "title", "description", "app" (the app's name), the last two null when absent.
const base::json::Fields<Wording>& json_fields(std::type_identity<Wording>);
// The four keys of the words, flat into a step object.
void write_flat(const Wording& words, base::json::Ordered& step);

}  // namespace recorder_core::capture::title
