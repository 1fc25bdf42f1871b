#pragma once
// What a build names outside the program: the update manifest and its signing key, where
// feedback goes, and the roots its HTTPS clients trust.
#include <string>

namespace travoline_orlumo::addresses {

struct Addresses {
  std::string update_manifest;  // an https address; empty: the build does not update itself
  std::string update_key;       // the base64 of the releases' minisign public key file
  std::string feedback;         // an https address; empty: feedback cannot be sent
  std::string trust;            // a PEM file of the only roots to trust; empty: the system's
};

// The build's own, from the program's source of them (a test build has its own).
Addresses built();

}  // namespace travoline_orlumo::addresses
