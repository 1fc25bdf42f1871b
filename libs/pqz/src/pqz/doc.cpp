#include "pqz/doc.hpp"

#include <cmath>

#include "base/unicode.hpp"
#include "pqz/records.hpp"

namespace pqz::doc {
namespace {

using namespace records;

// ---- Writing ---------------------------------------------------------------------------

// Strings of the records are UTF-8 by construction; a broken one is written as its lossy
// decoding so the document stays readable.
void text(std::string& out, std::string_view s) {
  if (base::unicode::is_valid_utf8(s)) {
    (void)json::append_string(out, s);
  } else {
    (void)json::append_string(out, base::unicode::lossy(s));
  }
}

void key(std::string& out, std::string_view name, bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += name;  // record member names are plain ASCII
  out += "\":";
}

void u64(std::string& out, std::uint64_t n) { json::append_unsigned(out, n); }

// A coordinate that is no finite number has no JSON form: null, which no reader takes back.
void coordinate(std::string& out, double d) {
  if (std::isfinite(d)) {
    (void)json::append_double(out, d);
  } else {
    out += "null";
  }
}

void optional_text(std::string& out, const std::optional<std::string>& s) {
  if (s) {
    text(out, *s);
  } else {
    out += "null";
  }
}

void optional_u32(std::string& out, const std::optional<std::uint32_t>& n) {
  if (n) {
    u64(out, *n);
  } else {
    out += "null";
  }
}

void optional_free(std::string& out, const std::optional<nlohmann::json>& v) {
  if (v) {
    write_free(out, *v);
  } else {
    out += "null";
  }
}

template <class T>
void list(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    if constexpr (std::is_same_v<T, std::string>) {
      text(out, items[i]);
    } else {
      write(out, items[i]);
    }
  }
  out += ']';
}

// What the canonical writer refuses (a NaN put in by code, broken UTF-8) made writable.
nlohmann::json writable(const nlohmann::json& v) {
  switch (v.type()) {
    case Value::value_t::number_float:
      return std::isfinite(v.get<double>()) ? v : nlohmann::json(nullptr);
    case Value::value_t::string:
      return base::unicode::lossy(v.get_ref<const std::string&>());
    case Value::value_t::array: {
      auto a = nlohmann::json::array();
      for (const auto& e : v) a.push_back(writable(e));
      return a;
    }
    case Value::value_t::object: {
      auto o = nlohmann::json::object();
      for (const auto& [k, e] : v.items()) o[base::unicode::lossy(k)] = writable(e);
      return o;
    }
    default:
      return v;
  }
}

const char* kind_name(const Annotation& a) {
  switch (a.index()) {
    case 0:
      return "callout";
    case 1:
      return "rectangle";
    default:
      return "arrow";
  }
}

nlohmann::json coordinate_value(double d) {
  return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
}

// ---- Reading ---------------------------------------------------------------------------

const json::Reader<std::string> string_ = json::as_string;
const json::Reader<std::uint32_t> u32_ = json::as_u32;
const json::Reader<std::uint64_t> u64_ = json::as_u64;
const json::Reader<double> f64_ = json::as_f64;
const json::Reader<Value> object_ = json::as_object;
const json::Reader<Value> any_ = json::as_any;
const json::Reader<std::vector<std::string>> strings_ = json::list_of(string_);

RecordShape shape(std::string_view name, std::vector<std::string_view> fields, std::size_t least = 0) {
  return RecordShape{.name = name,
                     .fields = std::move(fields),
                     .unknown = Unknown::refuse,
                     .array_form = true,
                     .least = least};
}

json::Error fail(std::string message) { return json::Error{std::move(message)}; }

Result<Link> read_link(const Value& v) {
  static const RecordShape s = shape("Link", {"label", "url"});
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(label, r.required("label", string_));
  BASE_TAKE(url, r.required("url", string_));
  return Link{std::move(label), std::move(url)};
}

Result<DecisionOption> read_option(const Value& v) {
  static const RecordShape s = shape("DecisionOption", {"label", "targetStepPosition", "position"});
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(label, r.required("label", string_));
  BASE_TAKE(target, r.optional("targetStepPosition", u32_));
  BASE_TAKE(position, r.required("position", u32_));
  return DecisionOption{std::move(label), target, position};
}

Result<RectangleVariant> read_variant(const Value& v) {
  BASE_TAKE(s, json::as_string(v));
  if (s == "outline") return RectangleVariant::outline;
  return std::unexpected(fail("unknown variant `" + s + "`, expected `outline`"));
}

Result<Annotation> read_annotation(const Value& v) {
  // "type" may stand anywhere in the object form, first in the array form.
  const Value* type = nullptr;
  if (v.is_object()) {
    auto it = v.find("type");
    if (it != v.end()) type = &*it;
  } else if (v.is_array()) {
    if (!v.empty()) type = &v.front();
  } else {
    return std::unexpected(fail("invalid type: expected an annotation object"));
  }
  if (type == nullptr) return std::unexpected(fail("missing field `type`"));
  if (!type->is_string()) return std::unexpected(fail("invalid type for `type`, expected a string"));
  const std::string& kind = type->get_ref<const std::string&>();

  if (kind == "callout") {
    static const RecordShape s = shape("Callout", {"type", "id", "number", "x", "y", "label"});
    BASE_TAKE(r, Record::open(v, s));
    BASE_TAKE(id, r.required("id", string_));
    BASE_TAKE(number, r.required("number", u32_));
    BASE_TAKE(x, r.required("x", f64_));
    BASE_TAKE(y, r.required("y", f64_));
    BASE_TAKE(label, r.required("label", string_));
    return Callout{std::move(id), number, x, y, std::move(label)};
  }
  if (kind == "rectangle") {
    static const RecordShape s =
        shape("Rectangle", {"type", "id", "x", "y", "width", "height", "label", "variant"}, 7);
    static const json::Reader<RectangleVariant> variant_ = read_variant;
    BASE_TAKE(r, Record::open(v, s));
    BASE_TAKE(id, r.required("id", string_));
    BASE_TAKE(x, r.required("x", f64_));
    BASE_TAKE(y, r.required("y", f64_));
    BASE_TAKE(width, r.required("width", f64_));
    BASE_TAKE(height, r.required("height", f64_));
    BASE_TAKE(label, r.required("label", string_));
    BASE_TAKE(variant, r.optional("variant", variant_));
    return Rectangle{std::move(id), x, y, width, height, std::move(label), variant};
  }
  if (kind == "arrow") {
    static const RecordShape s = shape("Arrow", {"type", "id", "x1", "y1", "x2", "y2", "label"});
    BASE_TAKE(r, Record::open(v, s));
    BASE_TAKE(id, r.required("id", string_));
    BASE_TAKE(x1, r.required("x1", f64_));
    BASE_TAKE(y1, r.required("y1", f64_));
    BASE_TAKE(x2, r.required("x2", f64_));
    BASE_TAKE(y2, r.required("y2", f64_));
    BASE_TAKE(label, r.required("label", string_));
    return Arrow{std::move(id), x1, y1, x2, y2, std::move(label)};
  }
  return std::unexpected(
      fail("unknown variant `" + kind + "`, expected one of `callout`, `rectangle`, `arrow`"));
}

Result<Media> read_media(const Value& v) {
  static const RecordShape s = shape("Media", {"file", "mimeType", "width", "height", "annotations"});
  static const json::Reader<std::vector<Annotation>> annotations_ =
      json::list_of<Annotation>(read_annotation);
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(file, r.required("file", string_));
  BASE_TAKE(mime_type, r.required("mimeType", string_));
  BASE_TAKE(width, r.required("width", u32_));
  BASE_TAKE(height, r.required("height", u32_));
  BASE_TAKE(annotations, r.required("annotations", annotations_));
  return Media{std::move(file), std::move(mime_type), width, height, std::move(annotations)};
}

Result<Step> read_step(const Value& v) {
  static const RecordShape s = shape("Step", {"position", "stepType", "title", "bodyRichtext", "links",
                                              "estimatedMinutes", "metadata", "decisionOptions", "media"});
  static const json::Reader<std::vector<Link>> links_ = json::list_of<Link>(read_link);
  static const json::Reader<std::vector<DecisionOption>> options_ =
      json::list_of<DecisionOption>(read_option);
  static const json::Reader<Media> media_ = read_media;
  BASE_TAKE(r, Record::open(v, s));
  Step step;
  BASE_TAKE(position, r.required("position", u32_));
  BASE_TAKE(step_type, r.required("stepType", string_));
  BASE_TAKE(title, r.required("title", string_));
  BASE_TAKE(body, r.optional("bodyRichtext", any_));
  BASE_TAKE(links, r.required("links", links_));
  BASE_TAKE(minutes, r.optional("estimatedMinutes", u32_));
  BASE_TAKE(metadata, r.optional("metadata", object_));
  BASE_TAKE(options, r.required("decisionOptions", options_));
  BASE_TAKE(media, r.optional("media", media_));
  step.position = position;
  step.step_type = std::move(step_type);
  step.title = std::move(title);
  step.body_richtext = std::move(body);
  step.links = std::move(links);
  step.estimated_minutes = minutes;
  step.metadata = std::move(metadata);
  step.decision_options = std::move(options);
  step.media = std::move(media);
  return step;
}

Result<Guide> read_guide_value(const Value& v) {
  static const RecordShape s = shape("Guide", {"id", "title", "description", "outcome", "kind", "visibility",
                                               "tags", "estimatedMinutes", "metadata", "steps"});
  static const json::Reader<std::vector<Step>> steps_ = json::list_of<Step>(read_step);
  BASE_TAKE(r, Record::open(v, s));
  Guide g;
  BASE_TAKE(id, r.required("id", string_));
  BASE_TAKE(title, r.required("title", string_));
  BASE_TAKE(description, r.optional("description", string_));
  BASE_TAKE(outcome, r.optional("outcome", string_));
  BASE_TAKE(kind, r.required("kind", string_));
  BASE_TAKE(visibility, r.required("visibility", string_));
  BASE_TAKE(tags, r.required("tags", strings_));
  BASE_TAKE(minutes, r.optional("estimatedMinutes", u32_));
  BASE_TAKE(metadata, r.optional("metadata", object_));
  BASE_TAKE(steps, r.required("steps", steps_));
  g.id = std::move(id);
  g.title = std::move(title);
  g.description = std::move(description);
  g.outcome = std::move(outcome);
  g.kind = std::move(kind);
  g.visibility = std::move(visibility);
  g.tags = std::move(tags);
  g.estimated_minutes = minutes;
  g.metadata = std::move(metadata);
  g.steps = std::move(steps);
  return g;
}

Result<GuideDoc> read_guide_doc_value(const Value& v) {
  static const RecordShape s = shape("GuideDoc", {"schemaVersion", "exportedAt", "guide"});
  static const json::Reader<Guide> guide_ = read_guide_value;
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(schema_version, r.required("schemaVersion", u32_));
  BASE_TAKE(exported_at, r.required("exportedAt", string_));
  BASE_TAKE(guide, r.required("guide", guide_));
  return GuideDoc{schema_version, std::move(exported_at), std::move(guide)};
}

Result<CreatedBy> read_created_by(const Value& v) {
  static const RecordShape s = shape("CreatedBy", {"app", "version", "system"});
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(app, r.required("app", string_));
  BASE_TAKE(version, r.required("version", string_));
  BASE_TAKE(system, r.required("system", string_));
  return CreatedBy{std::move(app), std::move(version), std::move(system)};
}

Result<FileEntry> read_file_entry(const Value& v) {
  static const RecordShape s = shape("FileEntry", {"sha256", "bytes"});
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(sha256, r.required("sha256", string_));
  BASE_TAKE(bytes, r.required("bytes", u64_));
  return FileEntry{std::move(sha256), bytes};
}

Result<std::map<std::string, FileEntry>> read_files(const Value& v) {
  if (!v.is_object()) return std::unexpected(fail("invalid type: expected a map of files"));
  std::map<std::string, FileEntry> files;
  for (const auto& [name, entry] : v.items()) {
    BASE_TAKE(e, read_file_entry(entry));
    files.insert_or_assign(name, std::move(e));
  }
  return files;
}

Result<Envelope> read_envelope_value(const Value& v) {
  static const RecordShape s =
      shape("Envelope", {"format", "formatVersion", "createdAt", "createdBy", "guides", "files"});
  static const json::Reader<CreatedBy> created_by_ = read_created_by;
  static const json::Reader<std::map<std::string, FileEntry>> files_ = read_files;
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(format, r.required("format", string_));
  BASE_TAKE(format_version, r.required("formatVersion", u32_));
  BASE_TAKE(created_at, r.required("createdAt", string_));
  BASE_TAKE(created_by, r.required("createdBy", created_by_));
  BASE_TAKE(guides, r.required("guides", strings_));
  BASE_TAKE(files, r.required("files", files_));
  return Envelope{std::move(format),     format_version,    std::move(created_at),
                  std::move(created_by), std::move(guides), std::move(files)};
}

// Where in a document an object stands, as far as the duplicate rule cares: records refuse a
// repeated member, free JSON and the envelope's "files" keep the last.
enum class Place { guide_doc, guide, steps, step, envelope, files, free, other };

// A member by its name (object form) or its position (array form).
bool is_member(std::string_view token, std::string_view name, std::string_view index) {
  return token == name || token == index;
}

Place child(Place parent, std::string_view token) {
  switch (parent) {
    case Place::guide_doc:
      return is_member(token, "guide", "2") ? Place::guide : Place::other;
    case Place::guide:
      if (is_member(token, "metadata", "8")) return Place::free;
      if (is_member(token, "steps", "9")) return Place::steps;
      return Place::other;
    case Place::steps:
      return Place::step;
    case Place::step:
      if (is_member(token, "bodyRichtext", "3") || is_member(token, "metadata", "6")) return Place::free;
      return Place::other;
    case Place::envelope:
      return is_member(token, "files", "5") ? Place::files : Place::other;
    case Place::free:
      return Place::free;
    case Place::files:
    case Place::other:
      return Place::other;
  }
  return Place::other;
}

json::Duplicates duplicates_in(Place root, std::string_view pointer) {
  Place place = root;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // the "/" before each token
    std::size_t end = pointer.find('/');
    place = child(place, pointer.substr(0, end));
    pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
  }
  return place == Place::free || place == Place::files ? json::Duplicates::last_wins
                                                       : json::Duplicates::refuse;
}

