#pragma once
// The running applications as the recording target asks about them: the app of a process,
// the first process of a bundle, the frontmost app, the services that draw for another app,
// and whether a process is alive. Every query may run on any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/seam.hpp"

namespace recorder_core::capture::target {

// One running application.
struct Running {
  std::string name;  // its localized name; empty when the system gives none
  std::optional<std::string> bundle;
  std::int32_t pid = 0;
  bool regular = false;  // shows in the Dock: not a menu-bar agent nor a background app
  bool operator==(const Running&) const = default;
};

}  // namespace recorder_core::capture::target

namespace recorder_core::capture::target::platform {

// What an installed app's place ends with on this system, without the dot.
#if defined(__APPLE__)
inline constexpr std::string_view kBundleExtension = "app";
#else
inline constexpr std::string_view kBundleExtension = "desktop";
#endif

class Workspace {
 public:
  virtual ~Workspace() = default;
  // The application of the process; none when there is none or it has terminated.
  virtual std::optional<Running> running(std::int32_t pid) = 0;
  // The first live process of the bundle.
  virtual std::optional<std::int32_t> with_bundle(std::string_view bundle) = 0;
  // The frontmost application, whatever its policy; none when there is none or it has ended.
  virtual std::optional<std::int32_t> frontmost() = 0;
  // The path of the application's bundle; none without an application or a bundle.
  virtual std::optional<std::string> bundle_path(std::int32_t pid) = 0;
  // The short version string in the application's bundle.
  virtual std::optional<std::string> version(std::int32_t pid) = 0;
  // kill(pid, 0): 0, or the errno it failed with.
  virtual int signal_zero(std::int32_t pid) = 0;
};

// The process's workspace: the in-memory one (no processes) unless a test put in another.
base::Seam<Workspace>& workspace_seam();
std::shared_ptr<Workspace> workspace();

// Alive: pid > 0 and kill(pid, 0) succeeds or fails with EPERM (it runs as another user).
bool alive(std::int32_t pid);
std::optional<Running> running(std::int32_t pid);
std::optional<std::int32_t> with_bundle(std::string_view bundle);
// The frontmost application when its policy is the regular one.
std::optional<std::int32_t> regular_in_front();
// A system view service or an app extension, drawing for another app.
bool draws_for_another(std::int32_t pid);
// The app whose menu a press in the menu bar opened; the pid itself otherwise.
std::int32_t menu_bar_app_of_press(std::int32_t pid, double x, double y);
std::optional<std::string> version_of(std::int32_t pid);

}  // namespace recorder_core::capture::target::platform
