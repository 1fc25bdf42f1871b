#include "capture/pii/detectors.hpp"

namespace recorder_core::capture::pii {

// Streets and postcodes, offered at once; towns kept for after the phone numbers. The address
// search is not here yet: this offers nothing and finds no town.
Finding<Towns> find_streets_and_postcodes(Run&) { return Towns{}; }

}  // namespace recorder_core::capture::pii
