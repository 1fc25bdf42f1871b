#include "recorder_core/upload/environment.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/upload/environment/platform.hpp"

namespace recorder_core::upload::environment {
namespace {

namespace json = base::json;
using json::Result;
using json::Value;

bool listed(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

Result<Theme> read_theme(const Value& v) {
  BASE_TAKE(s, json::as_string(v));
  if (auto theme = base::named<Theme>(s)) return *theme;
  return std::unexpected(json::Error{"unknown variant `" + s + "`, expected `light` or `dark`"});
}

// A side of the area in whole points, or none outside 1 to `max` (a non-finite side too).
std::optional<std::uint32_t> side(double points, std::uint32_t max) {
  if (!std::isfinite(points)) return std::nullopt;
  const double whole = std::round(points);  // halves away from zero
  if (whole < 1 || whole > static_cast<double>(max)) return std::nullopt;
  return static_cast<std::uint32_t>(whole);
}

constexpr json::FieldOptions<std::optional<std::string>> kLeftOut{.presence = json::Presence::omissible,
                                                                  .written = json::Written::unless_default};

}  // namespace

const json::Fields<Contract>& json_fields(std::type_identity<Contract>) {
  static const json::Fields<Contract> kFields{"Contract",
                                             {
                                                 json::field("systems", &Contract::systems),
                                                 json::field("themes", &Contract::themes),
                                                 json::field("versionMax", &Contract::version_max),
                                                 json::field("languageMax", &Contract::language_max),
                                                 json::field("sizeMax", &Contract::size_max),
                                             },
                                             {.array_form = false}};
  return kFields;
}

const json::Fields<System>& json_fields(std::type_identity<System>) {
  static const json::Fields<System> kFields{
      "System",
      {
          json::field("os", &System::os),
          json::field("osVersion", &System::osVersion, {.presence = json::Presence::omissible}),
          json::field("theme", &System::theme, {.presence = json::Presence::omissible, .read = read_theme}),
          json::field("language", &System::language, {.presence = json::Presence::omissible}),
      }};
  return kFields;
}

const json::Fields<Os>& json_fields(std::type_identity<Os>) {
  static const json::Fields<Os> kFields{
      "Os", {json::field("name", &Os::name), json::field("version", &Os::version, kLeftOut)}};
  return kFields;
}

const json::Fields<Size>& json_fields(std::type_identity<Size>) {
  static const json::Fields<Size> kFields{
      "Size", {json::field("width", &Size::width), json::field("height", &Size::height)}};
  return kFields;
}

const json::Fields<Environment>& json_fields(std::type_identity<Environment>) {
  constexpr json::Presence kOmissible = json::Presence::omissible;
  constexpr json::Written kUnlessDefault = json::Written::unless_default;
  static const json::Fields<Environment> kFields{
      "Environment",
      {
          json::field("os", &Environment::os, {.presence = kOmissible, .written = kUnlessDefault}),
          json::field("window", &Environment::window, {.presence = kOmissible, .written = kUnlessDefault}),
          json::field("theme", &Environment::theme, {.presence = kOmissible, .written = kUnlessDefault}),
          json::field("language", &Environment::language, kLeftOut),
      }};
  return kFields;
}

std::expected<Contract, ParseError> parse(std::string_view text) { return decoded<Contract>(text); }

const Contract& contract() {
  static const Contract kContract =
      or_stop(parse(embedded_text("capture-environment.json")), "capture-environment.json reads");
  return kContract;
}

System System::now() {
  System s;
  s.os = platform::os_name();
  s.osVersion = platform::os_version();
  s.theme = platform::theme();
  if (auto first = platform::language()) s.language = language_tag(*first);
  return s;
}

std::optional<Environment> of(const std::optional<System>& system, const capture::element::Rect& area) {
  const Contract& c = contract();
  Environment e;
  if (system && listed(c.systems, system->os)) {
    Os os{system->os, std::nullopt};
    const auto& version = system->osVersion;
    if (version && !base::unicode::trim(*version).empty() &&
        base::unicode::count_utf16(*version) <= c.version_max)
      os.version = *version;
    e.os = std::move(os);
  }
  auto width = side(area.width, c.size_max);
  auto height = side(area.height, c.size_max);
  if (width && height) e.window = Size{*width, *height};
  if (system && system->theme && listed(c.themes, code(*system->theme))) e.theme = system->theme;
  if (system && system->language) e.language = language_tag(*system->language);
  if (!e.os && !e.window && !e.theme && !e.language) return std::nullopt;
  return e;
}

std::optional<std::string> language_tag(std::string_view text) {
  std::string tag(base::unicode::trim(text));
  if (tag.empty()) return std::nullopt;
  std::replace(tag.begin(), tag.end(), '_', '-');
  if (base::unicode::count_utf16(tag) > contract().language_max) return std::nullopt;
  std::vector<std::string_view> subtags;
  std::string_view rest = tag;
  for (;;) {
    const auto dash = rest.find('-');
    subtags.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  const std::string_view first = subtags.front();
  if (first.size() < 2 || first.size() > 3 || !std::all_of(first.begin(), first.end(), base::ascii::is_alpha))
    return std::nullopt;
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    const std::string_view sub = subtags[i];
    if (sub.empty() || sub.size() > 8 || !std::all_of(sub.begin(), sub.end(), base::ascii::is_alnum))
      return std::nullopt;
  }
  std::string out = base::ascii::lower(first);
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    out += '-';
    out += subtags[i].size() == 2 ? base::ascii::upper(subtags[i]) : std::string(subtags[i]);
  }
  return out;
}

std::vector<std::string> system_languages() {
  std::vector<std::string> tags;
  for (const std::string& entry : platform::languages())
    if (auto tag = language_tag(entry)) tags.push_back(std::move(*tag));
  return tags;
}

}  // namespace recorder_core::upload::environment
