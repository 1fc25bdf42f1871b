#include "recorder_core/capture/redact.hpp"

#include <vector>

namespace recorder_core::capture::redact {

namespace {

// The names a reader offers: "other" is what every name it does not know reads as.
base::json::Error refused(const base::json::Value& v) {
  std::vector<std::string_view> offered;
  for (const auto& [kind, name] : base::names_table<MarkKind>.entries)
    if (kind != MarkKind::other) offered.push_back(name);
  return base::json::detail::enum_error(v, offered);
}

}  // namespace

std::string_view code(MarkKind kind) {
  const std::string_view name = base::code_of(kind);
  return name.empty() ? base::code_of(MarkKind::other) : name;
}

MarkKind mark_kind_named(std::string_view name) {
  return base::named<MarkKind>(name).value_or(MarkKind::other);
}

MarkKind mark_kind_of(pii::FoundKind kind) {
  if (kind == pii::FoundKind::Town) return MarkKind::address;
  return static_cast<MarkKind>(static_cast<std::uint8_t>(kind));
}

base::json::Result<MarkKind> read_mark_kind(const base::json::Value& v) {
  if (v.is_string()) return mark_kind_named(v.get_ref<const std::string&>());
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) return mark_kind_named(v.begin().key());
  return std::unexpected(refused(v));
}

base::json::Value write_mark_kind(MarkKind kind) { return std::string(code(kind)); }

const base::json::Fields<Mark>& json_fields(std::type_identity<Mark>) {
  namespace json = base::json;
  // A name this build does not know reads as `other`; an unknown stored byte writes as it.
  static const json::Fields<Mark> fields{"Mark",
                                         {
                                             json::field("kind", &Mark::kind, kMarkKindField),
                                             json::field("x", &Mark::x),
                                             json::field("y", &Mark::y),
                                             json::field("width", &Mark::width),
                                             json::field("height", &Mark::height),
                                         }};
  return fields;
}

base::json::Result<std::vector<Mark>> read_marks(const base::json::Value& v) {
  return base::json::read<std::vector<Mark>>(v);
}

base::json::Value write_marks(const std::vector<Mark>& marks) { return base::json::to_value(marks); }

}  // namespace recorder_core::capture::redact