template <class T>
std::expected<T, ReadFailure> read_document(std::string_view bytes, Place root,
                                            Result<T> (*read)(const Value&)) {
  json::ReadOptions options;
  options.max_depth = 127;
  options.duplicates = json::Duplicates::refuse;
  options.duplicates_at = [root](std::string_view pointer) { return duplicates_in(root, pointer); };
  options.allow_bom = false;
  return json::read_text_as<ReadFailure, T>(bytes, read, options);
}

}  // namespace

void write_free(std::string& out, const nlohmann::json& value) {
  auto written = json::write(value, json::Style::compact);
  if (!written) written = json::write(writable(value), json::Style::compact);
  out += written ? *written : std::string("null");
}

void write(std::string& out, const Link& link) {
  out += '{';
  key(out, "label", true);
  text(out, link.label);
  key(out, "url");
  text(out, link.url);
  out += '}';
}

void write(std::string& out, const DecisionOption& option) {
  out += '{';
  key(out, "label", true);
  text(out, option.label);
  key(out, "targetStepPosition");
  optional_u32(out, option.target_step_position);
  key(out, "position");
  u64(out, option.position);
  out += '}';
}

void write(std::string& out, const Annotation& annotation) {
  out += '{';
  key(out, "type", true);
  text(out, kind_name(annotation));
  if (const auto* c = std::get_if<Callout>(&annotation)) {
    key(out, "id");
    text(out, c->id);
    key(out, "number");
    u64(out, c->number);
    key(out, "x");
    coordinate(out, c->x);
    key(out, "y");
    coordinate(out, c->y);
    key(out, "label");
    text(out, c->label);
  } else if (const auto* r = std::get_if<Rectangle>(&annotation)) {
    key(out, "id");
    text(out, r->id);
    key(out, "x");
    coordinate(out, r->x);
    key(out, "y");
    coordinate(out, r->y);
    key(out, "width");
    coordinate(out, r->width);
    key(out, "height");
    coordinate(out, r->height);
    key(out, "label");
    text(out, r->label);
    if (r->variant) {
      key(out, "variant");
      text(out, "outline");
    }
  } else if (const auto* a = std::get_if<Arrow>(&annotation)) {
    key(out, "id");
    text(out, a->id);
    key(out, "x1");
    coordinate(out, a->x1);
    key(out, "y1");
    coordinate(out, a->y1);
    key(out, "x2");
    coordinate(out, a->x2);
    key(out, "y2");
    coordinate(out, a->y2);
    key(out, "label");
    text(out, a->label);
  }
  out += '}';
}

