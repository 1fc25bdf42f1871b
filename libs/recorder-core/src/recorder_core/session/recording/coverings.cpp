#include "recorder_core/session/recording/coverings.hpp"

#include <algorithm>
#include <mutex>
#include <string>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/redact/redacted.hpp"
#include "recorder_core/session/recording/attempt.hpp"
#include "recorder_core/session/recording/edit.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/store/recording.hpp"

namespace recorder_core::session::recording {

namespace {

using draft::DraftError;

// The admission tested again once the pixel work is done: nothing settled this time.
std::optional<DraftError> still_admitted(const Recording& r) {
  if (r.upload.guideId || r.burning) return DraftError::uploaded;
  if (r.attempt || !r.draft || !r.store) return DraftError::nothingToEdit;
  return std::nullopt;
}

bool shows_a_covering(const draft::DraftStep& step) {
  std::optional<std::uint32_t> n = store::coverings_of(step.frame_file);
  return n && *n != 0;
}

}  // namespace

std::expected<BoxAnswer, DraftError> covered(std::string_view url, const BoxEdit& edit) {
  std::lock_guard covering(COVERING);
  std::optional<draft::Covering> plan;
  {
    auto r = RECORDING.lock();
    auto admitted = admit(*r);
    if (!admitted) return std::unexpected(admitted.error());
    auto made = admitted->get().covering(url, edit);
    if (!made) return std::unexpected(made.error());
    plan = std::move(*made);
  }
  auto filled = plan->fill();
  if (!filled) return std::unexpected(filled.error());

  auto r = RECORDING.lock();
  if (auto refused = still_admitted(*r)) return std::unexpected(*refused);
  auto old = r->draft->cover(*plan, std::move(*filled), *r->store);
  if (!old) return std::unexpected(old.error());
  auto written = persist(*r);
  const bool failed = !written;
  if (failed) base::log::warning("the covered step could not be saved: {}", written.error().message());
  const bool flipped = failed != r->unsaved;
  r->unsaved = failed;
  // The file the step showed before goes only once a saved manifest no longer names it.
  if (written && *written && *old) {
    if (auto removed = store::remove_covering(r->store->folder(), **old); !removed)
      base::log::debug("an old covering stays: {}", removed.error().message());
  }
  RECORDED_BYTES.store(r->store->frame_bytes(), std::memory_order_release);
  BoxAnswer answer{steps_now(*r), std::nullopt};
  if (flipped) answer.snapshot = snapshot(*r);
  return answer;
}

commands::Result boxed(const shell::App& app, std::string_view url, const BoxEdit& edit) {
  auto done = base::tasks::runtime()->run_blocking([url = std::string(url), edit] { return covered(url, edit); });
  if (!done) {
    base::log::error("a box edit failed on the blocking pool: {}", done.error().message);
    return draft::to_json(steps_now(*RECORDING.lock()));
  }
  if (!*done) return std::unexpected(commands::refusal(done->error()));
  if ((*done)->snapshot) tell_state(app, *(*done)->snapshot);
  return draft::to_json((*done)->steps);
}

bool settle_coverings(const std::filesystem::path& folder, bool at_launch) {
  std::vector<std::filesystem::path> covered_paths;
  std::optional<store::Settler> settler;
  {
    auto r = RECORDING.lock();
    if (!r->store || !store::same_path(r->store->folder(), folder)) return false;
    if (at_launch && !r->upload.guideId) return false;
    if (r->unsaved || !r->draft) return false;
    for (const draft::DraftStep& step : r->draft->steps)
      if (shows_a_covering(step)) covered_paths.push_back(step.frame_file);
    settler.emplace(r->store->settler());
  }
  std::vector<std::filesystem::path> settled;
  for (const std::filesystem::path& path : covered_paths) {
    auto done = settler->settle_covering(path);
    if (!done) {
      base::log::warning("a covering could not be settled: {}", done.error().message());
      continue;
    }
    if (*done) settled.push_back(path);
  }
  if (settled.empty()) return covered_paths.empty();

  auto r = RECORDING.lock();
  if (!r->store || !store::same_path(r->store->folder(), folder) || !r->draft) return false;
  std::vector<std::filesystem::path> changed = r->draft->settle(settled);
  if (changed.empty()) return false;
  auto written = persist(*r);
  r->unsaved = !written;
  if (!written) base::log::warning("the settled recording could not be saved: {}", written.error().message());
  const bool saved = written && *written;
  if (saved)
    for (const std::filesystem::path& base : changed) (void)store::remove_coverings(folder, base);
  RECORDED_BYTES.store(r->store->frame_bytes(), std::memory_order_release);
  return saved && settled.size() == covered_paths.size();
}

std::expected<BurnedIn, LibraryError> burned_in() {
  std::filesystem::path folder;
  {
    std::lock_guard covering(COVERING);
    auto r = RECORDING.lock();
    settle_recapture(*r);
    const bool has_steps = r->draft && !r->draft->steps.empty();
    if (r->session.phase != Phase::stopped || r->damaged || !has_steps || r->burning || !r->store)
      return std::unexpected(LibraryError::nothingToSave);
    folder = r->store->folder();
    if (r->attempt && r->attempt->armed) {
      r->attempt.reset();
      ATTEMPT_ARMED.store(false, std::memory_order_release);
    }
    r->burning = true;
  }
  // Whatever happens while settling, edits are let in again afterwards.
  struct Burning {
    bool on = true;
    ~Burning() {
      if (on) RECORDING.lock()->burning = false;
    }
  } burning;
  const bool ok = settle_coverings(folder, false);

  auto r = RECORDING.lock();
  r->burning = false;
  burning.on = false;
  if (!r->store || !store::same_path(r->store->folder(), folder)) return std::unexpected(LibraryError::notSaved);
  if (!ok && r->draft &&
      std::any_of(r->draft->steps.begin(), r->draft->steps.end(), shows_a_covering))
    return std::unexpected(LibraryError::notSaved);
  auto written = persist(*r);
  r->unsaved = !written;
  if (!written || !*written) return std::unexpected(LibraryError::notSaved);
  return BurnedIn{std::move(folder), std::move(r)};
}

void register_covering_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  using capture::geometry::PctRect;
  b.add("cover_step", reads(arg<std::string>("url"), arg<PctRect>("area")),
        [](Call& c, const std::string& url, const PctRect& area) {
          return boxed(c.app, url, BoxEdit{BoxEdit::Cover{area}});
        });
  b.add("uncover_step", reads(arg<std::string>("url"), arg<std::uint64_t>("at")),
        [](Call& c, const std::string& url, std::uint64_t at) {
          return boxed(c.app, url, BoxEdit{BoxEdit::Uncover{at}});
        });
  b.add("reshape_box", reads(arg<std::string>("url"), arg<std::uint64_t>("at"), arg<PctRect>("area")),
        [](Call& c, const std::string& url, std::uint64_t at, const PctRect& area) {
          return boxed(c.app, url, BoxEdit{BoxEdit::Reshape{at, area}});
        });
}

}  // namespace recorder_core::session::recording
