#pragma once
// The guide interchange documents of a pqz archive: guide documents, the envelope, and a
// step's frame with its marks. Plain values: a copy shares nothing with its source.
//
// Writers append compact JSON, members in declaration order, absent optionals as null (but a
// rectangle's "variant", left out). Readers test shape only: names, presence, JSON types and
// integer ranges; rules on values belong to pqz::check.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_fields.hpp"

namespace pqz::doc {

// ---- Media and annotations -------------------------------------------------------------

enum class RectangleVariant { outline };
constexpr auto names_of(RectangleVariant) {
  return base::names<RectangleVariant>({{RectangleVariant::outline, "outline"}});
}

// Coordinates are percents of the frame, from its top-left corner.
struct Callout {
  std::string id;
  std::uint32_t number = 0;
  double x = 0;
  double y = 0;
  std::string label;
  bool operator==(const Callout&) const = default;
};

struct Rectangle {
  std::string id;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string label;
  std::optional<RectangleVariant> variant;
  bool operator==(const Rectangle&) const = default;
};

struct Arrow {
  std::string id;
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  std::string label;
  bool operator==(const Arrow&) const = default;
};

using Annotation = std::variant<Callout, Rectangle, Arrow>;

struct Media {
  std::string file;  // "media/<sha256>.webp"
  std::string mime_type;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Annotation> annotations;
  // Coordinates compare as doubles: NaN is never equal, 0 equals -0.
  bool operator==(const Media&) const = default;
};

// ---- Guide documents -------------------------------------------------------------------

struct Link {
  std::string label;
  std::string url;
  bool operator==(const Link&) const = default;
};

struct DecisionOption {
  std::string label;
  std::optional<std::uint32_t> target_step_position;
  std::uint32_t position = 0;
  bool operator==(const DecisionOption&) const = default;
};

struct Step {
  std::uint32_t position = 0;
  std::string step_type;
  std::string title;
  std::optional<nlohmann::json> body_richtext;  // any JSON value
  std::vector<Link> links;
  std::optional<std::uint32_t> estimated_minutes;
  std::optional<nlohmann::json> metadata;  // a JSON object
  std::vector<DecisionOption> decision_options;
  std::optional<Media> media;
};

struct Guide {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> outcome;
  std::string kind;
  std::string visibility;
  std::vector<std::string> tags;
  std::optional<std::uint32_t> estimated_minutes;
  std::optional<nlohmann::json> metadata;  // a JSON object
  std::vector<Step> steps;
};

struct GuideDoc {
  std::uint32_t schema_version = 0;
  std::string exported_at;
  Guide guide;
};

// ---- Envelope --------------------------------------------------------------------------

struct CreatedBy {
  std::string app;
  std::string version;
  std::string system;
};

struct FileEntry {
  std::string sha256;
  std::uint64_t bytes = 0;
};

struct Envelope {
  std::string format;
  std::uint32_t format_version = 0;
  std::string created_at;
  CreatedBy created_by;
  std::vector<std::string> guides;
  std::map<std::string, FileEntry> files;  // by entry name, in byte order
};

// ---- JSON form -------------------------------------------------------------------------

// One table per record (doc.cpp): its reader, its writer and the counts of its array form.
const base::json::Fields<Callout>& json_fields(std::type_identity<Callout>);
const base::json::Fields<Rectangle>& json_fields(std::type_identity<Rectangle>);
const base::json::Fields<Arrow>& json_fields(std::type_identity<Arrow>);
const base::json::Fields<Media>& json_fields(std::type_identity<Media>);
const base::json::Fields<Link>& json_fields(std::type_identity<Link>);
const base::json::Fields<DecisionOption>& json_fields(std::type_identity<DecisionOption>);
const base::json::Fields<Step>& json_fields(std::type_identity<Step>);
const base::json::Fields<Guide>& json_fields(std::type_identity<Guide>);
const base::json::Fields<GuideDoc>& json_fields(std::type_identity<GuideDoc>);
const base::json::Fields<CreatedBy>& json_fields(std::type_identity<CreatedBy>);
const base::json::Fields<FileEntry>& json_fields(std::type_identity<FileEntry>);
const base::json::Fields<Envelope>& json_fields(std::type_identity<Envelope>);

// ---- Writing (cannot fail) -------------------------------------------------------------

void write(std::string& out, const GuideDoc& doc);
void write(std::string& out, const Guide& guide);
void write(std::string& out, const Step& step);
void write(std::string& out, const Link& link);
void write(std::string& out, const DecisionOption& option);
void write(std::string& out, const Media& media);
void write(std::string& out, const Annotation& annotation);
void write(std::string& out, const Envelope& envelope);
void write(std::string& out, const CreatedBy& created_by);
void write(std::string& out, const FileEntry& entry);

// Free JSON ("metadata", "bodyRichtext") as the documents carry it: compact, keys in byte
// order at every depth. Its length is what the metadata caps count.
void write_free(std::string& out, const nlohmann::json& value);

// ---- Reading ---------------------------------------------------------------------------

// Why a text is not a document; the reader's own words, shown to nobody.
struct ReadFailure {
  std::string message;
};

// Each reads the bytes of a whole entry (or file): one JSON value, then only JSON white space.
std::expected<GuideDoc, ReadFailure> read_guide_doc(std::string_view bytes);
std::expected<Envelope, ReadFailure> read_envelope(std::string_view bytes);
std::expected<Guide, ReadFailure> read_guide(std::string_view bytes);

// An annotation through an in-memory JSON value, for conversions to and from other models.
nlohmann::json annotation_to_json(const Annotation& annotation);
std::expected<Annotation, ReadFailure> annotation_from_json(nlohmann::json value);

}  // namespace pqz::doc
