#pragma once
// The facts of the system the program runs on, behind one interface so that the logic runs
// on any host; the in-memory backend serves the tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/upload/environment.hpp"

namespace recorder_core::upload::environment::platform {

struct OsVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
  bool operator==(const OsVersion&) const = default;
};

// A version as the numbers give it: major.minor, and .patch only when it is above 0.
std::string version_text(const OsVersion& v);

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;
  // The system's name among the environment contract's "systems" ("macos", "linux").
  virtual std::string os_name() = 0;
  // The system's version as a recording writes it, or none when it tells none.
  virtual std::optional<std::string> os_version() = 0;
  // The interface style the user chose ("Dark"), or none.
  virtual std::optional<std::string> interface_style() = 0;
  // The preferred languages as the system writes them, in preference order.
  virtual std::vector<std::string> preferred_languages() = 0;
};

// The backend in use: this host's unless a test put another in its place. Hold what `facts()`
// answers for one use only.
base::Seam<SystemFacts>& facts_seam();
std::shared_ptr<SystemFacts> facts();

// Readers over the installed backend; they never fail.
std::string os_name();
std::optional<std::string> os_version();
Theme theme();                          // dark only for the style "dark", ignoring ASCII case
std::optional<std::string> language();  // the first preferred language, as written
std::vector<std::string> languages();

// The backend of this host.
std::unique_ptr<SystemFacts> host_facts();

}  // namespace recorder_core::upload::environment::platform
