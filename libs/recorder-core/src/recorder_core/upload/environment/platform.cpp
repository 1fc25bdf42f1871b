#include "recorder_core/upload/environment/platform.hpp"

#include <mutex>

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

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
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
  return style && equals_ignoring_ascii_case(*style, "dark") ? Theme::dark : Theme::light;
}

std::optional<std::string> language() {
  auto all = facts().preferred_languages();
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<std::string> languages() { return facts().preferred_languages(); }

}  // namespace recorder_core::upload::environment::platform
