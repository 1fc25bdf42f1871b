#pragma once
// The managed preferences: a server that an organisation's policy names for this computer. On
// Linux the policy is a JSON object of strings in a file only root can have written; a value
// that is no string, or that does not parse, counts as absent.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/seam.hpp"
#include "library_client/address.hpp"
#include "library_client/fingerprint.hpp"
#include "library_client/invitation.hpp"

namespace travoline_orlumo::managed {

struct Managed {
  std::optional<library_client::address::Address> address;
  std::optional<library_client::fingerprint::Fingerprint> fingerprint;  // the certificate expected
  std::optional<library_client::invitation::Invitation> code;           // the enrolment code
  bool operator==(const Managed&) const = default;
};

// Where the policy lies: "/etc/<identifier>/managed.json"; tests point elsewhere.
base::Seam<std::filesystem::path>& policy_seam();

// The forced value of a key, trimmed; none when the key is absent, not a string or blank, and
// for every key when the file or its folder belongs to anyone but root or anyone else may write
// to it, or the file is no JSON object.
std::optional<std::string> system_value(std::string_view key);

// The three keys read and parsed, now.
Managed read_managed();

// The policy as the process read it, once, on first use.
const Managed& READ();

// Where the preferences come from: the policy read once, unless a test puts its own in place.
class Source {
 public:
  virtual ~Source() = default;
  virtual Managed read() = 0;
};
base::Seam<Source>& source_seam();

Managed managed();

}  // namespace travoline_orlumo::managed
