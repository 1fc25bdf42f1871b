#include "recorder_core/capture/assist/platform.hpp"

#include "recorder_core/capture/element/probes.hpp"

namespace recorder_core::capture::assist::platform {

namespace desk = element::platform;

bool AxSwitches::is_chromium(std::int32_t pid) {
  auto path = desk::desk()->bundle_path(pid);
  return path && built_on_chromium(BUILT_ON, *path);
}

bool AxSwitches::set(std::int32_t pid, std::string_view name, bool value) {
  auto d = desk::desk();
  auto app = d->application(pid);
  return app && d->set_bool(*app, name, value);
}

On AxSwitches::is_on(std::int32_t pid, std::string_view name) {
  auto d = desk::desk();
  auto app = d->application(pid);
  if (!app) return On::undetermined;
  auto value = d->copy_one(*app, name);
  const bool* b = value ? std::get_if<bool>(&*value) : nullptr;
  if (b == nullptr) return On::undetermined;
  return *b ? On::on : On::off;
}

bool AxSwitches::focus_is_typing(std::int32_t pid) { return platform::focus_is_typing(pid); }
std::int32_t AxSwitches::own_pid() { return desk::desk()->own_pid(); }
base::clock::Clock& AxSwitches::clock() { return desk::desk()->clock(); }

std::optional<Ax> focused_element(const Ax& element) {
  auto value = desk::desk()->copy_one(element, "AXFocusedUIElement");
  if (!value) return std::nullopt;
  if (const Ax* ax = std::get_if<Ax>(&*value)) return *ax;
  return std::nullopt;
}

std::optional<std::int32_t> focused_app() {
  auto d = desk::desk();
  auto everywhere = d->system_wide();
  if (!everywhere) return std::nullopt;
  auto value = d->copy_one(*everywhere, "AXFocusedApplication");
  const Ax* app = value ? std::get_if<Ax>(&*value) : nullptr;
  if (app == nullptr) return std::nullopt;
  return d->pid_of(*app);
}

bool focus_is_typing(std::int32_t pid) {
  auto app = desk::desk()->application(pid);
  if (!app) return false;
  auto focused = focused_element(*app);
  return focused && element::is_typing_target(*focused);
}

}  // namespace recorder_core::capture::assist::platform
