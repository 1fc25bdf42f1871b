#pragma once
// A step's words: what was done, the title and description made of what it was done to, and
// the app; composed for a new step and reworded as later events tell more.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/title/phrase.hpp"
#include "recorder_core/capture/title/subject.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/language/language.hpp"

namespace recorder_core::session::state {
struct Press;
}

namespace recorder_core::capture::title {

// The kind of input a stored step recorded; each has one verb.
enum class Input { press, typing, none };
constexpr auto names_of(Input) {
  return base::names<Input>({{Input::press, "press"}, {Input::typing, "typing"}, {Input::none, "none"}});
}
inline std::string_view code(Input input) { return base::code_of(input); }

// The app a step happened in: its name, its bundle identifier (set by the pipeline after the
// wording; only carried over here) and its version, trimmed.
struct StepApp {
  std::optional<std::string> name;
  std::optional<std::string> bundle_id;
  std::optional<std::string> version;
  bool operator==(const StepApp&) const = default;
};

struct Wording {
  Action action = Action::click;
  std::string title;
  std::optional<std::string> detail;       // the description as composed, before the bubble rules
  std::optional<std::string> description;  // `detail` as the step bubble shows it
  StepApp app;
  std::optional<outcome::Outcome> opened;  // what the click opened, as last applied
  std::optional<Subject> subject;          // what the step acted on, when it could be read
  std::optional<std::string> named_text;   // a name recognised near the click
  std::optional<std::string> object;       // the title's object phrase, kept for a drag
  Gesture gesture;
  unblurred::Unblurred unblurred;  // fixed when the step is worded
  bool dragged = false;
  bool names_nothing = false;  // only such a step takes a recognised name
  language::Language language = language::Language::en;
  bool operator==(const Wording&) const = default;

  // The words of a step from what was done and what it was done to.
  static Wording said(Gesture gesture, std::optional<Subject> subject, std::optional<std::string> app,
                      bool names_nothing, std::optional<std::string> named, unblurred::Unblurred switches,
                      language::Language language,
                      const unblurred::Detector& detector = unblurred::detectors());
  // A new step: personal information out of the subject and the app first.
  static Wording leaving_in(language::Language language, Gesture gesture, std::optional<Subject> subject,
                            std::optional<std::string> app, unblurred::Unblurred switches,
                            const unblurred::Detector& detector = unblurred::detectors());
  // The same step worded for another gesture.
  static Wording as_gesture(const Wording& words, Gesture gesture,
                            const unblurred::Detector& detector = unblurred::detectors());
  // The step named by text recognised near the click; none unless the step names nothing, has
  // no name yet and the text is at most 6 words and 60 characters with nothing blurred.
  static std::optional<Wording> named(const Wording& words, std::string_view text,
                                      const unblurred::Detector& detector = unblurred::detectors());
  // The click turned out to be a drag, ending over `place` (a drop place phrase).
  static Wording as_drag(const Wording& words, std::optional<std::string_view> place, bool window_moved,
                         const unblurred::Detector& detector = unblurred::detectors());
  // The click opened a dialog, window or menu; a second call replaces the first sentence.
  static Wording after(const Wording& words, std::optional<outcome::Outcome> opened,
                       const unblurred::Detector& detector = unblurred::detectors());
  // The click turned a switch on or off.
  static Wording switched(const Wording& words, bool on,
                          const unblurred::Detector& detector = unblurred::detectors());
  // The app's version, trimmed; none when blank or when there is no app.
  static Wording versioned(const Wording& words, std::optional<std::string_view> version);
  // What the older words of the same step had learnt: the app key, version and what opened.
  static Wording carrying(Wording fresh, const Wording& older,
                          const unblurred::Detector& detector = unblurred::detectors());
};

// "action", "title", "description", "app" (the app's name), the last two null when absent.
const base::json::Fields<Wording>& json_fields(std::type_identity<Wording>);
// The four keys of the words, flat into a step object.
void write_flat(const Wording& words, base::json::Ordered& step);

}  // namespace recorder_core::capture::title

// Its texts come from the recorded screen.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::title::Wording> = true;
