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

// The step's metadata object as the step schema names its keys; what is absent, false or
// empty is left out.
struct SurfaceKind {
  std::string kind;
  bool operator==(const SurfaceKind&) const = default;
};

struct Context {
  std::optional<SurfaceKind> surface;
  std::optional<std::string> section;
  std::vector<std::string> siblings;
  std::optional<std::string> near;
  bool operator==(const Context&) const = default;
};

struct Metadata {
  std::string kind = "slideshow";
  std::string action;
  std::optional<double> clickX;
  std::optional<double> clickY;
  std::optional<capture::geometry::PctRect> targetRect;
  std::optional<capture::geometry::PctRect> zoomRegion;
  bool zoom = false;
  std::optional<std::string> typedText;
  std::optional<std::string> fieldKind;
  std::optional<std::string> targetLabel;
  std::optional<std::string> targetRole;
  std::optional<std::string> targetIdentifier;
  std::string captureAgent;
  std::optional<App> app;
  std::optional<environment::Environment> environment;
  std::optional<outcome::Sent> outcome;
  std::optional<std::string> targetState;
  std::optional<Context> context;
};

struct GuideMetadata {
  std::string captureAgent;
  std::string pointerStyle = "dot";
  std::string pointerSize = "md";
  std::string pointerContrast;
  std::string bubbleTheme;
  bool zoomEnabled = true;
};

template <class M>
constexpr json::FieldOptions<M> kLeftOut{.presence = json::Presence::omissible,
                                         .written = json::Written::unless_default};

const json::Fields<SurfaceKind>& json_fields(std::type_identity<SurfaceKind>) {
  static const json::Fields<SurfaceKind> kFields{"SurfaceKind", {json::field("kind", &SurfaceKind::kind)}};
  return kFields;
}

const json::Fields<Context>& json_fields(std::type_identity<Context>) {
  static const json::Fields<Context> kFields{
      "Context",
      {
          json::field("surface", &Context::surface, kLeftOut<std::optional<SurfaceKind>>),
          json::field("section", &Context::section, kLeftOut<std::optional<std::string>>),
          json::field("siblings", &Context::siblings,
                      {.presence = json::Presence::defaulted, .written = json::Written::unless_default}),
          json::field("near", &Context::near, kLeftOut<std::optional<std::string>>),
      }};
  return kFields;
}

const json::Fields<Metadata>& json_fields(std::type_identity<Metadata>) {
  using Text = std::optional<std::string>;
  using Rect = std::optional<capture::geometry::PctRect>;
  static const json::Fields<Metadata> kFields{
      "Metadata",
      {
          json::field("kind", &Metadata::kind),
          json::field("action", &Metadata::action),
          json::field("clickX", &Metadata::clickX, kLeftOut<std::optional<double>>),
          json::field("clickY", &Metadata::clickY, kLeftOut<std::optional<double>>),
          json::field("targetRect", &Metadata::targetRect, kLeftOut<Rect>),
          json::field("zoomRegion", &Metadata::zoomRegion, kLeftOut<Rect>),
          json::field("zoom", &Metadata::zoom,
                      {.presence = json::Presence::defaulted, .written = json::Written::unless_default}),
          json::field("typedText", &Metadata::typedText, kLeftOut<Text>),
          json::field("fieldKind", &Metadata::fieldKind, kLeftOut<Text>),
          json::field("targetLabel", &Metadata::targetLabel, kLeftOut<Text>),
          json::field("targetRole", &Metadata::targetRole, kLeftOut<Text>),
          json::field("targetIdentifier", &Metadata::targetIdentifier, kLeftOut<Text>),
          json::field("captureAgent", &Metadata::captureAgent),
          json::field("app", &Metadata::app, kLeftOut<std::optional<App>>),
          json::field("environment", &Metadata::environment,
                      kLeftOut<std::optional<environment::Environment>>),
          json::field("outcome", &Metadata::outcome, kLeftOut<std::optional<outcome::Sent>>),
          json::field("targetState", &Metadata::targetState, kLeftOut<Text>),
          json::field("context", &Metadata::context, kLeftOut<std::optional<Context>>),
      }};
  return kFields;
}

const json::Fields<GuideMetadata>& json_fields(std::type_identity<GuideMetadata>) {
  static const json::Fields<GuideMetadata> kFields{
      "GuideMetadata",
      {
          json::field("captureAgent", &GuideMetadata::captureAgent),
          json::field("pointerStyle", &GuideMetadata::pointerStyle),
          json::field("pointerSize", &GuideMetadata::pointerSize),
          json::field("pointerContrast", &GuideMetadata::pointerContrast),
          json::field("bubbleTheme", &GuideMetadata::bubbleTheme),
          json::field("zoomEnabled", &GuideMetadata::zoomEnabled,
                      {.presence = json::Presence::defaulted, .written = json::Written::unless_default}),
      }};
  return kFields;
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

const json::Fields<App>& json_fields(std::type_identity<App>) {
  static const json::Fields<App> kFields{
      "App",
      {
          json::field("kind", &App::kind),
          json::field("key", &App::key),
          json::field("name", &App::name),
          json::field("version", &App::version, kLeftOut<std::optional<std::string>>),
      }};
  return kFields;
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
  Metadata m;
  m.action = std::string(code(r.action));
  if (r.click) {
    m.clickX = r.click->x;
    m.clickY = r.click->y;
  }
  m.targetRect = r.target_rect;
  m.zoomRegion = step.geometry.zoomRegion;
  m.zoom = step.geometry.zoom;
  m.typedText = r.typed_text;
  m.fieldKind = r.field_kind;
  m.targetLabel = r.target_label;
  m.targetRole = r.target_role;
  m.targetIdentifier = r.target_identifier;
  m.captureAgent = capture_agent(APP_VERSION);
  m.app = app_of(step);
  m.environment = environment::of(system, step.frame.area);
  m.outcome = outcome::of(step.wording.opened);
  m.targetState = r.target_state;

  Context context;
  if (r.surface != Surface::neither) context.surface = SurfaceKind{std::string(code(r.surface))};
  if (r.context) {
    context.section = r.context->section;
    const auto& all = r.context->siblings;
    context.siblings.assign(all.begin(), all.begin() + std::min(all.size(), kSiblings));
    context.near = r.context->near;
  }
  if (context != Context{}) m.context = std::move(context);
  return writable(json::to_value(m));
}

json::Value guide_metadata(std::string_view version, bool light, bool zoom_enabled) {
  const std::string contrast = light ? "light" : "dark";
  GuideMetadata g;
  g.captureAgent = capture_agent(version);
  g.pointerContrast = contrast;
  g.bubbleTheme = contrast;
  g.zoomEnabled = zoom_enabled;
  return json::to_value(g);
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
