#pragma once
// One attribute's value as every reader sees it, and the fixed-count read they all use.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "recorder_core/capture/element/platform/ax.hpp"

namespace recorder_core::capture::element {

using platform::Ax;

struct Missing {
  bool operator==(const Missing&) const = default;
};
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// Tags in this order: Missing, Text, Element, Elements (at most 64), Point, Size, Number.
using Answer = std::variant<Missing, std::string, Ax, std::vector<Ax>, Point, Size, double>;

// True means stop reading: the caller's deadline has passed.
using GiveUp = std::function<bool()>;
inline bool never_give_up() { return false; }

// Each answer taken apart by its variant; any other variant is "not available".
inline std::optional<std::string_view> text_of(const Answer& a) {
  if (auto* s = std::get_if<std::string>(&a)) return *s;
  return std::nullopt;
}
inline std::optional<Ax> element_of(const Answer& a) {
  if (auto* e = std::get_if<Ax>(&a)) return *e;
  return std::nullopt;
}
inline const std::vector<Ax>* elements_of(const Answer& a) { return std::get_if<std::vector<Ax>>(&a); }
inline std::optional<Point> point_of(const Answer& a) {
  if (auto* p = std::get_if<Point>(&a)) return *p;
  return std::nullopt;
}
inline std::optional<Size> size_of(const Answer& a) {
  if (auto* s = std::get_if<Size>(&a)) return *s;
  return std::nullopt;
}
inline std::optional<double> number_of(const Answer& a) {
  if (auto* n = std::get_if<double>(&a)) return *n;
  return std::nullopt;
}
inline std::optional<std::string_view> as_view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return *s;
}
inline std::optional<std::string> owned_text(const Answer& a) {
  if (auto t = text_of(a)) return std::string(*t);
  return std::nullopt;
}

}  // namespace recorder_core::capture::element

namespace recorder_core::capture::element::platform {
// Several attributes of one element in one batched request: one answer per name, in order.
std::vector<Answer> read(const Ax& element, std::span<const std::string_view> names);
}  // namespace recorder_core::capture::element::platform

namespace recorder_core::capture::element {

// `read` with a fixed count; a position `read` did not fill is Missing.
template <std::size_t N>
std::array<Answer, N> ask(const Ax& element, const std::array<std::string_view, N>& names) {
  auto got = platform::read(element, names);
  std::array<Answer, N> out;
  for (std::size_t i = 0; i < N && i < got.size(); ++i) out[i] = std::move(got[i]);
  return out;
}

}  // namespace recorder_core::capture::element
