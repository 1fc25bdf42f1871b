#include "pqz/error.hpp"

namespace pqz::error {

std::string_view code(WriteCode code) {
  switch (code) {
    case WriteCode::bad_cover:
      return "badCover";
    case WriteCode::bad_frame:
      return "badFrame";
    case WriteCode::io:
      return "io";
    case WriteCode::zip:
      return "zip";
    case WriteCode::too_many_guides:
      return "tooManyGuides";
    case WriteCode::duplicate_guide_id:
      return "duplicateGuideId";
    case WriteCode::bad_created_by:
      return "badCreatedBy";
    case WriteCode::frames_do_not_match_steps:
      return "framesDoNotMatchSteps";
    case WriteCode::guide_refused:
      return "guideRefused";
    case WriteCode::too_many_entries:
      return "tooManyEntries";
    case WriteCode::too_large:
      return "tooLarge";
  }
  return "io";
}

std::string_view code(Refusal refusal) {
  switch (refusal) {
    case Refusal::io:
      return "io";
    case Refusal::not_zip:
      return "notZip";
    case Refusal::too_many_entries:
      return "tooManyEntries";
    case Refusal::entry_count:
      return "entryCount";
    case Refusal::bad_name:
      return "badName";
    case Refusal::too_large:
      return "tooLarge";
    case Refusal::entry_too_large:
      return "entryTooLarge";
    case Refusal::ratio:
      return "ratio";
    case Refusal::encrypted:
      return "encrypted";
    case Refusal::method:
      return "method";
    case Refusal::overlap:
      return "overlap";
    case Refusal::bad_data:
      return "badData";
    case Refusal::mimetype_first:
      return "mimetypeFirst";
    case Refusal::mimetype_compressed:
      return "mimetypeCompressed";
    case Refusal::mimetype_content:
      return "mimetypeContent";
    case Refusal::no_envelope:
      return "noEnvelope";
    case Refusal::bad_envelope:
      return "badEnvelope";
    case Refusal::bad_format:
      return "badFormat";
    case Refusal::newer:
      return "newer";
    case Refusal::unlisted:
      return "unlisted";
    case Refusal::missing_entry:
      return "missingEntry";
    case Refusal::wrong_size:
      return "wrongSize";
    case Refusal::wrong_digest:
      return "wrongDigest";
    case Refusal::bad_guide_list:
      return "badGuideList";
    case Refusal::unused:
      return "unused";
    case Refusal::bad_picture:
      return "badPicture";
  }
  return "io";
}

std::uint8_t ReadError::number() const {
  if (const auto* g = std::get_if<GuideRefusal>(&kind)) return static_cast<std::uint8_t>(g->fault.code);
  return static_cast<std::uint8_t>(std::get<Numbered>(kind).refusal);
}

std::string_view ReadError::code() const {
  if (const auto* g = std::get_if<GuideRefusal>(&kind)) return check::code(g->fault.code);
  return error::code(std::get<Numbered>(kind).refusal);
}

}  // namespace pqz::error
