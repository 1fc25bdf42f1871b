// libFuzzer target: any bytes through the strict JSON reader. What it reads, the canonical
// writers write, and that text reads back to an equal value and writes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace {

template <class J>
void round_trip(const J& value, base::json::Style style) {
  auto text = base::json::write(value, style);
  if (!text) std::abort();
  base::json::ReadOptions options;
  options.duplicates = base::json::Duplicates::refuse;
  auto again = [&] {
    if constexpr (std::is_same_v<J, base::json::Ordered>)
      return base::json::parse_ordered(*text, options);
    else
      return base::json::parse(*text, options);
  }();
  if (!again || *again != value) std::abort();
  auto twice = base::json::write(*again, style);
  if (!twice || *twice != *text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  base::json::ReadOptions last_wins;
  last_wins.duplicates = base::json::Duplicates::last_wins;
  if (auto v = base::json::parse(text, last_wins)) {
    round_trip(*v, base::json::Style::compact);
    round_trip(*v, base::json::Style::pretty);
  }
  if (auto v = base::json::parse_ordered(text)) {
    round_trip(*v, base::json::Style::compact);
    round_trip(*v, base::json::Style::pretty);
  }
  return 0;
}
