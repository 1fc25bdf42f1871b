#include "recorder_core/troubleshoot.hpp"

#include "base/unicode.hpp"
#include "recorder_core/grant_trip.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/troubleshoot/platform/resetter.hpp"

namespace recorder_core::troubleshoot {

namespace {

constexpr std::string_view SERVICES[] = {"ScreenCapture", "Accessibility"};

bool blank(std::string_view id) { return base::unicode::trim(id).empty(); }

bool ran_clean(std::string_view service, std::string_view id) {
  auto ran = platform::resetter()->reset(service, id);
  return ran && *ran == 0;
}

}  // namespace

std::expected<void, ResetRefused> reset_permissions(const shell::App& app) {
  if (session::recording::COUNTING_IN.load() ||
      session::recording::PHASE.load() == session::recording::Phase::recording)
    return std::unexpected(ResetRefused::recordingUnderWay);
  const std::string& id = app.context().identifier;
  if (blank(id)) return std::unexpected(ResetRefused::failed);
  bool all = true;
  // A failed first reset does not keep the second from running.
  for (std::size_t grant = 0; grant < std::size(SERVICES); ++grant) {
    if (ran_clean(SERVICES[grant], id)) {
      grant_trip::RESET_HERE[grant] = true;
      grant_trip::CLEARED[grant] = true;
    } else {
      all = false;
    }
  }
  if (!all) return std::unexpected(ResetRefused::failed);
  return {};
}

bool reset_grant(std::string_view bundle_id, bool accessibility) {
  if (blank(bundle_id)) return false;
  return ran_clean(SERVICES[accessibility ? 1 : 0], bundle_id);
}

}  // namespace recorder_core::troubleshoot
