#include "travoline_orlumo/pqz_import.hpp"

#include <algorithm>
#include <set>

#include "base/unicode.hpp"
#include "pqz/error.hpp"
#include "recorder_core/session/extras_json.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "travoline_orlumo/pqz_export.hpp"

namespace travoline_orlumo::pqz_import {

namespace json = base::json;
namespace extras = recorder_core::session::extras;
namespace environment = recorder_core::upload::environment;
using recorder_core::capture::outcome::Outcome;
using recorder_core::capture::title::Action;

ImportError error_of(const pqz::read::ReadError& e) {
  using pqz::error::Refusal;
  if (e.number() == static_cast<std::uint8_t>(Refusal::io)) return ImportError::unreadable;
  if (e.number() == static_cast<std::uint8_t>(Refusal::newer)) return ImportError::newer;
  return ImportError::notAGuideFile;
}

json::Ordered ImportGuide::to_json() const {
  json::Ordered o = json::Ordered::object();
  o["title"] = title;
  o["steps"] = steps;
  o["collection"] = collection ? json::Ordered(*collection) : json::Ordered(nullptr);
  json::Ordered in = json::Ordered::array();
  for (libraries::Library l : in_libraries) in.push_back(std::string(libraries::code(l)));
  o["inLibraries"] = std::move(in);
  return o;
}

json::Ordered ImportView::to_json() const {
  json::Ordered o = json::Ordered::object();
  o["app"] = app;
  o["version"] = version;
  o["system"] = system;
  json::Ordered list = json::Ordered::array();
  for (const ImportGuide& g : guides) list.push_back(g.to_json());
  o["guides"] = std::move(list);
  return o;
}

void Waiting::put(std::vector<exchange::Incoming> guides) {
  std::optional<std::vector<exchange::Incoming>> earlier;
  {
    std::lock_guard lock(mutex_);
    earlier = std::exchange(guides_, std::move(guides));
  }
  // The earlier frames are let go of outside the lock.
}

std::optional<std::vector<exchange::Incoming>> Waiting::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(guides_, std::nullopt);
}

std::optional<std::size_t> Waiting::count() const {
  std::lock_guard lock(mutex_);
  if (!guides_) return std::nullopt;
  return guides_->size();
}

Waiting& WAITING() {
  static Waiting waiting;
  return waiting;
}

