#include "recorder_core/capture/typing.hpp"

#include "base/log.hpp"
#include "recorder_core/capture/step/pipeline.hpp"

namespace recorder_core::capture::typing {

void install(const shell::App& app) {
  (void)app;
  base::log::debug("capture::typing::install");
}

void uninstall(bool discard) {
  base::log::debug("capture::typing::uninstall {}", discard ? "dropping" : "keeping");
}

void on_key() { base::log::debug("capture::typing::on_key"); }
void uninstall_at_exit() { base::log::debug("capture::typing::uninstall_at_exit"); }

bool on_click(const std::function<bool(std::optional<step::TypedBurst>)>& press) {
  std::lock_guard lock(BURSTS);
  return press(std::nullopt);
}

void on_click(const shell::App& app) {
  (void)app;
  base::log::debug("capture::typing::on_click ignored");
}

}  // namespace recorder_core::capture::typing
