#include "recorder_core/capture/redact.hpp"

#include <vector>

#include "base/expected.hpp"

namespace recorder_core::capture::redact {

namespace {


const base::json::RecordShape& mark_shape() {
  static const base::json::RecordShape shape{
      .name = "Mark", .fields = {"kind", "x", "y", "width", "height"}, .unknown = base::json::Unknown::skip};
  return shape;
}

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

MarkKind mark_kind_named(std::string_view name) { return base::named<MarkKind>(name).value_or(MarkKind::other); }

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

base::json::Result<Mark> read_mark(const base::json::Value& v) {
  BASE_TAKE(record, base::json::Record::open(v, mark_shape()));
  const base::json::Reader<MarkKind> kind_reader = read_mark_kind;
  const base::json::Reader<std::uint32_t> number = base::json::as_u32;
  Mark mark;
  BASE_TAKE(kind, record.required("kind", kind_reader));
  mark.kind = kind;
  for (auto [field, into] : {std::pair{"x", &mark.x}, std::pair{"y", &mark.y},
                             std::pair{"width", &mark.width}, std::pair{"height", &mark.height}}) {
    BASE_TAKE(n, record.required(field, number));
    *into = n;
  }
  return mark;
}

base::json::Result<std::vector<Mark>> read_marks(const base::json::Value& v) {
  return base::json::list_of<Mark>(read_mark)(v);
}

base::json::Value write_mark(const Mark& mark) {
  return base::json::Value{{"kind", write_mark_kind(mark.kind)},
                           {"x", mark.x},
                           {"y", mark.y},
                           {"width", mark.width},
                           {"height", mark.height}};
}

base::json::Value write_marks(const std::vector<Mark>& marks) {
  base::json::Value out = base::json::Value::array();
  for (const Mark& m : marks) out.push_back(write_mark(m));
  return out;
}

}  // namespace recorder_core::capture::redact
