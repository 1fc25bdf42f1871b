#pragma once
// Built-in data that does not read leaves the process nothing sound to do: it stops with a
// fixed text. One function, so start-up can route it through its own fatal stop.
#include <string_view>

namespace recorder_core::os_words {

[[noreturn]] void stop(std::string_view text);

}  // namespace recorder_core::os_words
