#include "recorder_core/session/library_run.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <variant>

#include "base/ascii.hpp"
#include "base/files.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/internal/entries.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/upload/app.hpp"
#include "recorder_core/upload/environment/platform.hpp"
#include "recorder_core/upload/wire.hpp"

namespace recorder_core::session::library_run {

namespace json = base::json;
namespace payload = journey::payload;

namespace {

bool bundle_part(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!(base::ascii::is_alnum(c) || c == '-')) return false;
  return true;
}

// The member when it is a string that is not empty.
const std::string* filled_string(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
  return &it->get_ref<const std::string&>();
}

const json::Value* object_member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::optional<double> numeric_member(const json::Value* object, std::string_view key) {
  if (!object) return std::nullopt;
  auto it = object->find(key);
  if (it == object->end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// One decimal place, halves away from zero.
double to_tenths(double v) { return std::round(v * 10) / 10; }

// A step id as the seq it names: an optional "+", then decimal digits, no overflow.
std::optional<std::uint64_t> seq_named(std::string_view id) {
  if (id.starts_with('+')) id.remove_prefix(1);
  if (id.empty() || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return n;
}

std::vector<draft::DraftStep> draft_of(const Path& root, std::string_view id, const manifest::Manifest& m) {
  return library::drafted(root, id, m, [](const std::string&) { return std::string(); });
}

}  // namespace

std::optional<std::string> app_key_system(std::string_view key) {
  if (key == "Shell_TrayWnd" || key.find_first_of("!:\\") != std::string_view::npos) return "windows";
  if (key.find('.') == std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    if (!bundle_part(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return std::nullopt;
    if (dot == std::string_view::npos) return "macos";
    start = dot + 1;
  }
}

std::optional<std::string> recorded_on(const manifest::Manifest& manifest) {
  if (manifest.recording.system) return manifest.recording.system->os;
  std::optional<std::string> found;
  for (const manifest::Step& step : manifest.steps) {
    if (!step.app || !step.app->key) continue;
    auto system = app_key_system(*step.app->key);
    if (!system) continue;
    if (!found) found = std::move(system);
    else if (*found != *system) return std::nullopt;
  }
  return found;
}

bool runs_here(const manifest::Manifest& manifest) {
  auto system = recorded_on(manifest);
  // A guide recorded on this very computer says the system's own name.
  return !system || *system == "macos" || *system == upload::environment::platform::os_name();
}

json::Value step_of(const draft::DraftStep& step, const std::optional<upload::environment::System>& system,
                    const json::Value* repair) {
  const json::Value metadata = upload::wire::metadata_of(step, system);
  const std::string* action_word = filled_string(metadata, "action");
  const std::string action = action_word ? *action_word : "key";
  const json::Value* app = object_member(metadata, "app");
  std::optional<std::string> app_key;
  if (app)
    if (auto it = app->find("key"); it != app->end() && it->is_string()) app_key = it->get<std::string>();

  json::Value o = json::Value::object();
  o["id"] = std::to_string(step.seq);
  o["title"] = step.nameOverride ? *step.nameOverride : step.wording.title;
  if (action == "key") o["shortcutTitle"] = step.wording.title;
  o["description"] = step.descriptionOverride ? *step.descriptionOverride : step.wording.description.value_or("");
  o["action"] = action;
  const bool in_app = app_key && !app_key->empty();
  if (!(in_app && (action == "type" || action == "click"))) o["told"] = true;
  if (in_app) {
    const std::string* name = filled_string(*app, "name");
    o["app"] = {{"key", *app_key}, {"name", name ? *name : *app_key}};
  }
  for (std::string_view key : {"targetLabel", "targetRole", "targetIdentifier", "targetState"})
    if (const std::string* v = filled_string(metadata, key)) o[std::string(key)] = *v;
  const json::Value* context = object_member(metadata, "context");
  if (context)
    if (const json::Value* surface = object_member(*context, "surface"))
      if (const std::string* kind = filled_string(*surface, "kind"); kind && (*kind == "menu" || *kind == "dialog"))
        o["surface"] = *kind;
  if (const json::Value* outcome = object_member(metadata, "outcome"))
    if (const std::string* kind = filled_string(*outcome, "kind")) o["outcome"] = *kind;
  if (auto name = step.frame_file.filename(); !name.empty()) o["screenshotUrl"] = base::unicode::lossy(name.native());
  if (context) {
    json::Value kept = json::Value::object();
    for (std::string_view key : {"section", "siblings", "near"})
      if (auto it = context->find(key); it != context->end() && !it->is_null()) kept[std::string(key)] = *it;
    if (!kept.empty()) o["context"] = std::move(kept);
  }
  if (const json::Value* rect = object_member(metadata, "targetRect")) {
    const json::Value* environment = object_member(metadata, "environment");
    const json::Value* window = environment ? object_member(*environment, "window") : nullptr;
    auto ww = numeric_member(window, "width");
    auto wh = numeric_member(window, "height");
    auto rw = numeric_member(rect, "width");
    auto rh = numeric_member(rect, "height");
    if (ww && wh && rw && rh) o["targetSize"] = {{"width", to_tenths(*ww * *rw / 100)}, {"height", to_tenths(*wh * *rh / 100)}};
    o["targetRect"] = *rect;
  }
  auto cx = numeric_member(&metadata, "clickX");
  auto cy = numeric_member(&metadata, "clickY");
  if (metadata.is_object() && cx && cy) {
    o["clickX"] = metadata["clickX"];
    o["clickY"] = metadata["clickY"];
  }
  if (repair) o["repair"] = *repair;
  return o;
}

std::optional<json::Value> text_step_of(const extras::TextStep& step) {
  const std::string description(base::unicode::trim(step.description.value_or("")));
  std::string title(base::unicode::trim(step.title));
  if (title.empty()) {
    std::string_view first = description;
    first = first.substr(0, first.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    title = base::unicode::trim(first);
  }
  if (title.empty()) return std::nullopt;
  return json::Value{{"id", std::to_string(step.seq)},
                     {"title", title},
                     {"description", description},
                     {"action", "text"},
                     {"told", true}};
}

std::optional<std::string> drawn_icon(std::string_view key) {
  auto bytes = capture::thumbnail::app_icon(key);
  if (!bytes) return std::nullopt;
  return upload::app::data_url(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<payload::Shot> InLibrary::screenshot(std::string_view name) const {
  if (std::ranges::find(screenshots_, name) == screenshots_.end()) return std::nullopt;
  // The store's frame read: a frame name of this folder, never through a link, never past the cap.
  auto path = store::guide_frame(root_, id_, name);
  if (!path) return std::nullopt;
  auto bytes = base::files::read_whole(*path, store::entries::kFrameRead);
  if (!bytes) return std::nullopt;
  auto type = payload::picture_type(*bytes);
  if (!type) return std::nullopt;
  return payload::Shot{std::move(*bytes), *type};
}

void InLibrary::repair(std::string_view guide_id, const payload::Step& step,
                       const capture::element::ElementInfo& control, const Way& way, std::string_view) const {
  if (guide_id != id_) return;
  (void)library_run::repair(root_, id_, step, control, way);
}

std::expected<host::OpenedRun, Problem> LibraryRun::open(const shell::App&) && {
  std::vector<std::string> names;
  for (const payload::Step& step : guide_->steps)
    if (step.screenshot) names.push_back(*step.screenshot);
  auto services = std::make_shared<InLibrary>(std::move(root_), guide_->id, std::move(names));
  return host::OpenedRun{std::move(guide_), std::move(services)};
}

std::expected<LibraryRun, Problem> LibraryRun::made(const Path& root, std::string_view id, const IconDrawer& draw) {
  auto held = store::guide_held(root, id);
  const auto* readable = held ? std::get_if<store::Readable>(&*held) : nullptr;
  if (!readable) return std::unexpected(Problem::notFound);
  const manifest::Manifest& m = readable->manifest;
  const std::vector<draft::DraftStep> steps = draft_of(root, id, m);
  if (!runs_here(m)) return std::unexpected(Problem::recordedElsewhere);
  std::vector<std::pair<std::uint64_t, json::Value>> repairs;
  if (auto found = store::guide_manifest(root, id)) repairs = manifest::repairs(found->second);
  if (steps.empty()) return std::unexpected(Problem::notRunnable);

  json::Value objects = json::Value::array();
  std::set<std::string, std::less<>> seen;
  for (const draft::DraftStep& step : steps) {
    const json::Value* repair = nullptr;
    for (const auto& [seq, fix] : repairs)
      if (seq == step.seq) {
        repair = &fix;
        break;
      }
    json::Value object = step_of(step, m.recording.system, repair);
    if (const json::Value* app = object_member(object, "app"))
      if (const std::string* key = filled_string(*app, "key"); key && !seen.contains(*key)) {
        seen.insert(*key);
        if (auto icon = draw ? draw(*key) : std::nullopt) object["app"]["icon"] = std::move(*icon);
      }
    objects.push_back(std::move(object));
    for (const extras::TextStep& text : step.after)
      if (auto t = text_step_of(text)) objects.push_back(std::move(*t));
  }
  const json::Value body{{"data", {{"guideId", id}, {"title", library::title_of(m)}, {"steps", std::move(objects)}}}};
  auto guide = payload::read_body(body.dump(), id);
  if (!guide) return std::unexpected(guide.error());
  return LibraryRun(root, std::move(*guide));
}

std::vector<Runnable> runnable(const Path& root) {
  std::vector<std::pair<std::uint64_t, Runnable>> listed;
  for (std::string& id : store::guide_folders(root)) {
    auto held = store::guide_held(root, id);
    const auto* readable = held ? std::get_if<store::Readable>(&*held) : nullptr;
    if (!readable) continue;
    const manifest::Manifest& m = readable->manifest;
    if (!runs_here(m)) continue;
    const std::vector<draft::DraftStep> steps = draft_of(root, id, m);
    Runnable r;
    r.title = library::title_of(m);
    for (const draft::DraftStep& step : steps) {
      r.step_count += 1 + step.after.size();
      // The app as the step's object names it, without building the object.
      if (auto app = upload::wire::app_of(step); app && !app->key.empty()) {
        const std::string& name = app->name.empty() ? app->key : app->name;
        if (std::ranges::find(r.apps, name) == r.apps.end()) r.apps.push_back(name);
      }
    }
    const std::uint64_t key = store::guide_saved_at(root, id).value_or(m.recording.startedAt);
    r.id = std::move(id);
    listed.emplace_back(key, std::move(r));
  }
  std::ranges::sort(listed, [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.id < b.second.id;
  });
  std::vector<Runnable> out;
  out.reserve(listed.size());
  for (auto& [key, r] : listed) out.push_back(std::move(r));
  return out;
}

bool repair(const Path& root, std::string_view guide_id, const payload::Step& step,
            const capture::element::ElementInfo& control, const Way& path) {
  auto fix = payload::fix_of(control, path);
  auto seq = seq_named(step.id);
  if (!fix || !seq) return false;
  return store::repair_guide_step(root, guide_id, *seq, *fix).has_value();
}

}  // namespace recorder_core::session::library_run
