#pragma once
// One name table per enumeration: the text each enumerator is written as ("notFound"), read
// back by the same table. An enumeration opts in with a `names_of` function found by
// argument-dependent lookup, beside the enumeration:
//
//   enum class Side { left, right };
//   constexpr auto names_of(Side) { return base::names<Side>({{Side::left, "left"}, {Side::right, "right"}}); }
//   inline std::string_view code(Side s) { return base::code_of(s); }
//
// The JSON field tables read and write such an enumeration by its names.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace base {

template <class E, std::size_t N>
struct Names {
  std::array<std::pair<E, std::string_view>, N> entries;

  // The enumerator's name; "" for a value the table does not name.
  constexpr std::string_view code(E e) const {
    for (const auto& [value, name] : entries)
      if (value == e) return name;
    return {};
  }
  // The enumerator named exactly `name`.
  constexpr std::optional<E> named(std::string_view name) const {
    for (const auto& [value, n] : entries)
      if (n == name) return value;
    return std::nullopt;
  }
  static constexpr std::size_t size() { return N; }
};

template <class E, std::size_t N>
constexpr Names<E, N> names(const std::pair<E, std::string_view> (&entries)[N]) {
  Names<E, N> out{};
  for (std::size_t i = 0; i < N; ++i) out.entries[i] = entries[i];
  return out;
}

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) { names_of(e).named(std::string_view{}); };

template <NamedEnum E>
inline constexpr auto names_table = names_of(E{});

template <NamedEnum E>
constexpr std::string_view code_of(E e) {
  return names_table<E>.code(e);
}

template <NamedEnum E>
constexpr std::optional<E> named(std::string_view name) {
  return names_table<E>.named(name);
}

}  // namespace base
