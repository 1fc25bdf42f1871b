#include "pqz/doc.hpp"

#include <cmath>

#include "base/expected.hpp"
#include "base/unicode.hpp"

namespace pqz::doc {
namespace {

namespace json = base::json;
using json::Result;
using json::Value;

// Every record refuses a member it does not declare and may come as an array of its values.
constexpr json::Form kRecord{.unknown = json::Unknown::refuse};

json::Error fail(std::string message) { return json::Error{std::move(message)}; }

// ---- Writing ---------------------------------------------------------------------------

// What the canonical writer refuses (a NaN put in by code, broken UTF-8) made writable.
Value writable(const Value& v) {
  switch (v.type()) {
    case Value::value_t::number_float:
      return std::isfinite(v.get<double>()) ? v : Value(nullptr);
    case Value::value_t::string:
      return base::unicode::lossy(v.get_ref<const std::string&>());
    case Value::value_t::array: {
      auto a = Value::array();
      for (const auto& e : v) a.push_back(writable(e));
      return a;
    }
    case Value::value_t::object: {
      auto o = Value::object();
      for (const auto& [k, e] : v.items()) o[base::unicode::lossy(k)] = writable(e);
      return o;
    }
    default:
      return v;
  }
}

// Free JSON as `write_free` writes it: cleaned where it has no JSON form, keys re-sorted after.
Value free_form(const Value& v) {
  if (json::write(v)) return v;
  Value cleaned = writable(v);
  if (json::write(cleaned)) return cleaned;
  return nullptr;
}

// A coordinate that is no finite number has no JSON form: null, which no reader takes back.
Value coordinate_value(const double& d) { return std::isfinite(d) ? Value(d) : Value(nullptr); }

// Strings of the records are UTF-8 by construction; a broken one is written as its lossy
// decoding so the document stays readable.
void append_text(std::string& out, std::string_view s) {
  if (base::unicode::is_valid_utf8(s)) {
    (void)json::append_string(out, s);
  } else {
    (void)json::append_string(out, base::unicode::lossy(s));
  }
}

// The canonical writer's bytes for a record that holds a broken string somewhere, member
// names and "files" keys included, each written where it stands.
void append_lenient(std::string& out, const json::Ordered& v) {
  switch (v.type()) {
    case Value::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Value::value_t::number_unsigned:
      json::append_unsigned(out, v.get<std::uint64_t>());
      return;
    case Value::value_t::number_integer:
      json::append_signed(out, v.get<std::int64_t>());
      return;
    case Value::value_t::number_float:
      if (!json::append_double(out, v.get<double>())) out += "null";
      return;
    case Value::value_t::string:
      append_text(out, v.get_ref<const std::string&>());
      return;
    case Value::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        append_lenient(out, e);
      }
      out += ']';
      return;
    }
    case Value::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_text(out, it.key());
        out += ':';
        append_lenient(out, it.value());
      }
      out += '}';
      return;
    }
    default:
      out += "null";
      return;
  }
}

template <class T>
void append_record(std::string& out, const T& record) {
  const json::Ordered v = json::to_ordered(record);
  if (auto text = json::write(v)) {
    out += *text;
  } else {
    append_lenient(out, v);
  }
}

// ---- Reading ---------------------------------------------------------------------------

Result<RectangleVariant> read_variant(const Value& v) {
  BASE_TAKE(s, json::as_string(v));
  if (auto variant = base::named<RectangleVariant>(s)) return *variant;
  return std::unexpected(fail("unknown variant `" + s + "`, expected `outline`"));
}

Result<std::map<std::string, FileEntry>> read_files(const Value& v) {
  if (!v.is_object()) return std::unexpected(fail("invalid type: expected a map of files"));
  return json::read<std::map<std::string, FileEntry>>(v);
}

// Records refuse a repeated member; free JSON and the envelope's "files" keep the last.
template <class T>
std::expected<T, ReadFailure> read_document(std::string_view bytes) {
  json::ReadOptions options;
  options.max_depth = 127;
  options.duplicates = json::Duplicates::refuse;
  options.duplicates_of_key = json::repeats_of<T>(json::Duplicates::refuse);
  options.allow_bom = false;
  BASE_TAKE(doc, json::decode<T>(bytes, options),
            [](json::Error e) { return ReadFailure{std::move(e.message)}; });
  return doc;
}

// ---- Members the kinds do not cover ---------------------------------------------------

template <class R>
json::Field<R> coordinate(std::string_view key, double R::*member) {
  json::FieldOptions<double> options;
  options.write = coordinate_value;
  return json::field(key, member, options);
}

// "metadata" is an object; "bodyRichtext" any value.
template <class R>
json::Field<R> free_json(std::string_view key, std::optional<Value> R::*member, bool object) {
  json::FieldOptions<std::optional<Value>> options;
  if (object) options.read = json::as_object;
  options.write = free_form;
  return json::field(key, member, options);
}

