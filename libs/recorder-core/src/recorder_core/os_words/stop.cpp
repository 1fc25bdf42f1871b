#include "recorder_core/os_words/stop.hpp"

#include <cstdlib>

#include "base/log.hpp"

namespace recorder_core::os_words {

void stop(std::string_view text) {
  base::log::error("{}", text);
  std::abort();
}

}  // namespace recorder_core::os_words
