#pragma once
// The system a recording was made on, and a step's environment on the wire: the operating
// system, the size of the area the frame shows, the appearance and the language.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/upload/stop.hpp"

namespace recorder_core::upload::environment {

// What a recording's system facts may say.
struct Contract {
  std::vector<std::string> systems;
  std::vector<std::string> themes;
  std::uint64_t version_max = 0;
  std::uint64_t language_max = 0;
  std::uint32_t size_max = 0;
};

// Each member required, other keys skipped; an object only.
const base::json::Fields<Contract>& json_fields(std::type_identity<Contract>);

// The contract; stops with "capture-environment.json reads".
const Contract& contract();
std::expected<Contract, ParseError> parse(std::string_view text);

enum class Theme { light, dark };
constexpr auto names_of(Theme) {
  return base::names<Theme>({{Theme::light, "light"}, {Theme::dark, "dark"}});
}
inline std::string_view code(Theme theme) { return base::code_of(theme); }

// The system facts of a recording, read at its start and kept in its manifest.
struct System {
  std::string os;  // the system it was read on, as the environment contract names it
  std::optional<std::string> osVersion;
  std::optional<Theme> theme;
  std::optional<std::string> language;  // a language tag

  // This machine now.
  static System now();
  bool operator==(const System&) const = default;
};

// Written with all four keys, an absent value as null. Read from an object or an array of one
// to four values (os, osVersion, theme, language); null is none, and a theme other than the
// two is "unknown variant `x`, expected `light` or `dark`". Repeated keys are the strict
// reader's to refuse, when it parses the text that holds it.
const base::json::Fields<System>& json_fields(std::type_identity<System>);

struct Os {
  std::string name;
  std::optional<std::string> version;
  bool operator==(const Os&) const = default;
};

struct Size {
  std::uint32_t width = 0;  // points
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Environment {
  std::optional<Os> os;
  std::optional<Size> window;
  std::optional<Theme> theme;
  std::optional<std::string> language;
  bool operator==(const Environment&) const = default;
};

// Written with absent members left out.
const base::json::Fields<Os>& json_fields(std::type_identity<Os>);
const base::json::Fields<Size>& json_fields(std::type_identity<Size>);
const base::json::Fields<Environment>& json_fields(std::type_identity<Environment>);

// A step's environment from the recording's system (if any) and the screen area its frame
// shows; none when nothing passes the contract.
std::optional<Environment> of(const std::optional<System>& system, const capture::element::Rect& area);

// A BCP 47 tag made tidy ("en_US" gives "en-US"), or none for what is not one.
std::optional<std::string> language_tag(std::string_view text);
// The system's preferred languages as tags, in preference order; those that give none left out.
std::vector<std::string> system_languages();

}  // namespace recorder_core::upload::environment