// An annotation is read by its "type" in words of its own; each kind is written by its table,
// "type" first.
Result<Annotation> read_annotation(const Value& v) {
  // "type" may stand anywhere in the object form, first in the array form.
  const Value* type = nullptr;
  if (v.is_object()) {
    auto it = v.find("type");
    if (it != v.end()) type = &*it;
  } else if (v.is_array()) {
    if (!v.empty()) type = &v.front();
  } else {
    return std::unexpected(json::Error{"invalid type: expected an annotation object"});
  }
  if (type == nullptr) return std::unexpected(json::Error{"missing field `type`"});
  if (!type->is_string()) return std::unexpected(json::Error{"invalid type for `type`, expected a string"});
  const std::string& kind = type->get_ref<const std::string&>();
  if (kind == "callout") return json::read<Callout>(v);
  if (kind == "rectangle") return json::read<Rectangle>(v);
  if (kind == "arrow") return json::read<Arrow>(v);
  return std::unexpected(
      json::Error{"unknown variant `" + kind + "`, expected one of `callout`, `rectangle`, `arrow`"});
}


Result<std::vector<Annotation>> read_annotations(const Value& v) {
  static const json::Reader<std::vector<Annotation>> kList = json::list_of<Annotation>(read_annotation);
  return kList(v);
}

json::Field<Rectangle> rectangle_variant() {
  json::FieldOptions<std::optional<RectangleVariant>> options;
  // Left out when absent, never written as null.
  options.presence = json::Presence::omissible;
  options.written = json::Written::unless_default;
  options.read = read_variant;
  return json::field("variant", &Rectangle::variant, options);
}

}  // namespace

// ---- Tables ----------------------------------------------------------------------------

const json::Fields<Callout>& json_fields(std::type_identity<Callout>) {
  static const json::Fields<Callout> kFields{"Callout",
                                             {
                                                 json::tag<Callout>("type", "callout"),
                                                 json::field("id", &Callout::id),
                                                 json::field("number", &Callout::number),
                                                 coordinate("x", &Callout::x),
                                                 coordinate("y", &Callout::y),
                                                 json::field("label", &Callout::label),
                                             },
                                             kRecord};
  return kFields;
}

const json::Fields<Rectangle>& json_fields(std::type_identity<Rectangle>) {
  static const json::Fields<Rectangle> kFields{"Rectangle",
                                               {
                                                   json::tag<Rectangle>("type", "rectangle"),
                                                   json::field("id", &Rectangle::id),
                                                   coordinate("x", &Rectangle::x),
                                                   coordinate("y", &Rectangle::y),
                                                   coordinate("width", &Rectangle::width),
                                                   coordinate("height", &Rectangle::height),
                                                   json::field("label", &Rectangle::label),
                                                   rectangle_variant(),
                                               },
                                               kRecord};
  return kFields;
}

const json::Fields<Arrow>& json_fields(std::type_identity<Arrow>) {
  static const json::Fields<Arrow> kFields{"Arrow",
                                           {
                                               json::tag<Arrow>("type", "arrow"),
                                               json::field("id", &Arrow::id),
                                               coordinate("x1", &Arrow::x1),
                                               coordinate("y1", &Arrow::y1),
                                               coordinate("x2", &Arrow::x2),
                                               coordinate("y2", &Arrow::y2),
                                               json::field("label", &Arrow::label),
                                           },
                                           kRecord};
  return kFields;
}

const json::Fields<Media>& json_fields(std::type_identity<Media>) {
  static const json::Fields<Media> kFields{"Media",
                                           {
                                               json::field("file", &Media::file),
                                               json::field("mimeType", &Media::mime_type),
                                               json::field("width", &Media::width),
                                               json::field("height", &Media::height),
                                               json::field("annotations", &Media::annotations, {.read = read_annotations}),
                                           },
                                           kRecord};
  return kFields;
}

const json::Fields<Link>& json_fields(std::type_identity<Link>) {
  static const json::Fields<Link> kFields{
      "Link", {json::field("label", &Link::label), json::field("url", &Link::url)}, kRecord};
  return kFields;
}

const json::Fields<DecisionOption>& json_fields(std::type_identity<DecisionOption>) {
  static const json::Fields<DecisionOption> kFields{
      "DecisionOption",
      {
          json::field("label", &DecisionOption::label),
          json::field("targetStepPosition", &DecisionOption::target_step_position),
          json::field("position", &DecisionOption::position),
      },
      kRecord};
  return kFields;
}

