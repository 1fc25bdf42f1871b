#pragma once
// The process identity: name, identifier, release and version, installed once at start-up.
#include <string>

#include "shell/app.hpp"

namespace recorder_core::identity {

struct Identity {
  std::string name;        // "Travoline Orlumo"; fills {product}
  std::string identifier;  // reverse-domain bundle identifier
  std::string release;     // "travoline-orlumo@1.5.1"
  std::string version;     // "1.5.1"
};

inline constexpr std::string_view kPackageName = "travoline-orlumo";

// Stores the identity made from the context unless one is stored already.
void install(const shell::Context& context);
// The stored identity; the fallback is stored and answered when none was installed yet.
const Identity& identity();

void reset_for_tests();

}  // namespace recorder_core::identity
