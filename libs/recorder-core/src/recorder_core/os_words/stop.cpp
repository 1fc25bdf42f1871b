#include "recorder_core/os_words/stop.hpp"

#include <cstdio>
#include <cstdlib>

namespace recorder_core::os_words {

void stop(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace recorder_core::os_words
