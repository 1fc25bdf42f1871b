#pragma once
// The running apps on an X11 desktop: an app is known by its desktop-file id, found from the
// process's systemd scope, its Flatpak sandbox, or its windows' GTK application id or class.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::target::platform::x11 {

// The app id in a process's /proc/<pid>/cgroup text: the systemd scope or service a desktop
// launched it in ("app-<launcher>-<id>-<n>.scope", "app-<id>@<n>.service"); none outside one.
std::optional<std::string> app_id_of_cgroup(std::string_view cgroup);

class X11Workspace final : public Workspace {
 public:
  explicit X11Workspace(std::shared_ptr<windows::platform::x11::Connection> connection)
      : connection_(std::move(connection)) {}

  std::optional<Running> running(std::int32_t pid) override;
  // The lowest pid with a window among the app's.
  std::optional<std::int32_t> with_bundle(std::string_view bundle) override;
  std::optional<std::int32_t> frontmost() override;
  // The app's desktop entry.
  std::optional<std::string> bundle_path(std::int32_t pid) override;
  std::optional<std::string> version(std::int32_t pid) override;
  int signal_zero(std::int32_t pid) override;

  // Within a shared listing (`windows::platform::SharedListing`) each process's app is found
  // once, as its windows are listed once.
  std::optional<std::string> app_id(std::int32_t pid, const std::vector<windows::platform::x11::Window>& windows);
  std::vector<windows::platform::x11::Window> windows_of(std::int32_t pid) const;

 private:
  std::optional<Running> running_now(std::int32_t pid);
  std::optional<std::string> app_id_now(std::int32_t pid, const std::vector<windows::platform::x11::Window>& windows);

  std::shared_ptr<windows::platform::x11::Connection> connection_;
};

std::shared_ptr<X11Workspace> make_workspace(std::shared_ptr<windows::platform::x11::Connection> connection);
// The desktop-file id (without ".desktop") of the app the process runs.
std::optional<std::string> app_id_of(X11Workspace& workspace, std::int32_t pid);

}  // namespace recorder_core::capture::target::platform::x11
