#include "pqz/contract.hpp"

#include <cstdlib>

#include "base/expected.hpp"
#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "pqz/contract_text.hpp"

namespace pqz::contract {
namespace {

namespace json = base::json;

// The contract is read leniently about names it does not know ("$comment" at any level) and
// strictly about everything it declares.
constexpr json::Form kLenient{.unknown = json::Unknown::skip, .array_form = false};

json::Result<IdKind> read_id_kind(const json::Value& v) {
  BASE_TAKE(s, json::as_string(v));
  if (auto kind = base::named<IdKind>(s)) return *kind;
  return std::unexpected(json::Error{"unknown variant `" + s + "`, expected `guideId` or `sha256`"});
}

json::Field<Shaped> id_kind() {
  json::FieldOptions<IdKind> options;
  options.read = read_id_kind;
  return json::field("id", &Shaped::id, options);
}

}  // namespace

const json::Fields<Fixed>& json_fields(std::type_identity<Fixed>) {
  static const json::Fields<Fixed> kFields{"Fixed", {json::field("name", &Fixed::name)}, kLenient};
  return kFields;
}

const json::Fields<Shaped>& json_fields(std::type_identity<Shaped>) {
  static const json::Fields<Shaped> kFields{
      "Shaped",
      {json::field("prefix", &Shaped::prefix), id_kind(), json::field("suffix", &Shaped::suffix)},
      kLenient};
  return kFields;
}

const json::Fields<Entries>& json_fields(std::type_identity<Entries>) {
  static const json::Fields<Entries> kFields{"Entries",
                                             {
                                                 json::field("mimetype", &Entries::mimetype),
                                                 json::field("envelope", &Entries::envelope),
                                                 json::field("guide", &Entries::guide),
                                                 json::field("media", &Entries::media),
                                                 json::field("cover", &Entries::cover),
                                             },
                                             kLenient};
  return kFields;
}

const json::Fields<IdShape>& json_fields(std::type_identity<IdShape>) {
  static const json::Fields<IdShape> kFields{
      "IdShape", {json::field("lowercaseHexDigits", &IdShape::lowercase_hex_digits)}, kLenient};
  return kFields;
}

const json::Fields<Ids>& json_fields(std::type_identity<Ids>) {
  static const json::Fields<Ids> kFields{
      "Ids", {json::field("guideId", &Ids::guide_id), json::field("sha256", &Ids::sha256)}, kLenient};
  return kFields;
}

const json::Fields<Caps>& json_fields(std::type_identity<Caps>) {
  static const json::Fields<Caps> kFields{
      "Caps",
      {
          json::field("entries", &Caps::entries),
          json::field("totalBytes", &Caps::total_bytes),
          json::field("compressionRatio", &Caps::compression_ratio),
          json::field("envelopeBytes", &Caps::envelope_bytes),
          json::field("guideJsonBytes", &Caps::guide_json_bytes),
          json::field("guides", &Caps::guides),
          json::field("stepsPerGuide", &Caps::steps_per_guide),
          json::field("guideTitleChars", &Caps::guide_title_chars),
          json::field("guideDescriptionChars", &Caps::guide_description_chars),
          json::field("stepTitleChars", &Caps::step_title_chars),
          json::field("stepDescriptionChars", &Caps::step_description_chars),
          json::field("guideMetadataBytes", &Caps::guide_metadata_bytes),
          json::field("stepMetadataBytes", &Caps::step_metadata_bytes),
          json::field("annotationsPerMedia", &Caps::annotations_per_media),
          json::field("annotationLabelChars", &Caps::annotation_label_chars),
          json::field("createdByChars", &Caps::created_by_chars),
          json::field("frameSide", &Caps::frame_side),
          json::field("framePixels", &Caps::frame_pixels),
      },
      kLenient};
  return kFields;
}

const json::Fields<Contract>& json_fields(std::type_identity<Contract>) {
  static const json::Fields<Contract> kFields{
      "Contract",
      {
          json::field("format", &Contract::format),
          json::field("formatVersion", &Contract::format_version),
          json::field("mimetype", &Contract::mimetype),
          json::field("schemaVersion", &Contract::schema_version),
          json::field("entries", &Contract::entries),
          json::field("ids", &Contract::ids),
          json::field("mediaTypes", &Contract::media_types),
          json::field("guideKinds", &Contract::guide_kinds),
          json::field("stepTypes", &Contract::step_types),
          json::field("visibilities", &Contract::visibilities),
          json::field("annotationTypes", &Contract::annotation_types),
          json::field("rectangleVariants", &Contract::rectangle_variants),
          json::field("linkPrefixes", &Contract::link_prefixes),
          json::field("caps", &Contract::caps),
      },
      kLenient};
  return kFields;
}

std::expected<Contract, ParseError> parse_contract(std::string_view text) {
  BASE_TAKE(c, json::decode<Contract>(text), [](json::Error e) { return ParseError{std::move(e.message)}; });
  return c;
}

Contract parse_or_abort(std::string_view text) {
  auto c = parse_contract(text);
  if (!c) {
    base::log::error("wire-contracts' pqz.json reads: {}", c.error().message);
    std::abort();
  }
  return std::move(*c);
}

const Contract& contract() {
  // A function-local static: built once, other first users wait for it.
  static const Contract kContract = [] {
    const base::embed::File* file = embedded::find("pqz.json");
    return parse_or_abort(file ? file->bytes : std::string_view{});
  }();
  return kContract;
}

}  // namespace pqz::contract
