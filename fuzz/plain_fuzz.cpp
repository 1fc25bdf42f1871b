// libFuzzer target: any bytes through Markdown to plain text. The answer is one line of valid
// UTF-8 with single spaces between words and none at either end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/unicode.hpp"
#include "orlumo_ai/plain.hpp"
#include "orlumo_ai/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string out = orlumo_ai::plain::plain(text);
  if (!base::unicode::is_valid_utf8(out)) std::abort();
  // Collapsed already: collapsing again changes nothing.
  if (orlumo_ai::text::collapse_spaces(out) != out) std::abort();
  return 0;
}
