#include "recorder_core/system_settings.hpp"

#include <algorithm>

#include "base/url.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/readiness/answer.hpp"
#include "recorder_core/system_settings/platform/fake.hpp"
#include "shell/backend.hpp"

namespace recorder_core::system_settings {

namespace {

bool among(std::int64_t pid, const std::vector<std::int64_t>& pids) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

}  // namespace

std::optional<WindowKind> owner_of(std::int64_t pid, std::optional<std::string_view> name,
                                   std::optional<std::int64_t> settings_pid,
                                   const std::vector<std::int64_t>& privacy_pids,
                                   const std::vector<std::int64_t>& prompt_pids,
                                   const std::vector<std::int64_t>& agent_pids) {
  if (settings_pid && pid == *settings_pid) return WindowKind::systemSettings;
  if (among(pid, privacy_pids)) return WindowKind::privacyExtension;
  if (among(pid, prompt_pids) || name == "universalAccessAuthWarn") return WindowKind::accessPrompt;
  if (among(pid, agent_pids) || name == "LocalAuthenticationRemoteService" || name == "SecurityAgent" ||
      name == "coreautha")
    return WindowKind::authAgent;
  return std::nullopt;
}

bool larger_than(const SeenWindow& w, double width, double height) {
  return w.bounds.width > width && w.bounds.height > height;
}

bool could_be_main(const SeenWindow& w) {
  return w.kind == WindowKind::systemSettings && w.layer == 0 && larger_than(w, 320, 240);
}

std::optional<std::size_t> main_window(const std::vector<SeenWindow>& windows) {
  auto area = [](const SeenWindow& w) { return w.bounds.width * w.bounds.height; };
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (could_be_main(windows[i]) && (!best || area(windows[i]) >= area(windows[*best]))) best = i;
  return best;
}

bool sheet_in_front(const std::vector<SeenWindow>& windows, std::optional<std::size_t> main, std::size_t i) {
  const SeenWindow& w = windows[i];
  return main && i < *main && w.kind == WindowKind::systemSettings && w.layer == 0 && larger_than(w, 40, 40);
}

Flags flags_of(const Sight& sight) {
  Flags f;
  f.settings_active = sight.active;
  const auto main = main_window(sight.windows);
  for (std::size_t i = 0; i < sight.windows.size(); ++i) {
    const SeenWindow& w = sight.windows[i];
    if (w.kind == WindowKind::accessPrompt) f.prompt = true;
    if (w.kind == WindowKind::accessPrompt || w.kind == WindowKind::authAgent ||
        (w.kind == WindowKind::privacyExtension && larger_than(w, 40, 40)) || sheet_in_front(sight.windows, main, i))
      f.something_in_front = true;
  }
  return f;
}

bool open(const shell::App& app, std::string_view url) {
  if (!app.is_main_thread()) return false;
  if (!base::url::parse(url)) return false;
  return platform::system_seam().get()->open_url(url);
}

bool bring_prompt_forward(const shell::App& app, std::uint32_t window) {
  if (!app.is_main_thread()) return false;
  auto pid = platform::prompt_process(window);
  if (!pid) return false;
  return platform::system_seam().get()->activate(*pid);
}

void register_commands(commands::Bodies& b) {
  b.add("open_privacy_pane",
        commands::reads(commands::arg<session::readiness::Grant>("grant"), commands::arg<shell::Channel>("phases")),
        [](commands::Call& c, session::readiness::Grant grant, const shell::Channel& phases) -> commands::Result {
          capture::permissions::press(c.app, shell::Window(c.app.backend().weak_from_this(), c.window), grant, phases);
          return base::json::Value(nullptr);
        });
}

void set_sight_for_tests(const Sight& sight) {
  auto fake = std::dynamic_pointer_cast<platform::FakeSystem>(platform::system_seam().get());
  if (!fake) {
    fake = std::make_shared<platform::FakeSystem>();
    platform::system_seam().install(fake);
  }
  fake->show(sight);
}

void reset_for_tests(const Sight& sight) {
  auto fake = std::make_shared<platform::FakeSystem>();
  fake->show(sight);
  platform::system_seam().install(fake);
}

}  // namespace recorder_core::system_settings
