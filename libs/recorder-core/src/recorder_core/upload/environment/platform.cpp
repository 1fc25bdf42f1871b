#include "recorder_core/upload/environment/platform.hpp"

#include <mutex>

#include "base/ascii.hpp"

namespace recorder_core::upload::environment::platform {
namespace {

struct Installed {
  std::mutex mutex;
  std::unique_ptr<SystemFacts> facts;
};

Installed& installed() {
  static Installed one;
  return one;
}

SystemFacts& current() {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  if (!i.facts) i.facts = host_facts();
  return *i.facts;
}

}  // namespace

SystemFacts& facts() { return current(); }

void install(std::unique_ptr<SystemFacts> facts) {
  Installed& i = installed();
  std::lock_guard lock(i.mutex);
  i.facts = std::move(facts);
}

void reset_for_tests() { install(nullptr); }

OsVersion os_version() { return facts().os_version(); }

Theme theme() {
  auto style = facts().interface_style();
  return style && base::ascii::equals_ignoring_case(*style, "dark") ? Theme::dark : Theme::light;
}

std::optional<std::string> language() {
  auto all = facts().preferred_languages();
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<std::string> languages() { return facts().preferred_languages(); }

}  // namespace recorder_core::upload::environment::platform
