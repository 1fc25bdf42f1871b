#include "recorder_core/session/recording/recovery.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "base/files.hpp"
#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/unblurred.hpp"
#include "recorder_core/schemes.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/reopen.hpp"
#include "recorder_core/session/recording/coverings.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::recording {

namespace {

state::SessionStep step_of(state::Reopened r) {
  state::SessionStep s;
  s.seq = r.seq;
  s.element = std::move(r.element);
  s.frame.url = std::move(r.frame_url);
  s.frame.pixel_width = r.pixel_width;
  s.frame.pixel_height = r.pixel_height;
  s.frame.scale = r.scale;
  s.frame.inset_x = r.inset_x;
  s.frame.inset_y = r.inset_y;
  s.frame.boxes = std::move(r.boxes);
  s.frame.area = r.display;
  s.geometry = r.geometry;
  s.captured_at_ms = r.captured_at_ms;
  s.accessibility_granted = r.accessibility_granted;
  s.wording = std::move(r.wording);
  s.frame_file = std::move(r.frame_file);
  s.press = r.press;
  s.click_x = r.click_x;
  s.click_y = r.click_y;
  s.marker_x = r.marker_x;
  s.marker_y = r.marker_y;
  return s;
}

std::optional<EndReason> ended_because(const std::optional<manifest::End>& end) {
  if (!end) return EndReason::interrupted;
  if (end->how == manifest::End::How::stopped) return end->because;
  return std::nullopt;
}

// The manifest's value as it lies on disk, so that a rewrite keeps what this version does not
// know of it.
std::optional<base::json::Value> value_on_disk(const std::filesystem::path& folder) {
  auto bytes = base::files::read_whole(folder / store::kManifestName,
                                       base::files::WholeRead{.at_most = store::kManifestMaxBytes});
  if (!bytes) return std::nullopt;
  auto loaded = manifest::parse(*bytes);
  if (!loaded) return std::nullopt;
  return std::move(loaded->json);
}

bool landed_whole(const Recording& r) {
  if (!r.upload.guideId || !r.draft) return false;
  return std::all_of(r.draft->steps.begin(), r.draft->steps.end(), [&](const draft::DraftStep& step) {
    return std::any_of(r.upload.steps.begin(), r.upload.steps.end(),
                       [&](const manifest::Landed& l) { return l.seq == step.seq && l.stepId; });
  });
}

// The background settling of the last recovery. Never destroyed: the thread may still be
// joinable when the process exits.
struct Settling {
  std::mutex mutex;
  std::thread thread;
};
Settling& settling() {
  static Settling* made = new Settling;
  return *made;
}

void settle_in_background(std::filesystem::path folder) {
  Settling& s = settling();
  std::lock_guard lock(s.mutex);
  if (s.thread.joinable()) s.thread.join();
  try {
    s.thread = std::thread([folder = std::move(folder)] {
      try {
        (void)settle_coverings(folder, true);
      } catch (const std::exception& e) {
        base::log::error("the reopened recording's coverings were not settled: {}", e.what());
      }
    });
  } catch (const std::system_error& e) {
    base::log::warning("the coverings of the reopened recording wait: {}", e.what());
  }
}

}  // namespace

void set_counters(const ReopenedRecording& o) {
  DROPPED_CLICKS.store(o.dropped_clicks, std::memory_order_release);
  const DropCounts& d = o.dropped_by;
  const std::uint64_t counts[] = {d.behind,   d.noScreenshot, d.notRedacted, d.redactionBehind,
                                  d.notSaved, d.afterStop,    d.notAllowed,  d.asAdministrator};
  for (std::size_t i = 0; i < DROPPED_BY.size(); ++i) DROPPED_BY[i].store(counts[i], std::memory_order_release);
  IGNORED_CLICKS.store(o.ignored_clicks, std::memory_order_release);
  RECORDED_BYTES.store(o.recorded_bytes, std::memory_order_release);
}

Reviewed reviewed(const std::filesystem::path& folder, const manifest::Manifest& m,
                  const std::function<bool(const std::string&)>& has_frame) {
  std::vector<std::uint64_t> removed = m.removed;
  Reviewed out;
  std::vector<state::SessionStep> steps;
  std::vector<manifest::Edits> edits;
  for (const manifest::Step& step : m.steps) {
    if (!has_frame(step.frame.file)) {
      removed.push_back(step.seq);
      continue;
    }
    auto [reopened, edit] = manifest::reopen(step, m.recording.displays, folder,
                                             std::string(schemes::kFrame) + "://localhost/" + store::random_id());
    out.frames.push_back(step.frame.file);
    steps.push_back(step_of(std::move(reopened)));
    edits.push_back(std::move(edit));
  }
  out.session = state::Session::reopened(std::move(steps), m.recording.startedAt);
  out.draft = draft::Draft::of_stopped(folder, out.session.steps, removed);
  for (std::size_t i = 0; i < edits.size(); ++i) {
    draft::DraftStep& d = out.draft.steps[i];
    d.notes = std::move(edits[i].notes);
    d.after = std::move(edits[i].after);
    d.annotations = std::move(edits[i].annotations);
    d.nameOverride = std::move(edits[i].rename);
    d.descriptionOverride = std::move(edits[i].bubble);
  }
  return out;
}

