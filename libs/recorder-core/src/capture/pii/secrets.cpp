#include "capture/pii/detectors.hpp"

namespace recorder_core::capture::pii {

// Keys, tokens and password values come first so that they win every overlap. The six
// detectors are not here yet: this offers nothing.
Searched find_secrets(Run&) { return {}; }

}  // namespace recorder_core::capture::pii
