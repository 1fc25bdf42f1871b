#include "recorder_core/session/readiness.hpp"

#include <cstdlib>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/screen_capture_kit.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/session/recording/persist.hpp"

namespace recorder_core::session::readiness {

namespace json = base::json;

json::Result<Grant> read_grant(const json::Value& v) {
  static const json::Reader<Grant> kRead = json::enum_of<Grant>(
      {{"screenRecording", Grant::screenRecording}, {"accessibility", Grant::accessibility}});
  return kRead(v);
}

const json::Fields<Ready>& json_fields(std::type_identity<Ready>) {
  static const json::Fields<Ready> kFields{"Ready", {json::tag<Ready>("status", "ready")}};
  return kFields;
}

const json::Fields<NeedsRestart>& json_fields(std::type_identity<NeedsRestart>) {
  static const json::Fields<NeedsRestart> kFields{"NeedsRestart",
                                                  {json::tag<NeedsRestart>("status", "needsRestart")}};
  return kFields;
}

const json::Fields<NeedsRegrant>& json_fields(std::type_identity<NeedsRegrant>) {
  static const json::Fields<NeedsRegrant> kFields{"NeedsRegrant",
                                                  {json::tag<NeedsRegrant>("status", "needsRegrant")}};
  return kFields;
}

const json::Fields<Blocked>& json_fields(std::type_identity<Blocked>) {
  static const json::Fields<Blocked> kFields{"Blocked",
                                             {
                                                 json::tag<Blocked>("status", "blocked"),
                                                 json::field("missing", &Blocked::missing),
                                             }};
  return kFields;
}

ReadinessLatch& latch_of(const shell::App& app) {
  auto latch = app.state<ReadinessLatch>();
  if (!latch) {
    base::log::error("readiness was asked for before start-up installed its latch");
    std::abort();
  }
  return *latch;
}

namespace {

CaptureReadiness readiness_of(ReadinessLatch& latch) {
  const auto grants = capture::permissions::permission_state();
  if (grants.screen_recording) {
    // A grant given while this process ran only works after a restart.
    if (latch.missing_seen.load()) return NeedsRestart{};
    // A grant the system still reports can stop working until it is given again; any other
    // failure of the probe, or no answer within its second, is no obstacle.
    auto probe = capture::screen_capture_kit::listing(*recording::clock_seam().get());
    if (!probe && probe.error().kind == capture::frame::CaptureError::Kind::Refused) return NeedsRegrant{};
    if (grants.accessibility) return Ready{};
    return Blocked{{Grant::accessibility}};
  }
  latch.missing_seen.store(true);
  if (latch.switch_on_seen.load()) return NeedsRestart{};
  Blocked blocked{{Grant::screenRecording}};
  if (!grants.accessibility) blocked.missing.push_back(Grant::accessibility);
  return blocked;
}

}  // namespace

CaptureReadiness current_readiness(ReadinessLatch& latch) {
  CaptureReadiness answer = readiness_of(latch);
  latch.regrant_seen.store(std::holds_alternative<NeedsRegrant>(answer));
  return answer;
}

std::optional<recording::StartOutcome> refused_for_readiness(const shell::App& app) {
  CaptureReadiness readiness = current_readiness(latch_of(app));
  if (!std::holds_alternative<Ready>(readiness)) return recording::NotReady{std::move(readiness)};
  if (auto target = capture::target::for_recording(); !target)
    return recording::Refused{capture::target::says(target.error())};
  return std::nullopt;
}

void register_commands(commands::Bodies& b) {
  b.add_type<Grant>("Grant", read_grant);
  b.add("capture_readiness", [](commands::Call& c) -> commands::Result {
    auto done =
        base::tasks::runtime()->run_blocking([app = c.app] { return current_readiness(latch_of(app)); });
    if (!done) return std::unexpected(commands::Refusal{json::Value(done.error().message)});
    return json::to_ordered(*done);
  });
}

}  // namespace recorder_core::session::readiness
