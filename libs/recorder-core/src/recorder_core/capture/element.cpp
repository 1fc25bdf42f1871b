#include "recorder_core/capture/element.hpp"

#include "base/unicode.hpp"

namespace recorder_core::capture::element {

std::optional<std::string> clean_to(std::string_view text, std::size_t width) {
  std::string joined;
  for (std::string_view word : base::unicode::split_white_space(text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  if (joined.empty()) return std::nullopt;
  if (base::unicode::count_code_points(joined) <= width) return joined;
  std::string cut(base::unicode::cut_code_points(joined, width == 0 ? 0 : width - 1));
  cut += "\u2026";
  return cut;
}

}  // namespace recorder_core::capture::element
