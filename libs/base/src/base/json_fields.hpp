#pragma once
// One description per record: a table of its fields (JSON key, member, how it may be missing
// or null, how it is written) that drives the reader, both writers (`Value` sorted by key,
// `Ordered` in the table's order), the array form's element counts and the rule for repeated
// keys. A record opts in with a `json_fields` function found by argument-dependent lookup:
//
//   const base::json::Fields<Link>& json_fields(std::type_identity<Link>) {
//     static const base::json::Fields<Link> kFields{"Link", {
//         base::json::field("label", &Link::label),
//         base::json::field("url", &Link::url),
//     }};
//     return kFields;
//   }
//
// A field marked `Written::unless_default` needs a member that compares with `==`.
//
// Member types read and write by kind: bool, std::string, the integer widths (by lexical kind,
// exactly as the `as_*` readers), double, `Value` (free JSON), std::optional, std::vector,
// std::map<std::string, T>, enumerations with a name table (base/names.hpp), described
// records, and std::variant of described records (written only; a variant's reader is the
// owner's, named with `.read`).
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"

namespace base::json {

// How a field may be absent. "Missing" is a key not there (object form) or an array form that
// ends before the field's place.
enum class Presence {
  required,    // missing fails ("missing field"); null goes to the member's reader
  optional,    // missing or null: none; the array form must reach it
  omissible,   // missing or null: none; the array form may end before it
  defaulted,   // missing: the member keeps its default; null fails; the array form may end before it
  or_default,  // missing or null: the default; the array form may end before it
};

enum class Written {
  always,          // none as null
  unless_default,  // left out when equal to the member of a default-made record (none, empty, false)
};

// A key that repeats in the record's object.
enum class Repeats {
  refused,           // any key
  declared_refused,  // a declared key; an undeclared one keeps its last value
  last_kept,
};

// Numbers that are not finite have no JSON form.
enum class NonFinite {
  kept,    // written as they are; the text writer refuses them
  zeroed,  // a required number is written 0; an optional value holding one is written null
};

struct Form {
  Unknown unknown = Unknown::skip;  // keys not in the table
  bool array_form = true;           // also read [v0, v1, ...] by place
  Repeats repeats = Repeats::refused;
  NonFinite non_finite = NonFinite::kept;
};

// Where a value stands, for the rule on repeated keys.
struct Node {
  enum class Kind { scalar, free, list, map, record };
  Kind kind = Kind::scalar;
  const Node& (*element)() = nullptr;  // of a list or map
  Repeats repeats = Repeats::refused;  // of a record
  bool array_form = false;
  std::vector<std::pair<std::string_view, const Node& (*)()>> fields;
};

template <class R>
struct Field {
  std::string_view key;
  Presence presence = Presence::required;
  std::function<Result<void>(const Value* v, R& into)> read;  // v: nullptr when missing
  std::function<std::optional<Value>(const R&, NonFinite)> to_value;
  std::function<std::optional<Ordered>(const R&, NonFinite)> to_ordered;
  std::function<bool(const R&)> non_finite;
  const Node& (*node)() = nullptr;

  bool may_end_array() const { return presence != Presence::required && presence != Presence::optional; }
};

template <class R>
class Fields {
 public:
  Fields(std::string_view name, std::vector<Field<R>> fields, Form form = {});

  std::string_view name() const { return name_; }
  const std::vector<Field<R>>& fields() const { return fields_; }
  const Form& form() const { return form_; }
  // Elements of the array form: from the place after the last field it must reach, to all.
  std::size_t least() const { return least_; }
  std::size_t most() const { return fields_.size(); }
  bool declares(std::string_view key) const;

  // Reads into `into`: fields missing keep what it holds.
  Result<void> read_into(const Value& v, R& into) const;
  Result<R> read(const Value& v) const;
  template <class J>
  J write(const R& r) const;
  bool holds_non_finite(const R& r) const;
  const Node& node() const { return node_; }

 private:
  std::string_view name_;
  std::vector<Field<R>> fields_;
  Form form_;
  std::size_t least_ = 0;
  Node node_;
};

template <class R>
concept Described = requires { json_fields(std::type_identity<R>{}); };

template <Described R>
const Fields<R>& fields_of() {
  return json_fields(std::type_identity<R>{});
}

// ---- Reading and writing by type --------------------------------------------------------

template <class T>
struct Io;  // specialised below for every supported kind

template <class T>
Result<T> read(const Value& v) {
  return Io<T>::read(v);
}
template <class T>
Reader<T> reader() {
  return [](const Value& v) { return Io<T>::read(v); };
}
// Sorted keys.
template <class T>
Value to_value(const T& t) {
  return Io<T>::template write<Value>(t, NonFinite::kept);
}
// The tables' order.
template <class T>
Ordered to_ordered(const T& t) {
  return Io<T>::template write<Ordered>(t, NonFinite::kept);
}

// Strict parse, then the type's reader; a parse failure is worded as the reader's own.
template <class T>
Result<T> decode(std::string_view text, const ReadOptions& options = {});

// The repeated-key rule the tables give, for `ReadOptions::duplicates_of_key`: in a record its
// `repeats`; in free JSON and maps the last value; elsewhere `elsewhere`.
template <class T>
std::function<Duplicates(std::string_view pointer, std::string_view key)> repeats_of(
    Duplicates elsewhere = Duplicates::refuse);

// ---- Building a table --------------------------------------------------------------------

template <class M>
struct Unwrapped {
  using type = M;
  static constexpr bool optional = false;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
  static constexpr bool optional = true;
};

template <class M>
struct FieldOptions {
  using Inner = typename Unwrapped<M>::type;
  // Default: optional for a std::optional member, else required.
  std::optional<Presence> presence = std::nullopt;
  Written written = Written::always;
  // The owner's reader and writer of the member (of its value, for a std::optional member),
  // where the kind's own do not fit.
  Result<Inner> (*read)(const Value&) = nullptr;
  Value (*write)(const Inner&) = nullptr;
};

template <class R, class M>
Field<R> field(std::string_view key, M R::*member, FieldOptions<M> options = {});

// A constant member only the JSON form has: the tag of one alternative of a variant
// ({"type": "callout", ...}), written first when listed first. Reading takes it as declared
// and leaves checking it to the variant's reader.
template <class R>
Field<R> tag(std::string_view key, std::string_view value);

}  // namespace base::json

#include "base/json_fields.inl"
