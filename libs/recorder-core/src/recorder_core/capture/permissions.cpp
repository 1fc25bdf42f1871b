#include "recorder_core/capture/permissions.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "recorder_core/capture/permissions/platform/fake.hpp"
#include "recorder_core/grant_trip.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/system_settings.hpp"
#include "recorder_core/system_settings/platform/system.hpp"
#include "recorder_core/troubleshoot.hpp"
#include "shell/backend.hpp"

namespace recorder_core::capture::permissions {

namespace {

using session::readiness::Grant;

struct Held {
  std::mutex mutex;
  bool listen_event = true;  // Linux keeps no such grant: input may be listened to
  int requests = 0;
};
Held& held() {
  static Held h;
  return h;
}

}  // namespace

bool under_way() {
  return session::recording::COUNTING_IN.load() ||
         session::recording::PHASE.load() == session::recording::Phase::recording;
}

namespace {

void send(const shell::Channel& phases, grant_trip::Phase phase) {
  (void)phases.send(shell::Json(std::string(grant_trip::code(phase))));
}

bool granted_now(platform::Grants& grants, Grant grant) {
  return grant == Grant::screenRecording ? grants.screen_recording() : grants.accessibility();
}

}  // namespace

std::string_view pane_of(Grant grant) {
  return grant == Grant::screenRecording ? SCREEN_RECORDING_PANE : ACCESSIBILITY_PANE;
}

PermissionState permission_state() {
  auto grants = platform::grants();
  return {.screen_recording = grants->screen_recording(), .accessibility = grants->accessibility()};
}

void set_permission_state(PermissionState state) {
  auto fake = std::make_shared<platform::FakeGrants>();
  fake->screen = state.screen_recording;
  fake->trusted = state.accessibility;
  platform::grants_seam().install(std::move(fake));
}

bool listen_event_granted() {
  std::lock_guard lock(held().mutex);
  return held().listen_event;
}

void request_listen_event() {
  std::lock_guard lock(held().mutex);
  ++held().requests;
}

void set_listen_event_granted(bool granted) {
  std::lock_guard lock(held().mutex);
  held().listen_event = granted;
  held().requests = 0;
}

int listen_event_requests() {
  std::lock_guard lock(held().mutex);
  return held().requests;
}

void ask(const shell::App& app, Grant grant, bool granted, std::uint32_t major_version, bool reset_done,
         const shell::Channel& phases, std::optional<std::uint64_t> card) {
  if (under_way()) return send(phases, grant_trip::Phase::ended);
  const bool reset_here = grant_trip::RESET_HERE[grant_trip::slot(grant)].load();
  bool prompted = false;
  bool reset = false;
  if (!granted) {
    auto grants = platform::grants();
    if (grant == Grant::screenRecording) {
      grants->request_screen_recording();
      prompted = true;
      reset = reset_here;
    } else if (reset_here || reset_done || major_version < 27) {
      grants->prompt_accessibility();
      prompted = true;
      reset = reset_here;
    }
  }
  grant_trip::start(app, grant, pane_of(grant), prompted, reset, phases, card);
}

void press(const shell::App& app, const shell::Window& window, Grant grant, const shell::Channel& phases) {
  if (under_way()) return send(phases, grant_trip::Phase::ended);
  if (grant == Grant::screenRecording) {
    if (auto latch = app.state<session::readiness::ReadinessLatch>())
      if (latch->regrant_seen.load()) latch->missing_seen.store(true);
  }
  auto grants = platform::grants();
  const bool granted = granted_now(*grants, grant);
  const std::uint32_t version = grants->os_major_version();
  grants.reset();
  const auto [started, generation] = pane_card::over_system_settings(app, window.label(), pane_card::watched_of(grant));
  const auto card = started ? std::optional<std::uint64_t>(generation) : std::nullopt;

  grant_trip::Prompt prompt;
  {
    std::lock_guard lock(grant_trip::PROMPT.mutex);
    prompt = grant_trip::PROMPT.prompt;
  }
  if (prompt.grant) {
    const auto sight = system_settings::platform::look().sight;
    const bool on_screen = std::ranges::any_of(sight.windows, [&](const system_settings::SeenWindow& w) {
      return w.kind == system_settings::WindowKind::accessPrompt && w.number == prompt.window;
    });
    if (*prompt.grant == grant && on_screen) {
      (void)system_settings::bring_prompt_forward(app, prompt.window);
      grant_trip::start(app, grant, pane_of(grant), true, false, phases, card);
      return;
    }
  }

  if (granted || grant_trip::CLEARED[grant_trip::slot(grant)].exchange(true))
    return ask(app, grant, granted, version, false, phases, card);

  // The first miss of this process: reset off the main thread, then ask with its result.
  std::string id = app.context().identifier;
  try {
    std::thread([app, grant, version, phases, card, id = std::move(id)] {
      const bool done = troubleshoot::reset_grant(id, grant == Grant::accessibility);
      (void)app.post([grant, version, phases, card, done](shell::App& main) {
        ask(main, grant, false, version, done, phases, card);
      });
    }).detach();
  } catch (const std::system_error& e) {
    base::log::warning("permission reset thread not started: {}", e.what());
  }
}

}  // namespace recorder_core::capture::permissions
