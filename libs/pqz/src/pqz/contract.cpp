#include "pqz/contract.hpp"

#include <cstdio>
#include <cstdlib>

#include "pqz/contract_text.hpp"
#include "pqz/records.hpp"

namespace pqz::contract {
namespace {

using namespace records;

// The contract is read leniently about names it does not know ("$comment" at any level) and
// strictly about everything it declares.
RecordShape shape(std::string_view name, std::vector<std::string_view> fields) {
  return RecordShape{
      .name = name, .fields = std::move(fields), .unknown = Unknown::skip, .array_form = false};
}

const json::Reader<std::string> text = json::as_string;
const json::Reader<std::uint32_t> u32 = json::as_u32;
const json::Reader<std::uint64_t> u64 = json::as_u64;
const json::Reader<std::vector<std::string>> strings = json::list_of(text);

Result<Fixed> read_fixed(const Value& v) {
  static const RecordShape s = shape("Fixed", {"name"});
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(name, r.required("name", text));
  return Fixed{std::move(name)};
}

Result<IdKind> read_id_kind(const Value& v) {
  BASE_TAKE(s, json::as_string(v));
  if (s == "guideId") return IdKind::guideId;
  if (s == "sha256") return IdKind::sha256;
  return std::unexpected(json::Error{"unknown variant `" + s + "`, expected `guideId` or `sha256`"});
}

Result<Shaped> read_shaped(const Value& v) {
  static const RecordShape s = shape("Shaped", {"prefix", "id", "suffix"});
  static const json::Reader<IdKind> id_kind = read_id_kind;
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(prefix, r.required("prefix", text));
  BASE_TAKE(id, r.required("id", id_kind));
  BASE_TAKE(suffix, r.required("suffix", text));
  return Shaped{std::move(prefix), id, std::move(suffix)};
}

Result<Entries> read_entries(const Value& v) {
  static const RecordShape s = shape("Entries", {"mimetype", "envelope", "guide", "media", "cover"});
  static const json::Reader<Fixed> fixed = read_fixed;
  static const json::Reader<Shaped> shaped = read_shaped;
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(mimetype, r.required("mimetype", fixed));
  BASE_TAKE(envelope, r.required("envelope", fixed));
  BASE_TAKE(guide, r.required("guide", shaped));
  BASE_TAKE(media, r.required("media", shaped));
  BASE_TAKE(cover, r.required("cover", shaped));
  return Entries{std::move(mimetype), std::move(envelope), std::move(guide), std::move(media),
                 std::move(cover)};
}

Result<IdShape> read_id_shape(const Value& v) {
  static const RecordShape s = shape("IdShape", {"lowercaseHexDigits"});
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(digits, r.required("lowercaseHexDigits", u64));
  return IdShape{digits};
}

Result<Ids> read_ids(const Value& v) {
  static const RecordShape s = shape("Ids", {"guideId", "sha256"});
  static const json::Reader<IdShape> id_shape = read_id_shape;
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(guide_id, r.required("guideId", id_shape));
  BASE_TAKE(sha256, r.required("sha256", id_shape));
  return Ids{guide_id, sha256};
}

Result<Caps> read_caps(const Value& v) {
  static const RecordShape s =
      shape("Caps", {"entries", "totalBytes", "compressionRatio", "envelopeBytes", "guideJsonBytes", "guides",
                     "stepsPerGuide", "guideTitleChars", "guideDescriptionChars", "stepTitleChars",
                     "stepDescriptionChars", "guideMetadataBytes", "stepMetadataBytes", "annotationsPerMedia",
                     "annotationLabelChars", "createdByChars", "frameSide", "framePixels"});
  BASE_TAKE(r, Record::open(v, s));
  Caps c{};
  // Each cap in declaration order, so the first missing one is the one named.
  for (auto [field, slot] : std::initializer_list<std::pair<std::string_view, std::uint64_t Caps::*>>{
           {"entries", &Caps::entries},
           {"totalBytes", &Caps::total_bytes},
           {"compressionRatio", &Caps::compression_ratio},
           {"envelopeBytes", &Caps::envelope_bytes},
           {"guideJsonBytes", &Caps::guide_json_bytes},
           {"guides", &Caps::guides},
           {"stepsPerGuide", &Caps::steps_per_guide},
           {"guideTitleChars", &Caps::guide_title_chars},
           {"guideDescriptionChars", &Caps::guide_description_chars},
           {"stepTitleChars", &Caps::step_title_chars},
           {"stepDescriptionChars", &Caps::step_description_chars},
           {"guideMetadataBytes", &Caps::guide_metadata_bytes},
           {"stepMetadataBytes", &Caps::step_metadata_bytes},
           {"annotationsPerMedia", &Caps::annotations_per_media},
           {"annotationLabelChars", &Caps::annotation_label_chars},
           {"createdByChars", &Caps::created_by_chars},
       }) {
    BASE_TAKE(n, r.required(field, u64));
    c.*slot = n;
  }
  BASE_TAKE(frame_side, r.required("frameSide", u32));
  BASE_TAKE(frame_pixels, r.required("framePixels", u64));
  c.frame_side = frame_side;
  c.frame_pixels = frame_pixels;
  return c;
}

Result<Contract> read_contract(const Value& v) {
  static const RecordShape s =
      shape("Contract", {"format", "formatVersion", "mimetype", "schemaVersion", "entries", "ids",
                         "mediaTypes", "guideKinds", "stepTypes", "visibilities", "annotationTypes",
                         "rectangleVariants", "linkPrefixes", "caps"});
  static const json::Reader<Entries> entries = read_entries;
  static const json::Reader<Ids> ids = read_ids;
  static const json::Reader<Caps> caps = read_caps;
  BASE_TAKE(r, Record::open(v, s));
  Contract c{};
  BASE_TAKE(format, r.required("format", text));
  BASE_TAKE(format_version, r.required("formatVersion", u32));
  BASE_TAKE(mimetype, r.required("mimetype", text));
  BASE_TAKE(schema_version, r.required("schemaVersion", u32));
  BASE_TAKE(entries_, r.required("entries", entries));
  BASE_TAKE(ids_, r.required("ids", ids));
  c.format = std::move(format);
  c.format_version = format_version;
  c.mimetype = std::move(mimetype);
  c.schema_version = schema_version;
  c.entries = std::move(entries_);
  c.ids = ids_;
  for (auto [field, slot] :
       std::initializer_list<std::pair<std::string_view, std::vector<std::string> Contract::*>>{
           {"mediaTypes", &Contract::media_types},
           {"guideKinds", &Contract::guide_kinds},
           {"stepTypes", &Contract::step_types},
           {"visibilities", &Contract::visibilities},
           {"annotationTypes", &Contract::annotation_types},
           {"rectangleVariants", &Contract::rectangle_variants},
           {"linkPrefixes", &Contract::link_prefixes},
       }) {
    BASE_TAKE(list, r.required(field, strings));
    c.*slot = std::move(list);
  }
  BASE_TAKE(caps_, r.required("caps", caps));
  c.caps = caps_;
  return c;
}

}  // namespace

std::expected<Contract, ParseError> parse_contract(std::string_view text) {
  return json::read_text_as<ParseError, Contract>(text, read_contract);
}

Contract parse_or_abort(std::string_view text) {
  auto c = parse_contract(text);
  if (!c) {
    std::fprintf(stderr, "wire-contracts' pqz.json reads: %s\n", c.error().message.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return std::move(*c);
}

const Contract& contract() {
  // A function-local static: built once, other first users wait for it.
  static const Contract one = [] {
    const base::embed::File* file = embedded::find("pqz.json");
    return parse_or_abort(file ? file->bytes : std::string_view{});
  }();
  return one;
}

}  // namespace pqz::contract