const json::Fields<Step>& json_fields(std::type_identity<Step>) {
  static const json::Fields<Step> kFields{"Step",
                                          {
                                              json::field("position", &Step::position),
                                              json::field("stepType", &Step::step_type),
                                              json::field("title", &Step::title),
                                              free_json("bodyRichtext", &Step::body_richtext, false),
                                              json::field("links", &Step::links),
                                              json::field("estimatedMinutes", &Step::estimated_minutes),
                                              free_json("metadata", &Step::metadata, true),
                                              json::field("decisionOptions", &Step::decision_options),
                                              json::field("media", &Step::media),
                                          },
                                          kRecord};
  return kFields;
}

const json::Fields<Guide>& json_fields(std::type_identity<Guide>) {
  static const json::Fields<Guide> kFields{"Guide",
                                           {
                                               json::field("id", &Guide::id),
                                               json::field("title", &Guide::title),
                                               json::field("description", &Guide::description),
                                               json::field("outcome", &Guide::outcome),
                                               json::field("kind", &Guide::kind),
                                               json::field("visibility", &Guide::visibility),
                                               json::field("tags", &Guide::tags),
                                               json::field("estimatedMinutes", &Guide::estimated_minutes),
                                               free_json("metadata", &Guide::metadata, true),
                                               json::field("steps", &Guide::steps),
                                           },
                                           kRecord};
  return kFields;
}

const json::Fields<GuideDoc>& json_fields(std::type_identity<GuideDoc>) {
  static const json::Fields<GuideDoc> kFields{"GuideDoc",
                                              {
                                                  json::field("schemaVersion", &GuideDoc::schema_version),
                                                  json::field("exportedAt", &GuideDoc::exported_at),
                                                  json::field("guide", &GuideDoc::guide),
                                              },
                                              kRecord};
  return kFields;
}

const json::Fields<CreatedBy>& json_fields(std::type_identity<CreatedBy>) {
  static const json::Fields<CreatedBy> kFields{"CreatedBy",
                                               {
                                                   json::field("app", &CreatedBy::app),
                                                   json::field("version", &CreatedBy::version),
                                                   json::field("system", &CreatedBy::system),
                                               },
                                               kRecord};
  return kFields;
}

const json::Fields<FileEntry>& json_fields(std::type_identity<FileEntry>) {
  static const json::Fields<FileEntry> kFields{
      "FileEntry",
      {json::field("sha256", &FileEntry::sha256), json::field("bytes", &FileEntry::bytes)},
      kRecord};
  return kFields;
}

const json::Fields<Envelope>& json_fields(std::type_identity<Envelope>) {
  static const json::Fields<Envelope> kFields{"Envelope",
                                              {
                                                  json::field("format", &Envelope::format),
                                                  json::field("formatVersion", &Envelope::format_version),
                                                  json::field("createdAt", &Envelope::created_at),
                                                  json::field("createdBy", &Envelope::created_by),
                                                  json::field("guides", &Envelope::guides),
                                                  json::field("files", &Envelope::files, {.read = read_files}),
                                              },
                                              kRecord};
  return kFields;
}

// ---- Writing ---------------------------------------------------------------------------

void write_free(std::string& out, const nlohmann::json& value) {
  auto written = json::write(value, json::Style::compact);
  if (!written) written = json::write(writable(value), json::Style::compact);
  out += written ? *written : std::string("null");
}

void write(std::string& out, const GuideDoc& doc) { append_record(out, doc); }
void write(std::string& out, const Guide& guide) { append_record(out, guide); }
void write(std::string& out, const Step& step) { append_record(out, step); }
void write(std::string& out, const Link& link) { append_record(out, link); }
void write(std::string& out, const DecisionOption& option) { append_record(out, option); }
void write(std::string& out, const Media& media) { append_record(out, media); }
void write(std::string& out, const Annotation& annotation) { append_record(out, annotation); }
void write(std::string& out, const Envelope& envelope) { append_record(out, envelope); }
void write(std::string& out, const CreatedBy& created_by) { append_record(out, created_by); }
void write(std::string& out, const FileEntry& entry) { append_record(out, entry); }

// ---- Reading ---------------------------------------------------------------------------

std::expected<GuideDoc, ReadFailure> read_guide_doc(std::string_view bytes) {
  return read_document<GuideDoc>(bytes);
}

std::expected<Envelope, ReadFailure> read_envelope(std::string_view bytes) {
  return read_document<Envelope>(bytes);
}

std::expected<Guide, ReadFailure> read_guide(std::string_view bytes) { return read_document<Guide>(bytes); }

nlohmann::json annotation_to_json(const Annotation& annotation) { return json::to_value(annotation); }

std::expected<Annotation, ReadFailure> annotation_from_json(nlohmann::json value) {
  BASE_TAKE(annotation, read_annotation(value),
            [](json::Error e) { return ReadFailure{std::move(e.message)}; });
  return annotation;
}

}  // namespace pqz::doc