void write(std::string& out, const Media& media) {
  out += '{';
  key(out, "file", true);
  text(out, media.file);
  key(out, "mimeType");
  text(out, media.mime_type);
  key(out, "width");
  u64(out, media.width);
  key(out, "height");
  u64(out, media.height);
  key(out, "annotations");
  list(out, media.annotations);
  out += '}';
}

void write(std::string& out, const Step& step) {
  out += '{';
  key(out, "position", true);
  u64(out, step.position);
  key(out, "stepType");
  text(out, step.step_type);
  key(out, "title");
  text(out, step.title);
  key(out, "bodyRichtext");
  optional_free(out, step.body_richtext);
  key(out, "links");
  list(out, step.links);
  key(out, "estimatedMinutes");
  optional_u32(out, step.estimated_minutes);
  key(out, "metadata");
  optional_free(out, step.metadata);
  key(out, "decisionOptions");
  list(out, step.decision_options);
  key(out, "media");
  if (step.media) {
    write(out, *step.media);
  } else {
    out += "null";
  }
  out += '}';
}

void write(std::string& out, const Guide& guide) {
  out += '{';
  key(out, "id", true);
  text(out, guide.id);
  key(out, "title");
  text(out, guide.title);
  key(out, "description");
  optional_text(out, guide.description);
  key(out, "outcome");
  optional_text(out, guide.outcome);
  key(out, "kind");
  text(out, guide.kind);
  key(out, "visibility");
  text(out, guide.visibility);
  key(out, "tags");
  list(out, guide.tags);
  key(out, "estimatedMinutes");
  optional_u32(out, guide.estimated_minutes);
  key(out, "metadata");
  optional_free(out, guide.metadata);
  key(out, "steps");
  list(out, guide.steps);
  out += '}';
}

