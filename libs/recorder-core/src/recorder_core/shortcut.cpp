#include "recorder_core/shortcut.hpp"

#include "base/log.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/os_words/os_words.hpp"
#include "recorder_core/os_words/stop.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/tray.hpp"
#include "recorder_core/window.hpp"
#include "shell/global_shortcut.hpp"

namespace recorder_core::shortcut {

namespace json = base::json;

base::json::Result<Which> read_which(const base::json::Value& v) {
  static const json::Reader<Which> kRead = json::enum_of<Which>({{"record", Which::record}, {"pause", Which::pause}});
  return kRead(v);
}

std::optional<Chord> chord_of(std::string_view keys) { return shell::accelerator::read(keys); }

bool has_modifier(const Chord& chord) { return chord.control || chord.alt || chord.super; }

namespace {

struct Defaults {
  std::mutex mutex;
  std::optional<std::pair<std::string, std::string>> given;
};
Defaults& defaults() {
  static Defaults d;
  return d;
}

}  // namespace

std::string default_keys(Which which) {
  {
    std::lock_guard lock(defaults().mutex);
    if (const auto& given = defaults().given) return which == Which::record ? given->first : given->second;
  }
  const auto& words = os_words::words();
  return which == Which::record ? words.record_shortcut : words.pause_shortcut;
}

void set_defaults_for_tests(std::optional<std::pair<std::string, std::string>> given) {
  std::lock_guard lock(defaults().mutex);
  defaults().given = std::move(given);
}

std::pair<std::string, std::string> kept_keys(Which which) {
  std::string kept = preferences::with([which](const preferences::Preferences& p) {
    return which == Which::record ? p.recordKeys : p.pauseKeys;
  });
  return {std::move(kept), default_keys(which)};
}

Guarded& HELD() {
  static Guarded g;
  return g;
}

std::condition_variable_any& ASKED_FOR() {
  static std::condition_variable_any cv;
  return cv;
}

const json::Fields<Keys>& json_fields(std::type_identity<Keys>) {
  static const json::Fields<Keys> kFields{
      "Keys", {json::field("keys", &Keys::keys), json::field("registered", &Keys::registered)}};
  return kFields;
}

const json::Fields<Shortcuts>& json_fields(std::type_identity<Shortcuts>) {
  static const json::Fields<Shortcuts> kFields{
      "Shortcuts", {json::field("record", &Shortcuts::record), json::field("pause", &Shortcuts::pause)}};
  return kFields;
}

namespace {

constexpr Which kBoth[] = {Which::record, Which::pause};

Which other_of(Which which) { return which == Which::record ? Which::pause : Which::record; }

// The kept text when it is a shortcut with a modifier, else the default (the file keeps the
// kept text until the user sets that shortcut).
std::pair<std::string, Chord> in_use(Which which) {
  auto [kept, fallback] = kept_keys(which);
  if (auto chord = chord_of(kept); chord && has_modifier(*chord)) return {kept, *chord};
  auto chord = chord_of(fallback);
  if (!chord || !has_modifier(*chord)) os_words::stop("the default keys parse");
  return {fallback, *chord};
}

Keys keys_of(const Held& held, Which which) {
  const auto& slot = held[which];
  if (!slot) return {default_keys(which), false};
  return {slot->keys, slot->registered};
}

}  // namespace

void register_shortcuts(shell::App& app) {
  for (Which which : kBoth) {
    // The preferences are read before HELD is taken: never both locks at once.
    auto [keys, chord] = in_use(which);
    const bool registered = shell::global_shortcut::register_shortcut(app, keys).has_value();
    if (!registered) base::log::info("the {} shortcut {} is not registered", code(which), keys);
    std::lock_guard lock(HELD().mutex);
    HELD().held[which] = Slot{std::move(keys), chord, registered};
  }
  ASKED_FOR().notify_all();
}

void on_shortcut(shell::App& app, std::string_view shortcut) {
  if (CAPTURING.load(std::memory_order_acquire)) return;
  const auto chord = chord_of(shortcut);
  if (!chord) return;
  std::optional<Which> pressed;
  {
    std::lock_guard lock(HELD().mutex);
    for (Which which : kBoth)
      if (const auto& slot = HELD().held[which]; slot && slot->chord == *chord) {
        pressed = which;
        break;
      }
  }
  if (pressed == Which::record) press(app, false);
  if (pressed == Which::pause) tray::pause_or_resume(app);
}

void press(shell::App& app, bool from_menu) {
  namespace rec = session::recording;
  const rec::SessionSnapshot snap = rec::current();
  const bool counting = rec::COUNTING_IN.load(std::memory_order_acquire);
  switch (tray::phase_of(snap)) {
    case rec::Phase::idle:
      if (!counting) tray::start(app, from_menu);
      break;
    case rec::Phase::recording:
      tray::finish(app);
      break;
    case rec::Phase::stopped:
      if (counting) break;
      if (snap.armed && snap.recapturing) {
        tray::start(app, from_menu);
      } else {
        app.emit("session://review", base::json::to_value(window::ReviewRequest{}));
        window::show(app);
      }
      break;
  }
}

std::expected<Shortcuts, ShortcutError> set_shortcut(shell::App& app, Which which, std::string_view keys) {
  const auto chord = chord_of(keys);
  if (!chord) return std::unexpected(ShortcutError::NotAShortcut);
  if (!has_modifier(*chord)) return std::unexpected(ShortcutError::NeedsAModifier);
  {
    std::lock_guard lock(HELD().mutex);
    Held& held = HELD().held;
    if (const auto& other = held[other_of(which)]; other && other->chord == *chord)
      return std::unexpected(ShortcutError::TheOtherOne);
    const std::optional<Slot> old = held[which];
    // The same chord already registered, in whatever spelling: the grab stays as it is.
    if (!(old && old->chord == *chord && old->registered)) {
      if (!shell::global_shortcut::register_shortcut(app, keys)) return std::unexpected(ShortcutError::Taken);
      if (old && old->registered && old->chord != *chord)
        if (auto grabs = shell::global_shortcut::of(app)) grabs->unregister_shortcut(old->keys);
    }
    held[which] = Slot{std::string(keys), *chord, true};
  }
  preferences::change(app, [which, text = std::string(keys)](preferences::Preferences& p) {
    (which == Which::record ? p.recordKeys : p.pauseKeys) = text;
  });
  tray::show_shortcuts(app);
  return shown();
}

Shortcuts shown_from(const Held& held) { return {keys_of(held, Which::record), keys_of(held, Which::pause)}; }

Shortcuts shown() {
  std::lock_guard lock(HELD().mutex);
  return shown_from(HELD().held);
}

Shortcuts answered(Guarded& guarded, std::condition_variable_any& asked_for, base::clock::Duration limit) {
  auto clock = clock_seam().get();
  const auto deadline = clock->now() + limit;
  std::unique_lock lock(guarded.mutex);
  while (!(guarded.held[Which::record] && guarded.held[Which::pause]))
    if (!clock->wait_until(lock, asked_for, deadline) && clock->now() >= deadline) break;
  return shown_from(guarded.held);
}

std::optional<std::string> keys_if_registered(Which which) {
  std::lock_guard lock(HELD().mutex);
  const auto& slot = HELD().held[which];
  if (!slot || !slot->registered) return std::nullopt;
  return slot->keys;
}

void register_commands(commands::Bodies& b) {
  b.add_type<Which>("Which", read_which);
  // On the blocking pool, as its row says: it may wait for start-up's registration.
  b.add("shortcuts", [](commands::Call&) -> commands::Result {
    try {
      return json::to_ordered(answered(HELD(), ASKED_FOR(), std::chrono::seconds(10)));
    } catch (const std::exception& e) {
      base::log::warning("the shortcuts were not waited for: {}", e.what());
      return json::to_ordered(shown());
    }
  });
  b.add("set_shortcut", commands::reads(commands::arg<Which>("which"), commands::arg<std::string>("keys")),
        [](commands::Call& c, Which which, const std::string& keys) -> commands::Result {
          auto changed = set_shortcut(c.app, which, keys);
          if (!changed) return std::unexpected(commands::refusal(changed.error()));
          return json::to_ordered(*changed);
        });
  b.add("capturing_shortcut", commands::reads(commands::arg<bool>("on")), [](commands::Call&, bool on) -> commands::Result {
    CAPTURING.store(on, std::memory_order_release);
    return json::Value(nullptr);
  });
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

void set_keys_for_tests(Which which, std::optional<std::string> keys) {
  std::lock_guard lock(HELD().mutex);
  auto& slot = HELD().held[which];
  if (!keys) {
    slot.reset();
    return;
  }
  slot = Slot{*keys, chord_of(*keys).value_or(Chord{}), true};
}

void reset_for_tests() {
  {
    std::lock_guard lock(HELD().mutex);
    HELD().held = {};
  }
  CAPTURING = false;
}

}  // namespace recorder_core::shortcut
