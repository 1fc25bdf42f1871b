// libFuzzer target: any bytes through the preferences reader. Whatever record it gives, the
// file's text of it reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "recorder_core/preferences/preferences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace preferences = recorder_core::preferences;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const preferences::Preferences record = preferences::parse(text);
  const std::string written = preferences::to_text(record);
  if (preferences::parse(written) != record) std::abort();
  if (preferences::to_text(preferences::parse(written)) != written) std::abort();
  return 0;
}
