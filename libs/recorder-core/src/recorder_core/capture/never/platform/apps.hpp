#pragma once
// Installed app bundles as the never-recorded list reads them, and the system's app picker,
// behind one interface: each backend is one file beside this one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/capture/never.hpp"

namespace recorder_core::capture::never::platform {

class Apps {
 public:
  virtual ~Apps() = default;
  // Where the app of that bundle identifier is installed, or runs from.
  virtual std::optional<std::string> installed_at(std::string_view bundle) = 0;
  // The bundle's Info.plist (or its wrapped app's).
  virtual std::optional<Info> info_at(std::string_view bundle_path) = 0;
  // The name the file manager shows for the path.
  virtual std::optional<std::string> shown_as(std::string_view path) = 0;
  // Opens the picker as a sheet on the window; `done` gets the picked paths (empty when
  // cancelled), main thread. False when no picker could open (`done` is then never called).
  virtual bool open_panel(std::string_view window, std::function<void(std::vector<std::string>)> done) = 0;
  // Cancels the open picker: its `done` runs with nothing picked.
  virtual void cancel_panel() = 0;
};

// The backend in use: this host's unless a test put another in its place. Hold what
// `apps()` answers for one use only.
base::Seam<Apps>& apps_seam();
std::shared_ptr<Apps> apps();

// This host's backend.
std::unique_ptr<Apps> host_apps();

}  // namespace recorder_core::capture::never::platform