ReopenedRecording reopen_readable(store::SessionStore store, const manifest::Manifest& m) {
  ReopenedRecording out;
  Recording& r = out.recording;
  const std::filesystem::path folder = store.folder();
  Reviewed back = reviewed(folder, m, [&](const std::string& frame) { return store.has_frame(frame); });
  store.tidy(back.frames);
  out.recorded_bytes = store.frame_bytes();

  r.session = std::move(back.session);
  r.draft = std::move(back.draft);
  const manifest::About& about = m.recording;
  r.app_version = about.appVersion;
  r.ended_at = about.endedAt;
  r.ended_because = ended_because(about.end);
  r.title = about.title;
  r.zoom_enabled = about.zoomEnabled;
  r.data_masking = about.dataMasking;
  r.kinds_left = capture::unblurred::read_or_none(base::json::to_value(about.unblurred));
  r.system = about.system;
  r.linked = about.linked;
  r.upload = m.upload;
  r.old_manifest = value_on_disk(folder);
  r.store.emplace(std::move(store));
  out.dropped_clicks = about.accounting.dropped;
  out.dropped_by = about.accounting.droppedBy;
  out.ignored_clicks = about.accounting.ignored;
  return out;
}

void reopen_at_launch(shell::App& app) {
  // A replacing filing killed midway left its guide hidden: back before anything lists it.
  store::put_back_set_aside_in_libraries(app.data_dir());
  auto root = store::sessions_root(app.data_dir());
  if (!root) return;
  if (auto swept = store::sweep_stale(*root, std::nullopt); !swept)
    base::log::warning("stale recordings could not be swept: {}", swept.error().message());

  // Readable ones newest first, equal times in listing order; then the unreadable ones.
  std::vector<std::pair<store::Path, store::FolderState>> readable;
  std::vector<std::pair<store::Path, store::FolderState>> unreadable;
  for (auto& found : store::recordings_under(*root)) {
    if (std::holds_alternative<store::Readable>(found.second))
      readable.push_back(std::move(found));
    else if (std::holds_alternative<store::Unreadable>(found.second))
      unreadable.push_back(std::move(found));
  }
  std::stable_sort(readable.begin(), readable.end(), [](const auto& a, const auto& b) {
    return std::get<store::Readable>(a.second).manifest.recording.startedAt >
           std::get<store::Readable>(b.second).manifest.recording.startedAt;
  });
  readable.insert(readable.end(), std::make_move_iterator(unreadable.begin()),
                  std::make_move_iterator(unreadable.end()));

  std::optional<ReopenedRecording> chosen;
  for (auto& [folder, held] : readable) {
    auto reopened = store::SessionStore::reopen(*root, folder);
    if (!reopened) {
      base::log::warning("a recording could not be reopened: {}", reopened.error().message());
      continue;
    }
    if (!*reopened) continue;
    if (const auto* ok = std::get_if<store::Readable>(&held)) {
      chosen = reopen_readable(std::move(**reopened), ok->manifest);
    } else {
      chosen.emplace();
      Recording& r = chosen->recording;
      r.session.phase = Phase::stopped;
      r.damaged = std::get<store::Unreadable>(held).reason;
      chosen->recorded_bytes = (*reopened)->frame_bytes();
      r.store.emplace(std::move(**reopened));
    }
    break;
  }
  if (!chosen) return;

  std::optional<std::filesystem::path> folder;
  {
    auto r = RECORDING.lock();
    if (r->session.phase != Phase::idle) return;
    *r = std::move(chosen->recording);
    if (landed_whole(*r)) {
      (void)throw_away(*r);
      return;
    }
    set_counters(*chosen);
    mirror(r->session);
    auto written = persist(*r);
    if (!written) base::log::warning("the reopened recording could not be saved: {}", written.error().message());
    r->unsaved = !written;
    if (r->store) folder = r->store->folder();
  }
  if (folder) settle_in_background(std::move(*folder));
  tell_state(app);
}

void wait_for_recovery_for_tests() {
  Settling& s = settling();
  std::lock_guard lock(s.mutex);
  if (s.thread.joinable()) s.thread.join();
}

}  // namespace recorder_core::session::recording
