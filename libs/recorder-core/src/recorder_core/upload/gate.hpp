#pragma once
// The frame gate: no frame leaves a recording unless it is the redacted picture its step
// claims to show.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "recorder_core/session/draft.hpp"

namespace recorder_core::upload::gate {

enum class Refusal {
  notRedacted,  // no redaction result, or the step does not show its record
  unreadable,   // the step passed, but its frame file could not be read
};
constexpr auto names_of(Refusal) {
  return base::names<Refusal>({{Refusal::notRedacted, "notRedacted"}, {Refusal::unreadable, "unreadable"}});
}
inline std::string_view code(Refusal refusal) { return base::code_of(refusal); }

// Whether one step passes: its frame has a box list (empty counts) and it shows its record.
bool passes(const session::draft::DraftStep& step);

// The bytes of a frame file that passed the gate, unchanged.
struct Shot {
  std::string bytes;

  // The step's frame file, when the step passes. Only a frame file's name in an absolute path
  // without ".." is read: the path comes from a manifest on disk. A link there, or a file past
  // the store's frame bound (`kFrameMaxBytes`), is unreadable.
  static std::expected<Shot, Refusal> read(const session::draft::DraftStep& step);
};

// The positions (from 0, ascending) of the steps that fail; none when every step passes.
std::optional<std::vector<std::size_t>> refuse_unredacted(std::span<const session::draft::DraftStep> steps);

}  // namespace recorder_core::upload::gate
