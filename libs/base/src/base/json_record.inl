// Templates of the record-reading helpers; included at the end of base/json.hpp.
#pragma once

namespace base::json {

namespace detail {
Error list_length_error(std::size_t n, std::size_t min, std::size_t max);
Error not_a_list(const Value& v);
Error enum_error(const Value& v, const std::vector<std::string_view>& names);
Error missing_field(std::string_view field);
Error null_refused(std::string_view field);
}  // namespace detail

template <class T>
Reader<std::vector<T>> list_of(Reader<T> element, std::size_t min, std::size_t max) {
  return [element = std::move(element), min, max](const Value& v) -> Result<std::vector<T>> {
    if (!v.is_array()) return std::unexpected(detail::not_a_list(v));
    if (v.size() < min || v.size() > max) return std::unexpected(detail::list_length_error(v.size(), min, max));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      auto r = element(e);
      if (!r) return std::unexpected(std::move(r.error()));
      out.push_back(std::move(*r));
    }
    return out;
  };
}

template <class E>
Reader<E> enum_of(std::vector<std::pair<std::string_view, E>> names) {
  return [names = std::move(names)](const Value& v) -> Result<E> {
    const std::string* name = nullptr;
    if (v.is_string()) {
      name = &v.template get_ref<const std::string&>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
      name = &v.begin().key();
    }
    if (name != nullptr) {
      for (const auto& [n, e] : names) {
        if (n == *name) return e;
      }
    }
    std::vector<std::string_view> all;
    all.reserve(names.size());
    for (const auto& entry : names) all.push_back(entry.first);
    return std::unexpected(detail::enum_error(v, all));
  };
}

template <class T>
Result<T> read_text(std::string_view text, const Reader<T>& read, const ReadOptions& options) {
  auto v = parse(text, options);
  if (!v) return std::unexpected(Error{v.error().message});
  return read(*v);
}

}  // namespace base::json