void write(std::string& out, const GuideDoc& doc) {
  out += '{';
  key(out, "schemaVersion", true);
  u64(out, doc.schema_version);
  key(out, "exportedAt");
  text(out, doc.exported_at);
  key(out, "guide");
  write(out, doc.guide);
  out += '}';
}

void write(std::string& out, const CreatedBy& created_by) {
  out += '{';
  key(out, "app", true);
  text(out, created_by.app);
  key(out, "version");
  text(out, created_by.version);
  key(out, "system");
  text(out, created_by.system);
  out += '}';
}

void write(std::string& out, const FileEntry& entry) {
  out += '{';
  key(out, "sha256", true);
  text(out, entry.sha256);
  key(out, "bytes");
  u64(out, entry.bytes);
  out += '}';
}

void write(std::string& out, const Envelope& envelope) {
  out += '{';
  key(out, "format", true);
  text(out, envelope.format);
  key(out, "formatVersion");
  u64(out, envelope.format_version);
  key(out, "createdAt");
  text(out, envelope.created_at);
  key(out, "createdBy");
  write(out, envelope.created_by);
  key(out, "guides");
  list(out, envelope.guides);
  key(out, "files");
  out += '{';
  bool first = true;
  for (const auto& [name, entry] : envelope.files) {  // std::map: byte order of names
    if (!first) out += ',';
    first = false;
    text(out, name);
    out += ':';
    write(out, entry);
  }
  out += '}';
  out += '}';
}

