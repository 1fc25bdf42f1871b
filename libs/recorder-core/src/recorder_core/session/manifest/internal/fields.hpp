#pragma once
// Field-table pieces the manifest's records need beyond base::json::field.
#include <optional>
#include <string_view>
#include <utility>

#include "base/expected.hpp"
#include "base/json_fields.hpp"

namespace recorder_core::session::manifest::internal {

namespace json = base::json;

// A member read and written by functions of its own: a tagged record, a variant, or another
// module's type without a table. `json::field` with `.read`/`.write` still needs the member's
// kind to have a reader and writer; this one needs none. Presence as `json::field` has it;
// numbers that are not finite are the functions' own affair.
template <class R, class M>
json::Field<R> by_functions(std::string_view key, M R::*member, json::Presence presence,
                            json::Result<typename json::Unwrapped<M>::type> (*read)(const json::Value&),
                            json::Value (*write)(const typename json::Unwrapped<M>::type&),
                            json::Written written = json::Written::always) {
  constexpr bool kOptional = json::Unwrapped<M>::optional;
  auto read_to = [member, read](const json::Value& v, R& into) -> json::Result<void> {
    BASE_TAKE(got, read(v));
    into.*member = std::move(got);
    return {};
  };
  auto to = [member, write, written](const R& r) -> std::optional<json::Value> {
    const M& m = r.*member;
    if (written == json::Written::unless_default && m == M{}) return std::nullopt;
    if constexpr (kOptional) {
      if (!m) return json::Value(nullptr);
      return write(*m);
    } else {
      return write(m);
    }
  };
  json::Field<R> f;
  f.key = key;
  f.presence = presence;
  f.read = [read_to, read, member, presence, key](const json::Value* v, R& into) -> json::Result<void> {
    switch (presence) {
      case json::Presence::required:
        if (v == nullptr) return std::unexpected(json::detail::missing_field(key));
        return read_to(*v, into);
      case json::Presence::optional:
      case json::Presence::omissible:
        if (v == nullptr) return {};
        if (v->is_null()) {
          into.*member = M{};
          return {};
        }
        return read_to(*v, into);
      case json::Presence::defaulted:
        if (v == nullptr) return {};
        if (v->is_null()) {
          // The reader's own words when it refuses null; the table's when it would take it.
          BASE_TRY(read(*v));
          return std::unexpected(json::detail::null_refused(key));
        }
        return read_to(*v, into);
      case json::Presence::or_default:
        if (v == nullptr || v->is_null()) return {};
        return read_to(*v, into);
    }
    return {};
  };
  f.to_value = [to](const R& r, json::NonFinite) { return to(r); };
  f.to_ordered = [to](const R& r, json::NonFinite) -> std::optional<json::Ordered> {
    auto v = to(r);
    if (!v) return std::nullopt;
    return json::Ordered(*v);
  };
  f.node = &json::detail::scalar_node;
  return f;
}

// A field whose numbers that are not finite make only it null, not the record that holds it.
template <class R>
json::Field<R> null_in_place(json::Field<R> f) {
  f.non_finite = nullptr;
  return f;
}

}  // namespace recorder_core::session::manifest::internal
