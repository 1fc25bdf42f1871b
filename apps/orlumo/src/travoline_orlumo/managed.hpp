#pragma once
// The managed preferences: a server that an organisation's policy names for this computer.
// Values that do not parse count as absent.
#include <memory>
#include <optional>

#include "base/seam.hpp"
#include "library_client/address.hpp"
#include "library_client/fingerprint.hpp"
#include "library_client/invitation.hpp"

namespace travoline_orlumo::managed {

struct Managed {
  std::optional<library_client::address::Address> address;
  std::optional<library_client::fingerprint::Fingerprint> fingerprint;  // the certificate expected
  std::optional<library_client::invitation::Invitation> code;           // the enrolment code
};

// Where the preferences come from. The program's source names nothing until the policy file
// is read; tests put theirs in place.
class Source {
 public:
  virtual ~Source() = default;
  virtual Managed read() = 0;
};
base::Seam<Source>& source_seam();

// The preferences as the source gives them.
Managed managed();

}  // namespace travoline_orlumo::managed