std::expected<GuideDoc, ReadFailure> read_guide_doc(std::string_view bytes) {
  return read_document<GuideDoc>(bytes, Place::guide_doc, read_guide_doc_value);
}

std::expected<Envelope, ReadFailure> read_envelope(std::string_view bytes) {
  return read_document<Envelope>(bytes, Place::envelope, read_envelope_value);
}

std::expected<Guide, ReadFailure> read_guide(std::string_view bytes) {
  return read_document<Guide>(bytes, Place::guide, read_guide_value);
}

nlohmann::json annotation_to_json(const Annotation& annotation) {
  nlohmann::json j = nlohmann::json::object();
  j["type"] = kind_name(annotation);
  if (const auto* c = std::get_if<Callout>(&annotation)) {
    j["id"] = c->id;
    j["number"] = c->number;
    j["x"] = coordinate_value(c->x);
    j["y"] = coordinate_value(c->y);
    j["label"] = c->label;
  } else if (const auto* r = std::get_if<Rectangle>(&annotation)) {
    j["id"] = r->id;
    j["x"] = coordinate_value(r->x);
    j["y"] = coordinate_value(r->y);
    j["width"] = coordinate_value(r->width);
    j["height"] = coordinate_value(r->height);
    j["label"] = r->label;
    if (r->variant) j["variant"] = "outline";
  } else if (const auto* a = std::get_if<Arrow>(&annotation)) {
    j["id"] = a->id;
    j["x1"] = coordinate_value(a->x1);
    j["y1"] = coordinate_value(a->y1);
    j["x2"] = coordinate_value(a->x2);
    j["y2"] = coordinate_value(a->y2);
    j["label"] = a->label;
  }
  return j;
}

std::expected<Annotation, ReadFailure> annotation_from_json(nlohmann::json value) {
  auto a = read_annotation(value);
  if (!a) return std::unexpected(ReadFailure{std::move(a.error().message)});
  return std::move(*a);
}

}  // namespace pqz::doc
