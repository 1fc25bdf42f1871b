#pragma once
// The rules on values of the documents, read from the contract when they run. A check stops
// at its first failing rule, so one broken input always gives the same code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/names.hpp"

#include "pqz/doc.hpp"

namespace pqz::check {

// Why a step fails, with the codes the archive reports.
enum class StepFault : std::uint8_t {
  position = 0,  // differs from the step's index
  step_type = 1,
  title = 2,
  body = 3,         // no rich-text document
  description = 4,  // the body's text is too long
  link = 5,
  estimated_minutes = 6,
  metadata = 7,
  decision_label = 8,   // label empty or too long, or position 0
  decision_target = 9,  // target past the last step
  media_type = 10,
  media_file = 11,
  frame_size = 12,
  annotation_count = 13,
  annotation = 14,
  missing_frame = 15,   // the frame is no entry of the archive (archive reader)
  frame_mismatch = 16,  // the WebP header disagrees with the media (archive writer, reader)
};
constexpr auto names_of(StepFault) {
  using F = StepFault;
  return base::names<F>({{F::position, "position"},
                         {F::step_type, "stepType"},
                         {F::title, "title"},
                         {F::body, "body"},
                         {F::description, "description"},
                         {F::link, "link"},
                         {F::estimated_minutes, "estimatedMinutes"},
                         {F::metadata, "metadata"},
                         {F::decision_label, "decisionLabel"},
                         {F::decision_target, "decisionTarget"},
                         {F::media_type, "mediaType"},
                         {F::media_file, "mediaFile"},
                         {F::frame_size, "frameSize"},
                         {F::annotation_count, "annotationCount"},
                         {F::annotation, "annotation"},
                         {F::missing_frame, "missingFrame"},
                         {F::frame_mismatch, "frameMismatch"}});
}
inline std::string_view code(StepFault fault) { return base::code_of(fault); }

// Why a guide document fails; a failing step carries its own fault and index.
struct GuideFault {
  enum class Code : std::uint8_t {
    unreadable = 0,  // not a guide document at all (archive reader)
    schema_version = 1,
    exported_at = 2,
    id = 3,
    title = 4,
    description = 5,
    outcome = 6,
    kind = 7,
    visibility = 8,
    estimated_minutes = 9,
    metadata = 10,
    step_count = 11,
    step = 12,
    newer_schema = 255,  // (archive reader)
  };

  Code code;
  StepFault step_fault = StepFault::position;  // for Code::step
  std::size_t step_index = 0;                  // for Code::step

  static GuideFault of(Code code) { return GuideFault{code}; }
  static GuideFault of_step(std::size_t index, StepFault fault) {
    return GuideFault{Code::step, fault, index};
  }
  bool operator==(const GuideFault&) const = default;
};
constexpr auto names_of(GuideFault::Code) {
  using C = GuideFault::Code;
  return base::names<C>({{C::unreadable, "unreadable"},
                         {C::schema_version, "schemaVersion"},
                         {C::exported_at, "exportedAt"},
                         {C::id, "id"},
                         {C::title, "title"},
                         {C::description, "description"},
                         {C::outcome, "outcome"},
                         {C::kind, "kind"},
                         {C::visibility, "visibility"},
                         {C::estimated_minutes, "estimatedMinutes"},
                         {C::metadata, "metadata"},
                         {C::step_count, "stepCount"},
                         {C::step, "step"},
                         {C::newer_schema, "newerSchema"}});
}
inline std::string_view code(GuideFault::Code code) { return base::code_of(code); }

std::optional<GuideFault> guide(const doc::GuideDoc& doc);
std::optional<StepFault> step(std::size_t index, const doc::Step& step, std::size_t step_count);
std::optional<StepFault> media(const doc::Media& media);  // faults 10 to 14 only

// Each of "app", "version" and "system": 1 to "createdByChars" characters, no control or
// bidirectional-formatting characters.
bool created_by(const doc::CreatedBy& created_by);

// Code points of the "text" of every text node, following "content" only.
std::size_t text_chars(const nlohmann::json& value);

// Whether the object's compact text (as the documents write it) fits in `limit` bytes; an
// absent object always does.
bool metadata_within(const std::optional<nlohmann::json>& metadata, std::uint64_t limit);

}  // namespace pqz::check
