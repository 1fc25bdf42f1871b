#include "recorder_core/capture/typing.hpp"

#include "base/log.hpp"

namespace recorder_core::capture::typing {

void uninstall_at_exit() { base::log::debug("capture::typing::uninstall_at_exit"); }

}  // namespace recorder_core::capture::typing
