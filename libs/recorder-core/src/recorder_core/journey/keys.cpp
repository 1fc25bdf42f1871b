#include "recorder_core/journey/keys.hpp"

#include <array>
#include <tuple>
#include <utility>

#include "base/unicode.hpp"
#include "recorder_core/capture/chords.hpp"
#include "recorder_core/capture/title/phrase.hpp"
#include "recorder_core/journey/keys/platform.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::journey::keys {

namespace {

// The keys a chord can want: codes 0 to 127 that have a cap, in code order.
const std::vector<std::pair<std::uint16_t, std::string_view>>& capped_keys() {
  static const std::vector<std::pair<std::uint16_t, std::string_view>> kKeys = [] {
    std::vector<std::pair<std::uint16_t, std::string_view>> out;
    for (std::uint16_t code = 0; code <= 127; ++code)
      if (auto cap = capture::chords::keycap(code)) out.emplace_back(code, *cap);
    return out;
  }();
  return kKeys;
}

}  // namespace

std::optional<Wanted> Wanted::of(std::string_view text) {
  const std::string_view trimmed = base::unicode::trim(text);
  for (language::Language language : language::ALL) {
    for (const auto& [code, cap] : capped_keys()) {
      if (trimmed.find(cap) == std::string_view::npos) continue;
      for (unsigned set = 0; set < 16; ++set) {
        capture::title::Chord chord{std::string(cap), {(set & 1) != 0, (set & 2) != 0, (set & 4) != 0, (set & 8) != 0}};
        const std::string written = chord.written_in(language);
        const std::array<words::Arg, 1> args{{{"keys", written}}};
        if (words::t_in("steps.press", language, args) != trimmed) continue;
        return Wanted{std::string(cap), chord.held[0], chord.held[1], chord.held[2], chord.held[3], code, language};
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> Wanted::caps() const {
  const os_words::ClickKeys names = words::keys(language);
  std::vector<std::string> out;
  if (control) out.push_back(names.ctrl);
  if (option) out.push_back(names.alt);
  if (shift) out.push_back(names.shift);
  if (command) out.push_back(names.cmd);
  out.push_back(key);
  return out;
}

Held held(const Wanted& wanted) {
  const auto keyboard = platform::keyboard_seam().get();
  const std::uint64_t flags = keyboard->flags();
  const bool key_down = keyboard->down(wanted.key_code);
  const os_words::ClickKeys names = words::keys(wanted.language);
  const std::array<std::tuple<bool, std::uint64_t, const std::string*>, 4> modifiers{{
      {wanted.control, platform::kControlFlag, &names.ctrl},
      {wanted.option, platform::kOptionFlag, &names.alt},
      {wanted.shift, platform::kShiftFlag, &names.shift},
      {wanted.command, platform::kCommandFlag, &names.cmd},
  }};
  Held out;
  out.all = key_down;
  for (const auto& [is_wanted, flag, name] : modifiers) {
    if (!is_wanted) continue;
    const bool down = (flags & flag) != 0;
    if (down) out.names.push_back(*name);
    out.all = out.all && down;
  }
  if (key_down) out.names.push_back(wanted.key);
  return out;
}

}  // namespace recorder_core::journey::keys
