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
using json::Record;
using json::RecordShape;
using json::Result;
using json::Value;

Result<Contract> read_contract(const Value& v) {
  static const RecordShape s{.name = "Contract",
                             .fields = {"systems", "themes", "versionMax", "languageMax", "sizeMax"},
                             .unknown = json::Unknown::skip,
                             .array_form = false};
  static const json::Reader<std::vector<std::string>> strings = json::list_of<std::string>(json::as_string);
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(systems, r.required("systems", strings));
  BASE_TAKE(themes, r.required("themes", strings));
  BASE_TAKE(version_max, r.required<std::uint64_t>("versionMax", json::as_u64));
  BASE_TAKE(language_max, r.required<std::uint64_t>("languageMax", json::as_u64));
  BASE_TAKE(size_max, r.required<std::uint32_t>("sizeMax", json::as_u32));
  return Contract{std::move(systems), std::move(themes), version_max, language_max, size_max};
}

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

}  // namespace

std::expected<Contract, ParseError> parse(std::string_view text) {
  return json::read_text_as<ParseError, Contract>(text, read_contract);
}

const Contract& contract() {
  static const Contract one =
      or_stop(parse(embedded_text("capture-environment.json")), "capture-environment.json reads");
  return one;
}

System System::now() {
  System s;
  s.os = "macos";
  const platform::OsVersion v = platform::os_version();
  s.osVersion = std::to_string(v.major) + "." + std::to_string(v.minor);
  if (v.patch > 0) *s.osVersion += "." + std::to_string(v.patch);
  s.theme = platform::theme();
  if (auto first = platform::language()) s.language = language_tag(*first);
  return s;
}

json::Ordered write_system(const System& system) {
  json::Ordered o = json::Ordered::object();
  o["os"] = system.os;
  o["osVersion"] = system.osVersion ? json::Ordered(*system.osVersion) : json::Ordered(nullptr);
  o["theme"] = system.theme ? json::Ordered(std::string(code(*system.theme))) : json::Ordered(nullptr);
  o["language"] = system.language ? json::Ordered(*system.language) : json::Ordered(nullptr);
  return o;
}

Result<std::optional<System>> read_system(const Value& v) {
  if (v.is_null()) return std::optional<System>{};
  static const RecordShape s{.name = "System",
                             .fields = {"os", "osVersion", "theme", "language"},
                             .unknown = json::Unknown::skip,
                             .array_form = true,
                             .least = 1};
  static const json::Reader<std::string> text = json::as_string;
  static const json::Reader<Theme> theme = read_theme;
  BASE_TAKE(r, Record::open(v, s));
  BASE_TAKE(os, r.required("os", text));
  BASE_TAKE(version, r.optional("osVersion", text));
  BASE_TAKE(th, r.optional("theme", theme));
  BASE_TAKE(language, r.optional("language", text));
  return std::optional<System>(System{std::move(os), std::move(version), th, std::move(language)});
}

Value value_of(const Environment& e) {
  Value v = Value::object();
  if (e.os) {
    Value os = {{"name", e.os->name}};
    if (e.os->version) os["version"] = *e.os->version;
    v["os"] = std::move(os);
  }
  if (e.window) v["window"] = {{"width", e.window->width}, {"height", e.window->height}};
  if (e.theme) v["theme"] = std::string(code(*e.theme));
  if (e.language) v["language"] = *e.language;
  return v;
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
