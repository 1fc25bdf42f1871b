// libFuzzer target: any bytes through the archive reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pqz/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pqz::read::MemorySource source({data, size});
  auto package = pqz::read::read(source);
  if (!package) {
    const std::uint8_t code = package.error().number();
    if (code > 38) std::abort();  // outside the code space
    return 0;
  }
  // What was read must hold together: every step's frame is kept.
  for (const auto& guide : package->guides) {
    std::string text;
    pqz::doc::write(text, guide);
    for (const auto& step : guide.guide.steps) {
      if (step.media && !package->frame(step.media->file)) std::abort();
    }
  }
  return 0;
}
