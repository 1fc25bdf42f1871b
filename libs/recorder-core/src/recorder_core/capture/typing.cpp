#include "recorder_core/capture/typing.hpp"

#include "base/log.hpp"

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

}  // namespace recorder_core::capture::typing
