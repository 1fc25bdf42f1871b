#include "recorder_core/capture/element.hpp"

#include <cmath>

#include "base/unicode.hpp"

namespace recorder_core::capture::element {

namespace json = base::json;

json::Value json_number(const double& x) { return std::isfinite(x) ? json::Value(x) : json::Value(nullptr); }

const json::Fields<Rect>& json_fields(std::type_identity<Rect>) {
  constexpr json::FieldOptions<double> kNumber{.write = json_number};
  static const json::Fields<Rect> kFields{"Rect",
                                          {
                                              json::field("x", &Rect::x, kNumber),
                                              json::field("y", &Rect::y, kNumber),
                                              json::field("width", &Rect::width, kNumber),
                                              json::field("height", &Rect::height, kNumber),
                                          }};
  return kFields;
}

const json::Fields<ElementInfo>& json_fields(std::type_identity<ElementInfo>) {
  static const json::Fields<ElementInfo> kFields{"ElementInfo",
                                                 {
                                                     json::field("role", &ElementInfo::role),
                                                     json::field("name", &ElementInfo::name),
                                                     json::field("bounds", &ElementInfo::bounds),
                                                 }};
  return kFields;
}

std::optional<std::string> clean_to(std::string_view text, std::size_t width) {
  std::string joined;
  for (std::string_view word : base::unicode::split_white_space(text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  if (joined.empty() || width == 0) return std::nullopt;
  if (base::unicode::count_code_points(joined) <= width) return joined;
  std::string cut(base::unicode::cut_code_points(joined, width - 1));
  cut += "\u2026";
  return cut;
}

}  // namespace recorder_core::capture::element
