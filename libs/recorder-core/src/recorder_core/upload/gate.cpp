#include "recorder_core/upload/gate.hpp"

#include "base/expected.hpp"
#include "base/files.hpp"
#include "recorder_core/session/store.hpp"

namespace recorder_core::upload::gate {
namespace {

// A path the gate may open: absolute, no ".." on the way, and a frame file's name.
bool frame_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) return false;
  for (const auto& part : path)
    if (part == "..") return false;
  return session::store::base_of(path).has_value();
}

}  // namespace

bool passes(const session::draft::DraftStep& step) {
  return step.frame.boxes.has_value() && step.shows_its_record();
}

std::expected<Shot, Refusal> Shot::read(const session::draft::DraftStep& step) {
  if (!passes(step)) return std::unexpected(Refusal::notRedacted);
  if (!frame_path(step.frame_file)) return std::unexpected(Refusal::unreadable);
  // Never through a link, which could point anywhere, and never past the bound frames are
  // encoded under: a larger file is no frame of this program.
  const base::files::WholeRead how{.follow = base::files::Follow::no,
                                   .at_most = session::store::kFrameMaxBytes};
  BASE_TAKE(bytes, base::files::read_whole(step.frame_file, how),
            [](const auto&) { return Refusal::unreadable; });
  return Shot{std::move(bytes)};
}

std::optional<std::vector<std::size_t>> refuse_unredacted(std::span<const session::draft::DraftStep> steps) {
  std::vector<std::size_t> failing;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (!passes(steps[i])) failing.push_back(i);
  if (failing.empty()) return std::nullopt;
  return failing;
}

}  // namespace recorder_core::upload::gate
