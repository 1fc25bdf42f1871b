#pragma once
// Test-only: finished captures, and a recording made of them and stopped through the session's
// own calls, so that its draft is the one a review holds.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorder_core/capture/step/captured.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/steps.hpp"
#include "recorder_core/session/recording/stop.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/store/recording.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::testing {

// A finished capture: a click (or typing) at (x, y) on a control with the given bounds,
// redacted (an empty box list), its frame named by `id`.
inline capture::step::CapturedStep captured(std::string title, double x = 100, double y = 50,
                                            capture::title::Action action = capture::title::Action::click,
                                            std::string id = "0123456789abcdef0123456789abcdef") {
  capture::step::CapturedStep c;
  c.wording.action = action;
  c.wording.title = std::move(title);
  c.frame.url = "qxframe://localhost/" + id;
  c.frame.pixel_width = 800;
  c.frame.pixel_height = 600;
  c.frame.scale = 2;
  c.frame.boxes = std::vector<capture::redact::Mark>{};
  c.click = {x, y};
  c.marker_x = x * 2;
  c.marker_y = y * 2;
  c.captured_at_ms = 1000;
  c.accessibility_granted = true;
  return c;
}

// A recording under way in a new folder of the app's sessions root, one step recorded per
// title (each with a 2×2 frame); its folder, none when the folder could not be made.
inline std::optional<std::filesystem::path> started_recording(const shell::App& app,
                                                              const std::vector<std::string>& titles,
                                                              std::uint64_t started_at = 1700000000000) {
  namespace recording = session::recording;
  auto root = store::sessions_root(app.data_dir());
  if (!root) return std::nullopt;
  auto made = store::SessionStore::create(*root);
  if (!made) return std::nullopt;
  const std::filesystem::path folder = made->folder();
  {
    auto r = recording::RECORDING.lock();
    r->store.emplace(std::move(*made));
    r->session = state::Session::reopened({}, started_at);
    r->session.phase = recording::Phase::recording;
    recording::mirror(r->session);
  }
  std::uint8_t shade = 0x40;
  for (const std::string& title : titles) recording::record(app, captured(title), webp_2x2(shade++));
  return folder;
}

// The same recording, then stopped as the user stops it.
inline std::optional<std::filesystem::path> stopped_recording(const shell::App& app,
                                                              const std::vector<std::string>& titles,
                                                              std::uint64_t started_at = 1700000000000) {
  auto folder = started_recording(app, titles, started_at);
  if (folder) (void)session::recording::stop_in_turn(std::unique_lock(session::recording::TURN), app, std::nullopt);
  return folder;
}

}  // namespace recorder_core::session::testing
