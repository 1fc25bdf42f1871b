#include "recorder_core/upload/environment/platform.hpp"

#include "base/ascii.hpp"

namespace recorder_core::upload::environment::platform {

base::Seam<SystemFacts>& facts_seam() {
  static base::Seam<SystemFacts> seam([] { return std::shared_ptr<SystemFacts>(host_facts()); });
  return seam;
}

std::shared_ptr<SystemFacts> facts() { return facts_seam().get(); }

std::string version_text(const OsVersion& v) {
  std::string text = std::to_string(v.major) + "." + std::to_string(v.minor);
  if (v.patch > 0) text += "." + std::to_string(v.patch);
  return text;
}

std::string os_name() { return facts()->os_name(); }
std::optional<std::string> os_version() { return facts()->os_version(); }

Theme theme() {
  auto style = facts()->interface_style();
  return style && base::ascii::equals_ignoring_case(*style, "dark") ? Theme::dark : Theme::light;
}

std::optional<std::string> language() {
  auto all = facts()->preferred_languages();
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<std::string> languages() { return facts()->preferred_languages(); }

}  // namespace recorder_core::upload::environment::platform
