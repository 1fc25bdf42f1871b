#include <limits>

#include "recorder_core/system_settings/platform/system.hpp"

namespace recorder_core::system_settings::platform {

base::Seam<System>& system_seam() {
  static base::Seam<System> seam([] { return std::shared_ptr<System>(host_system()); });
  return seam;
}

Running running(std::string_view bundle) { return system_seam().get()->running(bundle); }

namespace {

template <class T>
bool fits(std::int64_t v) {
  return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

}  // namespace

Looked look() {
  auto system = system_seam().get();
  const Running settings = system->running(kSettingsApp);
  const Running prompts = system->running(kAccessPrompt);
  const Running privacy = system->running(kPrivacyExtension);
  std::vector<std::int64_t> agents;
  for (std::string_view agent : kAgents)
    for (std::int64_t pid : system->running(agent).pids) agents.push_back(pid);

  Looked looked;
  Sight& sight = looked.sight;
  sight.running = !settings.pids.empty();
  sight.active = sight.running && settings.first_active;
  std::optional<std::int64_t> settings_pid;
  if (sight.running) {
    settings_pid = settings.pids.front();
    if (fits<std::int32_t>(*settings_pid)) sight.pid = static_cast<std::int32_t>(*settings_pid);
  }
  for (const Described& d : system->windows()) {
    if (!d.owner) continue;
    auto kind = owner_of(*d.owner, d.owner_name, settings_pid, privacy.pids, prompts.pids, agents);
    if (!kind || !d.layer || !d.number || !d.bounds) continue;
    const std::uint32_t number = fits<std::uint32_t>(*d.number) ? static_cast<std::uint32_t>(*d.number) : 0;
    sight.windows.push_back({*d.layer, *d.bounds, number, *kind});
    looked.owners.push_back(*d.owner);
  }
  return looked;
}

std::optional<std::int32_t> prompt_process(std::uint32_t window) {
  const Looked looked = look();
  for (std::size_t i = 0; i < looked.sight.windows.size(); ++i) {
    const SeenWindow& w = looked.sight.windows[i];
    if (w.kind == WindowKind::accessPrompt && w.number == window && fits<std::int32_t>(looked.owners[i]))
      return static_cast<std::int32_t>(looked.owners[i]);
  }
  return std::nullopt;
}

}  // namespace recorder_core::system_settings::platform
