#include "recorder_core/capture/target/platform.hpp"

#include <cerrno>
#include <filesystem>

#include "base/ascii.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/platform/fake.hpp"

namespace recorder_core::capture::target::platform {

base::Seam<Workspace>& workspace_seam() {
  static base::Seam<Workspace> seam([] { return std::make_shared<FakeWorkspace>(); });
  return seam;
}

std::shared_ptr<Workspace> workspace() { return workspace_seam().get(); }

bool alive(std::int32_t pid) {
  if (pid <= 0) return false;
  const int error = workspace()->signal_zero(pid);
  return error == 0 || error == EPERM;
}

std::optional<Running> running(std::int32_t pid) { return workspace()->running(pid); }

std::optional<std::int32_t> with_bundle(std::string_view bundle) { return workspace()->with_bundle(bundle); }

std::optional<std::int32_t> regular_in_front() {
  auto front = workspace()->frontmost();
  if (!front) return std::nullopt;
  auto app = running(*front);
  if (!app || !app->regular) return std::nullopt;
  return front;
}

bool draws_for_another(std::int32_t pid) {
  auto app = running(pid);
  if (!app) return false;
  if (is_a_view_service(app->bundle)) return true;
  auto path = workspace()->bundle_path(pid);
  if (!path) return false;
  // An app extension draws for its host app. A bundle's path may end in "/".
  std::string_view trimmed = *path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  auto extension = std::filesystem::path(trimmed).extension().string();
  return base::ascii::equals_ignoring_case(extension, ".appex");
}

std::int32_t menu_bar_app_of_press(std::int32_t pid, double x, double y) {
  auto name = element::platform::running_name(pid);
  const bool agent = name && element::is_menu_bar_name(*name);
  auto hit_pid = [](double hx, double hy) -> std::optional<std::int32_t> {
    auto hit = element::platform::hit_at(hx, hy);
    if (!hit) return std::nullopt;
    return element::platform::pid_of(*hit);
  };
  return menu_bar_app_if(pid, agent, x, y, regular_in_front, hit_pid, windows::own_pid());
}

std::optional<std::string> version_of(std::int32_t pid) { return workspace()->version(pid); }

}  // namespace recorder_core::capture::target::platform
