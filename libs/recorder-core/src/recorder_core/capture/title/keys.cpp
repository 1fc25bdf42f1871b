#include "recorder_core/capture/title/keys.hpp"

#include <vector>

#include "recorder_core/words/words.hpp"

namespace recorder_core::capture::title {

std::string say(const StepKey& key, language::Language language,
                std::initializer_list<std::string_view> values) {
  std::array<words::Arg, 2> args;
  std::size_t n = 0;
  for (std::string_view v : values) {
    if (n == key.count()) break;
    args[n] = {key.fills[n], v};
    ++n;
  }
  return words::t_in(key.name, language, words::Args(args.data(), n));
}

}  // namespace recorder_core::capture::title
