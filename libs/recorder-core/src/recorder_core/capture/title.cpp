#include "recorder_core/capture/title.hpp"

#include "recorder_core/session/state.hpp"

namespace recorder_core::capture::title {

namespace json = base::json;

namespace {

// A step's words name the app by its name alone.
json::Value app_name(const StepApp& app) { return app.name ? json::Value(*app.name) : json::Value(nullptr); }

json::Result<StepApp> app_named(const json::Value& v) {
  StepApp app;
  if (v.is_null()) return app;
  auto name = json::as_string(v);
  if (!name) return std::unexpected(std::move(name.error()));
  app.name = std::move(*name);
  return app;
}

}  // namespace

const json::Fields<Wording>& json_fields(std::type_identity<Wording>) {
  static const json::Fields<Wording> kFields{
      "Wording",
      {
          json::field("action", &Wording::action),
          json::field("title", &Wording::title),
          json::field("description", &Wording::description),
          json::field("app", &Wording::app, {.read = app_named, .write = app_name}),
      }};
  return kFields;
}

void write_flat(const Wording& words, json::Ordered& step) {
  json::Ordered flat = json::to_ordered(words);
  for (auto it = flat.begin(); it != flat.end(); ++it) step[it.key()] = std::move(it.value());
}

Wording Wording::switched(const Wording& words, element::SwitchState state) {
  Wording out = words;
  out.title = state == element::SwitchState::off ? "steps.turnOff" : "steps.turnOn";
  return out;
}

Wording Wording::as_drag(const Wording& words, const std::optional<std::string>& place, bool moved) {
  if (words.action != Action::click) return words;
  Wording out = words;
  out.title = moved ? "steps.moveWindow" : place ? "steps.dragTo" : "steps.drag";
  return out;
}

Wording Wording::as_gesture(const Wording& words, const session::state::Press& press) {
  Wording out = words;
  out.title = press.count >= 3 ? "steps.tripleClick" : "steps.doubleClick";
  return out;
}

}  // namespace recorder_core::capture::title
