// A library guide opened as the draft to edit, the claim that ties the draft to that guide, the
// claim taken up again at start-up, and an unchanged copy let go when its review window closes.
#include <mutex>
#include <utility>
#include <variant>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/session/recording/library.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/recovery.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/window.hpp"

namespace recorder_core::session::recording {

namespace {

// The review window comes forward at its top.
void bring_review_up(const shell::App& app) {
  app.emit("session://review", base::json::to_value(window::ReviewRequest{std::nullopt}));
  window::show(app);
}

// The session's draft as a copy of a library guide, when it is one.
struct CopyOnHand {
  std::string id;
  bool changed = false;
  bool by_name = false;  // its folder bears the id of a guide there, without a claim
};

std::optional<CopyOnHand> copy_on_hand(const Recording& r, const store::Path& root) {
  if (r.copy) return CopyOnHand{*r.copy, COPY_CHANGED.load(std::memory_order_acquire), false};
  if (!r.store) return std::nullopt;
  auto name = store::last_component(r.store->folder());
  if (!name) return std::nullopt;
  std::string text = base::unicode::lossy(*name);
  if (!own_guide_folder(root, text)) return std::nullopt;
  return CopyOnHand{std::move(text), true, true};
}

// What the session's recording is to an open of the guide asked for.
enum class OnHand { idle, asked_for, changed_copy, recording, thrown_away };

}  // namespace

std::expected<void, LibraryError> open_from_library(const shell::App& app, const store::Path& root,
                                                    std::string_view id) {
  // The id names a folder: nothing that is not one goes further, and the session stays as it is.
  if (!store::is_id(id)) return std::unexpected(LibraryError::noSuchGuide);
  auto sessions = store::sessions_root(app.data_dir());
  if (!sessions) return std::unexpected(LibraryError::notSaved);
  std::unique_lock turn(TURN);

  OnHand held = OnHand::idle;
  SessionSnapshot taken;
  {
    auto r = RECORDING.lock();
    if (r->session.phase != Phase::idle) {
      auto copy = copy_on_hand(*r, root);
      if (!copy) {
        held = OnHand::recording;
      } else if (copy->id == id) {
        held = OnHand::asked_for;
        if (copy->by_name) {
          r->copy = std::string(id);
          COPY_CHANGED.store(true, std::memory_order_release);
        }
      } else if (copy->changed) {
        held = OnHand::changed_copy;
      } else {
        held = OnHand::thrown_away;
        (void)throw_away(*r);
      }
      taken = snapshot(*r);
    }
  }
  switch (held) {
    case OnHand::recording:
      return std::unexpected(LibraryError::recordingOnHand);
    case OnHand::asked_for:
      turn.unlock();
      tell_state(app, taken);
      bring_review_up(app);
      return {};
    case OnHand::changed_copy:
      turn.unlock();
      bring_review_up(app);
      return std::unexpected(LibraryError::changesOnHand);
    case OnHand::idle:
    case OnHand::thrown_away:
      break;
  }

  // The copy is made and opened without RECORDING, so readers of the session never wait on it.
  auto copied = [&]() -> std::expected<ReopenedRecording, LibraryError> {
    if (!readable_guide(root, id)) return std::unexpected(LibraryError::noSuchGuide);
    auto folder = store::copy_out_of_library(root, id, *sessions);
    if (!folder) {
      base::log::warning("guide {} was not copied out for editing: {}", id, folder.error().message());
      return std::unexpected(LibraryError::notSaved);
    }
    store::FolderState state = store::held_in(*folder);
    const auto* readable = std::get_if<store::Readable>(&state);
    if (!readable) {
      store::throw_away_copy(*sessions, *folder);
      return std::unexpected(LibraryError::noSuchGuide);
    }
    auto opened = store::SessionStore::reopen(*sessions, *folder);
    if (!opened || !*opened) {
      base::log::warning("the copy of guide {} could not be opened", id);
      store::throw_away_copy(*sessions, *folder);
      return std::unexpected(LibraryError::notSaved);
    }
    return reopen_readable(std::move(**opened), readable->manifest);
  }();
  if (!copied) {
    turn.unlock();
    // The copy thrown away is gone for the pages too.
    if (held == OnHand::thrown_away) tell_state(app, taken);
    return std::unexpected(copied.error());
  }

  {
    auto r = RECORDING.lock();
    *r = std::move(copied->recording);
    set_counters(*copied);
    mirror(r->session);
    auto written = persist(*r);
    if (!written) base::log::warning("the opened guide could not be saved: {}", written.error().message());
    r->unsaved = !written;
    r->copy = std::string(id);
    COPY_CHANGED.store(false, std::memory_order_release);
    taken = snapshot(*r);
  }
  turn.unlock();
  tell_state(app, taken);
  bring_review_up(app);
  return {};
}

bool reclaim_copy(const shell::App& app, std::string_view id) {
  SessionSnapshot taken;
  {
    std::lock_guard turn(TURN);
    auto r = RECORDING.lock();
    if (r->session.phase == Phase::idle || r->copy || !r->store) return false;
    auto name = store::last_component(r->store->folder());
    if (!name || *name != id) return false;
    r->copy = std::string(id);
    // A copy left by an earlier run may hold changes: it is never thrown away unasked.
    COPY_CHANGED.store(true, std::memory_order_release);
    taken = snapshot(*r);
  }
  tell_state(app, taken);
  return true;
}

std::optional<std::string> unclaimed_folder_name() {
  auto r = RECORDING.lock();
  if (r->session.phase == Phase::idle || r->copy || !r->store) return std::nullopt;
  auto name = store::last_component(r->store->folder());
  if (!name) return std::nullopt;
  return base::unicode::lossy(*name);
}

void let_go_of_unchanged_copy(const shell::App& app) {
  std::lock_guard turn(TURN);
  SessionSnapshot taken;
  {
    auto r = RECORDING.lock();
    if (!r->copy || COPY_CHANGED.load(std::memory_order_acquire) || r->session.phase == Phase::idle) return;
    (void)throw_away(*r);
    taken = snapshot(*r);
  }
  tell_state(app, taken);
}

}  // namespace recorder_core::session::recording
