#include <algorithm>

#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/thumbnail.hpp"

namespace recorder_core::capture::target {

namespace json = base::json;

namespace {

// Name, second line and key of the chosen display, when it is listed and active now.
void fill_display(Current& out, const ChosenDisplay& chosen, const std::vector<displays::Attached>& attached,
                  const std::vector<displays::Display>& listed) {
  auto hit = displays::found(attached, displays::sought_of(chosen.identity));
  if (!hit) return;
  const auto& shown = attached[attached[*hit].mirrors.value_or(*hit)];
  if (!shown.active) return;
  auto at = std::ranges::find(listed, shown.identity, &displays::Display::identity);
  if (at == listed.end()) return;
  const auto k = static_cast<std::size_t>(at - listed.begin());
  const auto names = displays::shown(listed);
  out.name = names[k];
  out.sub = displays::apart(names)[k];
  out.display = displays::key_of(listed[k].identity);
}

}  // namespace

const json::Fields<Current>& json_fields(std::type_identity<Current>) {
  static const json::Fields<Current> kFields{"Current",
                                             {
                                                 json::field("kind", &Current::kind),
                                                 json::field("name", &Current::name),
                                                 json::field("sub", &Current::sub),
                                                 json::field("displays", &Current::displays),
                                                 json::field("display", &Current::display),
                                                 json::field("app", &Current::app),
                                                 json::field("pid", &Current::pid),
                                                 json::field("window", &Current::window),
                                                 json::field("icon", &Current::icon),
                                                 json::field("unready", &Current::unready),
                                                 json::field("screenOnly", &Current::screenOnly),
                                             }};
  return kFields;
}

Current current(const Choice& choice, const View& view) {
  Current out;
  out.kind = choice.kind;
  const auto resolved = resolve(choice, view);
  if (!resolved) out.unready = says(resolved.error());

  switch (choice.kind) {
    case Kind::app:
      if (choice.app) {
        auto pid = app_now(*choice.app, view);
        auto running = pid ? view.running(*pid) : std::nullopt;
        out.name = running ? running->name : choice.app->name;
        out.pid = pid;
      }
      break;
    case Kind::window:
      if (choice.window && resolved) {
        out.name = shown(view.title_of(choice.window->number));
        out.pid = choice.window->pid;
        out.window = choice.window->number;
        if (auto running = view.running(choice.window->pid)) out.app = running->name;
      }
      break;
    case Kind::screen: {
      const auto attached = view.displays().value_or(std::vector<displays::Attached>{});
      const auto listed = displays::listed_from(attached);
      out.displays = listed.size();
      if (choice.display && listed.size() >= 2 && resolved)
        fill_display(out, *choice.display, attached, listed);
      break;
    }
  }
  if (choice.kind != Kind::screen && out.pid) out.icon = thumbnail::hold_chosen(*out.pid);
  return out;
}

Current current_now() { return current(chosen(), System{}); }

}  // namespace recorder_core::capture::target
