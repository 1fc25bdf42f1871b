#include <fmt/format.h>

#include <algorithm>

#include "base/log.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/remembered.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::capture::target {

namespace json = base::json;

namespace {

json::Error missing(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

template <class T>
json::Result<T> member(const json::Value& v, std::string_view key,
                       json::Result<T> (*read)(const json::Value&)) {
  auto it = v.find(key);
  if (it == v.end()) return std::unexpected(missing(key));
  return read(*it);
}

}  // namespace

const json::Fields<ChosenDisplay>& json_fields(std::type_identity<ChosenDisplay>) {
  static const json::Fields<ChosenDisplay> kFields{"ChosenDisplay",
                                                   {json::field("identity", &ChosenDisplay::identity)}};
  return kFields;
}

const json::Fields<ChosenApp>& json_fields(std::type_identity<ChosenApp>) {
  static const json::Fields<ChosenApp> kFields{
      "ChosenApp",
      {
          json::field("bundle", &ChosenApp::bundle, {.written = json::Written::unless_default}),
          json::field("name", &ChosenApp::name),
      }};
  return kFields;
}

json::Result<Kind> read_kind(const json::Value& v) { return json::read<Kind>(v); }

json::Result<Pick> read_pick(const json::Value& v) {
  if (!v.is_object())
    return std::unexpected(json::Error{fmt::format("invalid type: {}, expected Pick", json::describe(v))});
  BASE_TAKE(kind, member<Kind>(v, "kind", read_kind));
  switch (kind) {
    case Kind::screen: {
      auto it = v.find("display");
      if (it == v.end() || it->is_null()) return Pick{Pick::Screen{}};
      BASE_TAKE(display, json::as_u32(*it));
      return Pick{Pick::Screen{display}};
    }
    case Kind::app: {
      BASE_TAKE(pid, member<std::int32_t>(v, "pid", json::as_i32));
      return Pick{Pick::App{pid}};
    }
    case Kind::window:
      break;
  }
  BASE_TAKE(window, member<std::uint32_t>(v, "window", json::as_u32));
  return Pick{Pick::Window{window}};
}

Choice chosen() {
  std::lock_guard lock(CHOSEN.mutex);
  return CHOSEN.choice;
}

Kind chosen_kind() { return chosen().kind; }

std::optional<Choice> picked(const Choice& choice, const Pick& pick, const Offer& offer,
                             const std::vector<Running>& running) {
  Choice next = choice;
  if (const auto* screen = std::get_if<Pick::Screen>(&pick.value)) {
    if (!screen->display) {
      // With one display offered any chosen one records the screen; keep it for later.
      if (offer.displays.size() > 1) next.display.reset();
    } else {
      auto d = std::ranges::find(offer.displays, *screen->display, &OfferedDisplay::key);
      if (d == offer.displays.end()) return std::nullopt;
      next.display = ChosenDisplay{d->identity};
    }
    next.kind = Kind::screen;
    return next;
  }
  if (const auto* app = std::get_if<Pick::App>(&pick.value)) {
    if (std::ranges::find(offer.apps, app->pid, &OfferedApp::pid) == offer.apps.end()) return std::nullopt;
    auto r = std::ranges::find(running, app->pid, &Running::pid);
    if (r == running.end()) return std::nullopt;
    next.app = ChosenApp{r->name, r->bundle, app->pid};
    next.kind = Kind::app;
    return next;
  }
  const auto number = std::get<Pick::Window>(pick.value).window;
  auto w = std::ranges::find(offer.windows, number, &OfferedWindow::id);
  if (w == offer.windows.end()) return std::nullopt;
  next.window = ChosenWindow{number, w->pid};
  next.kind = Kind::window;
  return next;
}

namespace detail {

bool change_refused() {
  return session::recording::COUNTING_IN.load() ||
         session::recording::PHASE.load() == session::recording::Phase::recording;
}

void store_and_tell(const shell::App& app, const Choice& choice) {
  {
    std::lock_guard lock(CHOSEN.mutex);
    CHOSEN.choice = choice;
  }
  // A failed write leaves the change in memory only; nobody is told.
  if (auto path = remembered::remembered_path(app)) {
    if (auto written = remembered::write_remembered(*path, choice); !written)
      base::log::warning("the chosen target was not written: {}", written.error().message());
  }
  app.emit("target://changed", json::Value(std::string(code(choice.kind))));
}

}  // namespace detail

void switch_to(const shell::App& app, Kind kind) {
  std::lock_guard keeping(KEEPING);
  Choice next = chosen();
  next.kind = kind;
  detail::store_and_tell(app, next);
}

}  // namespace recorder_core::capture::target
