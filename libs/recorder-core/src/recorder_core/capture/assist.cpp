#include "recorder_core/capture/assist.hpp"

#include "base/log.hpp"

namespace recorder_core::capture::assist {

void touch_focused() { base::log::debug("capture::assist::touch_focused"); }

void restore_all() { base::log::debug("capture::assist::restore_all"); }

void restore_at_exit() { base::log::debug("capture::assist::restore_at_exit"); }

}  // namespace recorder_core::capture::assist
