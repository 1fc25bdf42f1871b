#include "recorder_core/upload/wire.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/unicode.hpp"
#include "recorder_core/capture/bubble.hpp"
#include "recorder_core/upload/app.hpp"
#include "recorder_core/upload/contract.hpp"
#include "recorder_core/upload/outcome.hpp"

namespace recorder_core::upload::wire {
namespace {

namespace json = base::json;
using capture::element::Surface;
using capture::element::SwitchState;
using capture::title::Action;

constexpr std::size_t kSiblings = 8;

std::uint64_t step_cap(std::string_view name) {
  return contract::cap("createStep/request/fields/metadata/caps/" + std::string(name));
}

std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The value when the canonical writer can write it, else null.
json::Value writable(json::Value v) {
  if (!json::write(v)) return nullptr;
  return v;
}

}  // namespace

std::string capped(std::string_view text, std::uint64_t max) {
  return std::string(
      base::unicode::cut_utf16(text, static_cast<std::size_t>(std::min<std::uint64_t>(max, SIZE_MAX))));
}

std::string capture_agent(std::string_view version) {
  return capped("travoline-desktop/" + std::string(version) + " macos",
                contract::cap("writeGuideMetadata/request/fields/metadata/caps/captureAgent"));
}

json::Value value_of(const App& app) {
  json::Value v = {{"kind", app.kind}, {"key", app.key}, {"name", app.name}};
  if (app.version) v["version"] = *app.version;
  return v;
}

std::optional<App> app_of(const session::draft::DraftStep& step) {
  const auto& named = step.wording.app;
  if (!named.name) return std::nullopt;
  const std::string_view trimmed = base::unicode::trim(*named.name);
  if (trimmed.empty()) return std::nullopt;
  const app::Contract& c = app::contract();
  App a;
  a.name = capped(trimmed, c.name_max);
  a.key = capped(named.bundle_id ? std::string_view(*named.bundle_id) : std::string_view(a.name), c.key_max);
  if (named.version) a.version = non_empty(capped(base::unicode::trim(*named.version), c.version_max));
  return a;
}

Read Read::of(const session::draft::DraftStep& step) {
  Read r;
  r.action = step.wording.action;
  const auto& control = step.element;
  const bool typing = r.action == Action::type;
  const bool secure = control && control->secure;
  const std::optional<std::string> name = control ? control->name : std::nullopt;

  if (name) {
    r.target_label = capped(*name, step_cap("targetLabel"));
    if (typing && !secure) r.typed_text = capped("typed into " + *name, step_cap("typedText"));
  } else if (typing && secure) {
    r.target_label = "password field";
  } else if (typing) {
    r.typed_text = "typed text";
  }
  if (typing && secure) r.field_kind = "password";

  const bool withheld = r.action == Action::key || !control || (typing && secure);
  if (!withheld) {
    r.target_role = non_empty(capped(base::unicode::trim(control->role), step_cap("targetRole")));
    if (control->identifier)
      r.target_identifier =
          non_empty(capped(base::unicode::trim(*control->identifier), step_cap("targetIdentifier")));
    r.context = control->context;
  }
  if (control && r.action != Action::key) r.surface = control->surface;
  if (control && r.action == Action::click && control->switched != SwitchState::unknown) {
    const std::string word(code(control->switched));
    const auto& states = outcome::contract().target_states;
    if (std::find(states.begin(), states.end(), word) != states.end()) r.target_state = word;
  }
  if (r.action != Action::key) {
    r.click = capture::geometry::PctPoint{step.geometry.clickX, step.geometry.clickY};
    r.target_rect = step.geometry.targetRect;
  }
  return r;
}

json::Value metadata_of(const session::draft::DraftStep& step,
                        const std::optional<environment::System>& system) {
  const Read r = Read::of(step);
  json::Value m = json::Value::object();
  m["kind"] = "slideshow";
  m["action"] = std::string(code(r.action));
  if (r.click) {
    m["clickX"] = r.click->x;
    m["clickY"] = r.click->y;
  }
  if (r.target_rect) m["targetRect"] = json::to_value(*r.target_rect);
  if (step.geometry.zoomRegion) m["zoomRegion"] = json::to_value(*step.geometry.zoomRegion);
  if (step.geometry.zoom) m["zoom"] = true;
  if (r.typed_text) m["typedText"] = *r.typed_text;
  if (r.field_kind) m["fieldKind"] = *r.field_kind;
  if (r.target_label) m["targetLabel"] = *r.target_label;
  if (r.target_role) m["targetRole"] = *r.target_role;
  if (r.target_identifier) m["targetIdentifier"] = *r.target_identifier;
  m["captureAgent"] = capture_agent(APP_VERSION);
  if (auto a = app_of(step)) m["app"] = value_of(*a);
  if (auto e = environment::of(system, step.frame.area)) m["environment"] = json::to_value(*e);
  if (auto sent = outcome::of(step.wording.opened)) m["outcome"] = json::to_value(*sent);
  if (r.target_state) m["targetState"] = *r.target_state;

  json::Value context = json::Value::object();
  if (r.surface != Surface::neither)
    context["surface"] = {{"kind", std::string(code(r.surface))}};
  if (r.context) {
    if (r.context->section) context["section"] = *r.context->section;
    if (!r.context->siblings.empty()) {
      const auto& all = r.context->siblings;
      context["siblings"] =
          std::vector<std::string>(all.begin(), all.begin() + std::min(all.size(), kSiblings));
    }
    if (r.context->near) context["near"] = *r.context->near;
  }
  if (!context.empty()) m["context"] = std::move(context);
  return writable(std::move(m));
}

json::Value guide_metadata(std::string_view version, bool light, bool zoom_enabled) {
  const std::string_view contrast = light ? "light" : "dark";
  json::Value g = json::Value::object();
  g["captureAgent"] = capture_agent(version);
  g["pointerStyle"] = "dot";
  g["pointerSize"] = "md";
  g["pointerContrast"] = std::string(contrast);
  g["bubbleTheme"] = std::string(contrast);
  if (!zoom_enabled) g["zoomEnabled"] = false;
  return g;
}

std::string title_of(const session::draft::DraftStep& step) {
  return step.nameOverride ? *step.nameOverride : step.wording.title;
}

json::Value body_of(const session::draft::DraftStep& step) {
  std::optional<std::string> description = step.wording.description;
  if (step.descriptionOverride)
    description = step.descriptionOverride->empty() ? std::nullopt : step.descriptionOverride;
  auto doc = session::extras::body(description, step.notes);
  if (!doc) return nullptr;
  return writable(capture::bubble::value_of(*doc));
}

std::string default_title(std::uint64_t started_at_ms) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto seconds = static_cast<std::time_t>(started_at_ms / 1000);
  std::tm local{};
  if (static_cast<std::uint64_t>(seconds) != started_at_ms / 1000 || localtime_r(&seconds, &local) == nullptr)
    return "Recording";
  if (local.tm_min < 0 || local.tm_hour < 0 || local.tm_mday < 0 || local.tm_mon < 0) return "Recording";
  const std::string_view month = local.tm_mon < 12 ? kMonths[local.tm_mon] : std::string_view{};
  char text[96];
  std::snprintf(text, sizeof text, "Recording, %d %.*s %04lld, %02d:%02d", local.tm_mday,
                static_cast<int>(month.size()), month.data(), static_cast<long long>(local.tm_year) + 1900,
                local.tm_hour, local.tm_min);
  return text;
}

}  // namespace recorder_core::upload::wire
