// The addresses this build names, as its configuration set them; each empty unless given
// (ORLUMO_UPDATE_ENDPOINT, ORLUMO_UPDATE_PUBKEY, ORLUMO_FEEDBACK_ADDRESS).
#include "travoline_orlumo/addresses.hpp"

namespace travoline_orlumo::addresses {

Addresses built() { return {ORLUMO_UPDATE_ENDPOINT, ORLUMO_UPDATE_PUBKEY, ORLUMO_FEEDBACK_ADDRESS, ""}; }

}  // namespace travoline_orlumo::addresses
