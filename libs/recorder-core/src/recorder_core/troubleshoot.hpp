#pragma once
// Clearing this application's Screen Recording and Accessibility grants, so that the user can
// grant them again from a clean state.
#include <expected>
#include <string_view>

#include "base/names.hpp"
#include "shell/app.hpp"

namespace recorder_core::troubleshoot {

enum class ResetRefused { recordingUnderWay, failed };
constexpr auto names_of(ResetRefused) {
  return base::names<ResetRefused>(
      {{ResetRefused::recordingUnderWay, "recordingUnderWay"}, {ResetRefused::failed, "failed"}});
}
inline std::string_view code(ResetRefused refused) { return base::code_of(refused); }

// Both grants of the running application; refused while recording or counting in. Each
// grant that resets sets its permission-trip flags.
std::expected<void, ResetRefused> reset_permissions(const shell::App& app);
// One grant (Accessibility when true, else Screen Recording); sets no flags.
bool reset_grant(std::string_view bundle_id, bool accessibility);

}  // namespace recorder_core::troubleshoot