namespace {

const json::Value* member(const json::Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> string_at(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

bool type_is(const json::Value& node, std::string_view type) {
  const json::Value* t = member(node, "type");
  return t && t->is_string() && t->get_ref<const std::string&>() == type;
}

std::string trimmed(std::string_view text) { return std::string(base::unicode::trim(text)); }

void walk(const json::Value& node, std::string& out) {
  if (type_is(node, "infoboxGroup")) return;
  if (const json::Value* text = member(node, "text"); text && text->is_string()) out += text->get_ref<const std::string&>();
  if (const json::Value* content = member(node, "content"); content && content->is_array())
    for (const json::Value& item : *content) walk(item, out);
  if (type_is(node, "paragraph")) out += '\n';
}

void text_of(const json::Value& node, std::string& out) {
  if (const json::Value* text = member(node, "text"); text && text->is_string()) out += text->get_ref<const std::string&>();
  if (const json::Value* content = member(node, "content"); content && content->is_array())
    for (const json::Value& item : *content) {
      text_of(item, out);
      if (type_is(item, "paragraph")) out += ' ';
    }
}

// A step uid of 1 to 64 bytes.
std::optional<std::string> uid_of(const json::Value& metadata) {
  auto uid = string_at(metadata, "stepUid");
  if (!uid || uid->empty() || uid->size() > 64) return std::nullopt;
  return uid;
}

std::optional<std::string> description_of(const std::optional<json::Value>& body) {
  if (!body) return std::nullopt;
  std::string text = plain_text(*body);
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<extras::Note> body_notes(const std::optional<json::Value>& body) {
  return body ? notes_of(*body) : std::vector<extras::Note>{};
}

std::vector<extras::Annotation> annotations_of(const std::vector<pqz::doc::Annotation>& annotations) {
  std::vector<extras::Annotation> out;
  for (const pqz::doc::Annotation& a : annotations)
    if (auto read = extras::read_annotation(pqz::doc::annotation_to_json(a))) out.push_back(std::move(*read));
  return out;
}

std::optional<exchange::IncomingControl> control_of(const json::Value& metadata) {
  auto role = string_at(metadata, "targetRole");
  if (!role) return std::nullopt;
  exchange::IncomingControl c;
  c.role = std::move(*role);
  c.name = string_at(metadata, "targetLabel");
  c.identifier = string_at(metadata, "targetIdentifier");
  if (auto state = string_at(metadata, "targetState")) {
    if (*state == "on") c.switched = true;
    else if (*state == "off") c.switched = false;
  }
  if (const json::Value* context = member(metadata, "context")) {
    if (const json::Value* surface = member(*context, "surface")) c.surface = string_at(*surface, "kind");
    c.section = string_at(*context, "section");
    if (const json::Value* siblings = member(*context, "siblings"); siblings && siblings->is_array())
      for (const json::Value& s : *siblings)
        if (s.is_string()) c.siblings.push_back(s.get<std::string>());
    c.near = string_at(*context, "near");
  }
  return c;
}

double number_or(const json::Value& metadata, std::string_view key, double fallback) {
  const json::Value* m = member(metadata, key);
  return m && m->is_number() ? m->get<double>() : fallback;
}

exchange::IncomingStep picture_step(const pqz::doc::Step& step, std::shared_ptr<const std::string> frame) {
  static const json::Value kNone = json::Value::object();
  const json::Value& metadata = step.metadata ? *step.metadata : kNone;
  exchange::IncomingStep s;
  s.frame = exchange::IncomingFrame{std::move(frame), step.media->width, step.media->height};
  s.title = step.title;
  s.description = description_of(step.body_richtext);
  s.notes = body_notes(step.body_richtext);
  s.annotations = annotations_of(step.media->annotations);
  if (auto action = string_at(metadata, "action")) {
    if (*action == "type") s.action = Action::type;
    else if (*action == "key") s.action = Action::key;
  }
  s.click_x = number_or(metadata, "clickX", 50);
  s.click_y = number_or(metadata, "clickY", 50);
  s.target_rect = rect_at(metadata, "targetRect");
  s.zoom_region = rect_at(metadata, "zoomRegion");
  const json::Value* zoom = member(metadata, "zoom");
  s.zoom = zoom && zoom->is_boolean() && zoom->get<bool>();
  if (const json::Value* app = member(metadata, "app")) {
    s.app_name = string_at(*app, "name");
    s.app_key = string_at(*app, "key");
  }
  s.control = control_of(metadata);
  if (const json::Value* outcome = member(metadata, "outcome"))
    if (auto kind = string_at(*outcome, "kind")) s.outcome = base::named<Outcome>(*kind);
  if (const json::Value* repair = member(metadata, "repair"); repair && repair->is_object()) s.repair = *repair;
  s.uid = uid_of(metadata);
  return s;
}

exchange::IncomingText text_step(const pqz::doc::Step& step) {
  exchange::IncomingText t;
  t.title = step.title;
  t.description = description_of(step.body_richtext);
  if (!step.links.empty()) t.link = extras::Link{step.links.front().label, step.links.front().url};
  t.notes = body_notes(step.body_richtext);
  if (step.metadata) t.uid = uid_of(*step.metadata);
  return t;
}

// The facts of the first step that names an environment, when it is of a known system.
std::optional<environment::System> system_of(const pqz::doc::Guide& guide) {
  for (const pqz::doc::Step& step : guide.steps) {
    if (!step.metadata) continue;
    const json::Value* env = member(*step.metadata, "environment");
    if (!env) continue;
    const json::Value* os = member(*env, "os");
    auto name = os ? string_at(*os, "name") : std::nullopt;
    if (!name || (*name != "macos" && *name != "windows")) return std::nullopt;
    environment::System system;
    system.os = std::move(*name);
    system.osVersion = string_at(*os, "version");
    if (auto theme = string_at(*env, "theme")) system.theme = base::named<environment::Theme>(*theme);
    system.language = string_at(*env, "language");
    return system;
  }
  return std::nullopt;
}

}  // namespace

std::string plain_text(const json::Value& body) {
  std::string out;
  walk(body, out);
  return trimmed(out);
}

std::vector<extras::Note> notes_of(const json::Value& body) {
  std::vector<extras::Note> notes;
  const json::Value* content = member(body, "content");
  if (!content || !content->is_array()) return notes;
  for (const json::Value& group : *content) {
    if (!type_is(group, "infoboxGroup")) continue;
    const json::Value* boxes = member(group, "content");
    if (!boxes || !boxes->is_array()) continue;
    for (const json::Value& box : *boxes) {
      std::string text;
      text_of(box, text);
      text = trimmed(text);
      if (text.empty()) continue;
      const json::Value* attrs = member(box, "attrs");
      const bool warning = attrs && string_at(*attrs, "variant") == std::optional<std::string>("warning");
      notes.push_back(extras::Note{warning ? extras::NoteKind::warning : extras::NoteKind::tip, std::move(text)});
    }
  }
  return notes;
}

std::optional<exchange::Percent> rect_at(const json::Value& metadata, std::string_view key) {
  const json::Value* r = member(metadata, key);
  if (!r || !r->is_object()) return std::nullopt;
  double v[4];
  const char* keys[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const json::Value* n = member(*r, keys[i]);
    if (!n || !n->is_number()) return std::nullopt;
    v[i] = n->get<double>();
  }
  return exchange::Percent{v[0], v[1], v[2], v[3]};
}

std::shared_ptr<const std::string> Frames::take(const std::string& name) {
  if (auto it = taken_.find(name); it != taken_.end()) return it->second;
  auto it = frames_.find(name);
  if (it == frames_.end()) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(it->second));
  frames_.erase(it);
  taken_.emplace(name, shared);
  return shared;
}

std::optional<exchange::Incoming> incoming_of(const pqz::doc::Guide& guide, Frames& frames) {
  exchange::Incoming g;
  for (const pqz::doc::Step& step : guide.steps) {
    if (!step.media) {
      // A text step before any picture step has nothing to follow.
      if (!g.steps.empty()) g.steps.back().texts.push_back(text_step(step));
      continue;
    }
    auto frame = frames.take(step.media->file);
    if (!frame) continue;
    g.steps.push_back(picture_step(step, std::move(frame)));
  }
  if (g.steps.empty()) return std::nullopt;
  g.title = guide.title;
  g.id = guide.id;
  if (guide.metadata) {
    if (const json::Value* zoom = member(*guide.metadata, "zoomEnabled"); zoom && zoom->is_boolean())
      g.zoom_enabled = zoom->get<bool>();
    if (auto collection = string_at(*guide.metadata, "collection"))
      g.collection = recorder_core::session::manifest::collection_name(*collection);
  }
  g.system = system_of(guide);
  return g;
}

std::vector<exchange::Incoming> guides_of(pqz::read::Package& package) {
  Frames frames(package.frames);
  std::vector<exchange::Incoming> out;
  for (const pqz::doc::GuideDoc& doc : package.guides)
    if (auto g = incoming_of(doc.guide, frames)) out.push_back(std::move(*g));
  return out;
}

ImportView view_of(const pqz::doc::CreatedBy& created_by, const std::vector<exchange::Incoming>& guides,
                   const Libraries& libraries) {
  ImportView view{created_by.app, created_by.version, created_by.system, {}};
  for (const exchange::Incoming& g : guides) {
    ImportGuide shown{g.title, 0, g.collection, {}};
    for (const exchange::IncomingStep& s : g.steps) shown.steps += 1 + s.texts.size();
    // The id comes from the file: one that names no guide folder is never joined to a root.
    if (g.id && recorder_core::session::store::is_id(*g.id))
      for (const auto& [library, root] : libraries)
        if (recorder_core::session::store::guide_held(root, *g.id)) shown.in_libraries.push_back(library);
    view.guides.push_back(std::move(shown));
  }
  return view;
}

namespace {

std::expected<std::pair<std::vector<exchange::Incoming>, pqz::doc::CreatedBy>, ImportError> read_from(
    pqz::directory::ByteSource& source) {
  auto package = pqz::read::read(source);
  if (!package) return std::unexpected(error_of(package.error()));
  auto guides = guides_of(*package);
  if (guides.empty()) return std::unexpected(ImportError::noGuides);
  return std::pair(std::move(guides), std::move(package->envelope.created_by));
}

}  // namespace

std::expected<ImportView, ImportError> read(const std::filesystem::path& path, const Libraries& libraries) {
  auto source = pqz::read::FileSource::open(path);
  if (!source) return std::unexpected(ImportError::unreadable);
  auto got = read_from(*source);
  if (!got) return std::unexpected(got.error());
  ImportView view = view_of(got->second, got->first, libraries);
  WAITING().put(std::move(got->first));
  return view;
}

std::expected<std::vector<exchange::Incoming>, ImportError> incoming_from(std::span<const std::uint8_t> bytes) {
  pqz::read::MemorySource source(bytes);
  auto got = read_from(source);
  if (!got) return std::unexpected(got.error());
  return std::move(got->first);
}

std::expected<std::size_t, ImportError> file_waiting(const std::filesystem::path& root, std::int64_t now_ms,
                                                     const std::vector<std::uint64_t>& replace,
                                                     const std::vector<std::uint64_t>& skip,
                                                     const CollectionChoice& collection) {
  auto taken = WAITING().take();
  if (!taken) return std::unexpected(ImportError::nothingWaiting);
  std::vector<exchange::Incoming> guides = std::move(*taken);

  if (collection.kind != CollectionChoice::Kind::keep) {
    std::optional<std::string> name;
    if (collection.kind == CollectionChoice::Kind::named)
      name = recorder_core::session::manifest::collection_name(collection.name);
    for (exchange::Incoming& g : guides) g.collection = name;
  }

  const std::set<std::uint64_t> skipped(skip.begin(), skip.end());
  const std::set<std::uint64_t> replaced(replace.begin(), replace.end());
  std::vector<std::pair<exchange::Prepared, bool>> prepared;
  for (std::size_t i = 0; i < guides.size(); ++i) {
    if (skipped.contains(i)) continue;
    auto p = exchange::prepare_incoming(std::move(guides[i]), now_ms);
    if (!p) return std::unexpected(ImportError::notFiled);
    prepared.emplace_back(std::move(*p), replaced.contains(i));
  }
  std::size_t filed = 0;
  for (auto& [p, replacing] : prepared) {
    if (!exchange::file_prepared(root, std::move(p), replacing)) return std::unexpected(ImportError::notFiled);
    ++filed;
  }
  return filed;
}

void forget_waiting() { WAITING().take(); }

}  // namespace travoline_orlumo::pqz_import
