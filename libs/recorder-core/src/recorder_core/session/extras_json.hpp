#pragma once
// The JSON forms of the step extras: one field table per record gives the reader and both
// writers (`base::json::to_ordered` keeps the table's key order, "type" first; `to_value` sorts
// keys by name). Readers never clean; they take the object form or an array of the values in
// key order, skip unknown keys, and refuse a whole list for one bad entry. A repeated key is
// refused by the strict parse of the text that holds the value (`base::json::decode`).
#include <expected>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/session/extras.hpp"

namespace recorder_core::session::extras {

const base::json::Fields<Callout>& json_fields(std::type_identity<Callout>);
const base::json::Fields<Rectangle>& json_fields(std::type_identity<Rectangle>);
const base::json::Fields<Arrow>& json_fields(std::type_identity<Arrow>);
const base::json::Fields<Note>& json_fields(std::type_identity<Note>);
const base::json::Fields<Link>& json_fields(std::type_identity<Link>);
// "uid" left out when absent.
const base::json::Fields<TextStep>& json_fields(std::type_identity<TextStep>);
const base::json::Fields<TextEdit>& json_fields(std::type_identity<TextEdit>);

// An annotation is the record its "type" names (the array form's first value); it is the
// annotation kind's reader in field tables too.
base::json::Result<Annotation> read_annotation(const base::json::Value& v);
base::json::Result<std::vector<Annotation>> read_annotations(const base::json::Value& v);

// Compact text in the tables' order; fails only on a non-finite coordinate.
template <class T>
std::expected<std::string, base::json::WriteError> text_of(const T& form) {
  return base::json::write(base::json::to_ordered(form));
}

}  // namespace recorder_core::session::extras

namespace base::json {

// An annotation is read by its "type" in words of its own (extras_json.cpp); each kind is
// written by its table, "type" first.
template <>
struct Io<recorder_core::session::extras::Annotation> {
  using Annotation = recorder_core::session::extras::Annotation;
  static Result<Annotation> read(const Value& v) { return recorder_core::session::extras::read_annotation(v); }
  template <class J>
  static J write(const Annotation& a, NonFinite rule) {
    return std::visit([rule](const auto& kind) { return Io<std::decay_t<decltype(kind)>>::template write<J>(kind, rule); },
                      a);
  }
  static bool holds_non_finite(const Annotation& a) {
    return std::visit([](const auto& kind) { return Io<std::decay_t<decltype(kind)>>::holds_non_finite(kind); }, a);
  }
  static const Node& node() {
    static const Node kKinds{};  // records that refuse a repeated key, as a scalar place does
    return kKinds;
  }
};

}  // namespace base::json
