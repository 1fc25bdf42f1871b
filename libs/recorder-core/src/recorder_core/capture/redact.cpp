#include "recorder_core/capture/redact.hpp"

namespace recorder_core::capture::redact {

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
  // What names no kind at all is refused in the table's words, which list no names for it.
  return base::json::read<MarkKind>(v);
}

base::json::Value write_mark_kind(MarkKind kind) { return std::string(code(kind)); }

const base::json::Fields<Mark>& json_fields(std::type_identity<Mark>) {
  namespace json = base::json;
  // A name this build does not know reads as `other`; an unknown stored byte writes as it.
  static const json::Fields<Mark> kFields{"Mark",
                                         {
                                             json::field("kind", &Mark::kind, kMarkKindField),
                                             json::field("x", &Mark::x),
                                             json::field("y", &Mark::y),
                                             json::field("width", &Mark::width),
                                             json::field("height", &Mark::height),
                                         }};
  return kFields;
}

}  // namespace recorder_core::capture::redact
