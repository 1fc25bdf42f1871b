// Composing a step's words and reworking them.
#include <cstdint>
#include <utility>

#include "base/unicode.hpp"
#include "recorder_core/capture/bubble.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/title.hpp"
#include "recorder_core/capture/title/keys.hpp"
#include "recorder_core/os_words/os_words.hpp"

namespace recorder_core::capture::title {

namespace unicode = base::unicode;
using role::Role;

namespace {

constexpr std::size_t DESCRIPTION_MAX = 160;
constexpr std::size_t LEAD_MAX = 100;
constexpr std::size_t NAME_WORDS_MAX = 6;
constexpr std::size_t NAME_CHARS_MAX = 60;

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

bool ends_a_sentence(std::string_view s) {
  return s.ends_with('.') || s.ends_with('!') || s.ends_with('?') || s.ends_with("…");
}

std::string with_period(std::string s) {
  if (!ends_a_sentence(s)) s += '.';
  return s;
}

std::string sentence_of(std::string_view part) { return os_words::capitalised(part) + "."; }

// The subject with every name gone, for a title that would show something blurred.
Subject reduced(const Subject& s) {
  Subject r;
  if (s.place) {
    if (std::holds_alternative<Bar>(*s.place))
      r.place = Bar{};
    else if (std::holds_alternative<PopUp>(*s.place))
      r.place = PopUp{};
    else
      r.place = Context{};
  }
  if (is_window_list_item(s)) r.identity.identifier = s.identity.identifier;
  r.recent = s.recent;
  r.in_link = s.in_link;
  r.role = s.role;
  return r;
}

Phrased title_of(const Gesture& gesture, const std::optional<Subject>& subject,
                 std::optional<std::string_view> app, std::optional<std::string_view> named,
                 language::Language language, unblurred::Unblurred switches,
                 const unblurred::Detector& detector) {
  Phrased first = phrase(gesture, subject ? &*subject : nullptr, app, named, language);
  if (!switches.blurs_any_of(first.text, detector)) return first;
  Phrased again;
  if (!subject) {
    again = phrase(gesture, nullptr, std::nullopt, std::nullopt, language);
  } else {
    const Subject less = reduced(*subject);
    const ClickKind* click = gesture.as_click();
    if (click && reads_as_content(*subject))
      again = content_phrase(*click, less, std::nullopt, language);
    else
      again = phrase(gesture, &less, std::nullopt, std::nullopt, language);
  }
  first.text = std::move(again.text);
  first.object = std::move(again.object);
  return first;
}

// Whether `core` is the same as, or part of, a text that already says it.
bool repeats(const std::string& core, const std::optional<std::string>& other) {
  return other && unicode::to_lower(*other).find(core) != std::string::npos;
}

std::optional<std::string> lead_of(const Subject& s, const std::optional<std::string>& named,
                                   unblurred::Unblurred switches, language::Language language,
                                   const unblurred::Detector& detector) {
  if (is_window_list_item(s) || s.recent) return std::nullopt;
  const std::optional<std::string> label = label_read(s);
  const bool prompt = label && shows_only(s, *label);
  const std::optional<std::string> compared = label && !prompt ? label : named;
  if (s.identity.help) {
    if (auto c = element::clean_to(*s.identity.help, LEAD_MAX)) {
      std::string core = *c;
      while (!core.empty() && (core.back() == '.' || core.back() == '!' || core.back() == '?'))
        core.pop_back();
      core = unicode::to_lower(core);
      if (!repeats(core, compared) && !repeats(core, s.text)) return with_period(std::move(*c));
    }
  }
  if (named || !prompt) return std::nullopt;
  auto c = element::clean_to(*label, LEAD_MAX);
  if (!c) return std::nullopt;
  *c = with_period(std::move(*c));
  if (switches.blurs_any_of(*c, detector)) return std::nullopt;
  return say(keys::shows, language, {*c});
}

std::optional<std::string> place_of(const Subject* s, std::optional<std::string_view> app,
                                    const Phrased& first, language::Language language) {
  auto in_app = [&] { return sentence_of(say(keys::in_app, language, {*app})); };
  if (s == nullptr) return app ? std::optional(in_app()) : std::nullopt;
  if (s->role == Role::MenuExtra) return sentence_of(say(keys::in_tray, language));
  if (s->role == Role::DockItem) return sentence_of(say(keys::in_launcher, language));
  if (s->place && std::holds_alternative<Context>(*s->place))
    return app ? say(keys::from_context_menu_in, language, {*app}) : say(keys::from_context_menu, language);
  if (s->role == Role::MenuBarItem || s->role == Role::MenuItem)
    return app ? std::optional(in_app()) : std::nullopt;
  const std::string_view container = s->container ? unicode::trim(*s->container) : std::string_view{};
  if (!container.empty() && !first.names_container) {
    if (app)
      return os_words::capitalised(say(keys::in_app, language, {*app})) + ", " +
             in_place(container, language) + ".";
    return sentence_of(in_place(container, language));
  }
  return app ? std::optional(in_app()) : std::nullopt;
}

bool has_app(const Wording& w) { return shown_app(view(w.app.name)).has_value(); }

}  // namespace

Wording Wording::said(Gesture gesture, std::optional<Subject> subject, std::optional<std::string> app,
                      bool names_nothing, std::optional<std::string> named, unblurred::Unblurred switches,
                      language::Language language, const unblurred::Detector& detector) {
  const Phrased first = title_of(gesture, subject, view(app), view(named), language, switches, detector);

  std::optional<std::string_view> given = shown_app(view(app));
  if (first.names_app) given.reset();
  const Subject* s = subject ? &*subject : nullptr;
  std::optional<std::string> lead = s ? lead_of(*s, named, switches, language, detector) : std::nullopt;
  std::optional<std::string> place = place_of(s, given, first, language);

  std::optional<std::string> raw;
  if (lead && place)
    raw = *lead + " " + *place;
  else if (lead)
    raw = std::move(lead);
  else
    raw = std::move(place);
  if (raw && switches.blurs_any_of(*raw, detector)) raw.reset();

  Wording w;
  w.action = gesture.action();
  w.title = first.text;
  w.description = bubble::described_to(view(raw), switches, DESCRIPTION_MAX, detector);
  w.detail = std::move(raw);
  w.app.name = std::move(app);
  w.subject = std::move(subject);
  w.named_text = std::move(named);
  w.object = first.object;
  w.gesture = std::move(gesture);
  w.unblurred = switches;
  w.names_nothing = names_nothing;
  w.language = language;
  return w;
}

Wording Wording::leaving_in(language::Language language, Gesture gesture, std::optional<Subject> subject,
                            std::optional<std::string> app, unblurred::Unblurred switches,
                            const unblurred::Detector& detector) {
  // Judged on the control as read, before its personal texts are taken out.
  const bool nothing = gesture.as_key() ? false : title::names_nothing(subject);
  if (subject) subject = without_personal(std::move(*subject), switches, detector);
  if (app && switches.blurs_any_of(*app, detector)) app.reset();
  return said(std::move(gesture), std::move(subject), std::move(app), nothing, std::nullopt, switches,
              language, detector);
}

Wording Wording::as_gesture(const Wording& words, Gesture gesture, const unblurred::Detector& detector) {
  Wording fresh = said(std::move(gesture), words.subject, words.app.name, words.names_nothing,
                       words.named_text, words.unblurred, words.language, detector);
  return carrying(std::move(fresh), words, detector);
}

std::optional<Wording> Wording::named(const Wording& words, std::string_view text,
                                      const unblurred::Detector& detector) {
  if (unicode::split_white_space(text).size() > NAME_WORDS_MAX) return std::nullopt;
  std::optional<std::string> cleaned = element::clean_to(text, SIZE_MAX);
  if (!cleaned || unicode::count_code_points(*cleaned) > NAME_CHARS_MAX) return std::nullopt;
  std::string joined = std::move(*cleaned);
  if (words.unblurred.blurs_any_of(joined, detector)) return std::nullopt;
  if (!words.names_nothing || words.named_text) return std::nullopt;
  const Phrased p = phrase(words.gesture, words.subject ? &*words.subject : nullptr, view(words.app.name),
                           joined, words.language);
  if (words.unblurred.blurs_any_of(p.text, detector)) return std::nullopt;
  Wording fresh = said(words.gesture, words.subject, words.app.name, true, std::move(joined), words.unblurred,
                       words.language, detector);
  return carrying(std::move(fresh), words, detector);
}

Wording Wording::as_drag(const Wording& words, std::optional<std::string_view> place, bool window_moved,
                         const unblurred::Detector& detector) {
  if (!words.gesture.as_click()) return words;
  const language::Language language = words.language;
  const std::optional<std::string_view> app = shown_app(view(words.app.name));
  const Subject* s = words.subject ? &*words.subject : nullptr;
  Wording out = words;
  const bool a_window = s && (s->role == Role::Dialog || s->role == Role::Group || s->role == Role::Toolbar ||
                              s->role == Role::Window);
  if (window_moved && a_window) {
    out.title = app ? say(keys::move_app_window, language, {*app}) : say(keys::move_window, language);
  } else {
    std::optional<std::string> obj;
    if (s && s->role == Role::Group && !words.named_text && !label_read(*s)) {
      // A drag inside an area: say where, not what.
      const std::string_view container = s->container ? unicode::trim(*s->container) : std::string_view{};
      if (!container.empty())
        obj = in_place(container, language);
      else if (app)
        obj = say(keys::in_app, language, {*app});
    } else {
      obj = words.object;
    }
    const bool to_place = place && !words.unblurred.blurs_any_of(*place, detector);
    if (obj)
      out.title = to_place ? say(keys::drag_to, language, {*obj, *place}) : say(keys::drag, language, {*obj});
    else
      out.title = to_place ? say(keys::drag_to_only, language, {*place}) : say(keys::drag_here, language);
  }
  out.description = bubble::described_to(view(words.detail), words.unblurred, DESCRIPTION_MAX, detector);
  out.object.reset();
  out.opened.reset();
  out.dragged = true;
  return out;
}

Wording Wording::after(const Wording& words, std::optional<outcome::Outcome> opened,
                       const unblurred::Detector& detector) {
  if (words.dragged) return words;
  Wording out = words;
  out.opened = opened;
  std::optional<std::string> sentence;
  if (opened) {
    switch (*opened) {
      case outcome::Outcome::dialog:
        sentence = say(keys::dialog_opens, words.language);
        break;
      case outcome::Outcome::window:
        sentence = say(keys::window_opens, words.language);
        break;
      case outcome::Outcome::menu:
        sentence = say(keys::menu_opens, words.language);
        break;
    }
  }
  out.description = bubble::describe_after(view(words.detail), view(sentence), words.unblurred, detector);
  return out;
}

Wording Wording::switched(const Wording& words, bool on, const unblurred::Detector& detector) {
  const ClickKind* click = words.gesture.as_click();
  if (!click || !click->plain() || !words.subject || words.subject->role != Role::Switch) return words;
  const std::optional<std::string> label = label_read(*words.subject);
  if (!label) return words;
  const Placed obj = labelled(*label, words.subject->container, words.language);
  std::string title = say(on ? keys::turn_on : keys::turn_off, words.language, {obj.phrase});
  if (words.unblurred.blurs_any_of(title, detector)) return words;
  Wording out = words;
  out.title = std::move(title);
  out.object.reset();
  return out;
}

Wording Wording::versioned(const Wording& words, std::optional<std::string_view> version) {
  Wording out = words;
  out.app.version.reset();
  if (!version || !has_app(words)) return out;
  const std::string_view t = unicode::trim(*version);
  if (!t.empty()) out.app.version = std::string(t);
  return out;
}

Wording Wording::carrying(Wording fresh, const Wording& older, const unblurred::Detector& detector) {
  const bool key = older.app.bundle_id && !older.app.bundle_id->empty() && has_app(fresh);
  fresh.app.bundle_id = key ? older.app.bundle_id : std::nullopt;
  fresh = versioned(fresh, view(older.app.version));
  return after(fresh, older.opened, detector);
}

}  // namespace recorder_core::capture::title
