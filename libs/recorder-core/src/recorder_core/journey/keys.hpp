#pragma once
// The key chord a told step wants, read back from the step's own words, and which of its keys
// the user holds down now.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recorder_core/language/language.hpp"

namespace recorder_core::journey::keys {

struct Wanted {
  std::string key;  // the main key's cap
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;
  std::uint16_t key_code = 0;
  language::Language language = language::Language::en;

  // The chord whose "steps.press" sentence the trimmed text is, in any UI language; none
  // for any other text.
  static std::optional<Wanted> of(std::string_view text);
  // The wanted modifiers' names in the chord's language, then the key's cap.
  std::vector<std::string> caps() const;
  bool operator==(const Wanted&) const = default;
};

// The chord's keys held down now, named as `caps` names them and in its order, and whether
// the whole chord is held: its key and every modifier it wants (others do not matter).
struct Held {
  std::vector<std::string> names;
  bool all = false;
  bool operator==(const Held&) const = default;
};
Held held(const Wanted& wanted);

}  // namespace recorder_core::journey::keys
