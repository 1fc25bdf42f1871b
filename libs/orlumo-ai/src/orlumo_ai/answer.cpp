#include "orlumo_ai/answer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json_fields.hpp"
#include "base/unicode.hpp"
#include "orlumo_ai/plain.hpp"
#include "orlumo_ai/text.hpp"

namespace orlumo_ai::answer {

// What a suggestion that passed the shapes is read for; other keys are passed over.
const base::json::Fields<PickedPreview>& json_fields(std::type_identity<PickedPreview>) {
  static const base::json::Fields<PickedPreview> kFields{
      "PickedPreview",
      {base::json::field("title", &PickedPreview::title), base::json::field("body", &PickedPreview::body)},
      {.array_form = false}};
  return kFields;
}

const base::json::Fields<Picked>& json_fields(std::type_identity<Picked>) {
  static const base::json::Fields<Picked> kFields{
      "Picked",
      {
          base::json::field("action", &Picked::action),
          base::json::field("targetStepIndex", &Picked::target_step_index),
          base::json::field("preview", &Picked::preview),
      },
      {.array_form = false}};
  return kFields;
}

namespace {

using base::json::Value;
using contract::Field;
using contract::Kind;

constexpr std::string_view kFence = "```";
constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

// A JSON number with a whole value within 2^53 - 1, whatever its lexical kind.
std::optional<std::int64_t> whole_number(const Value& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > std::uint64_t(kMaxSafeInteger)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < -kMaxSafeInteger || i > kMaxSafeInteger) return std::nullopt;
    return i;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > double(kMaxSafeInteger))
      return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

bool passes(const Value& v, const Field& f, const contract::AnswerShape& shapes) {
  switch (f.type) {
    case Kind::string: {
      if (!v.is_string()) return false;
      const auto& s = v.get_ref<const std::string&>();
      if (f.min_length && base::unicode::count_utf16(s) < *f.min_length) return false;
      if (f.one_of && std::find(f.one_of->begin(), f.one_of->end(), s) == f.one_of->end()) return false;
      return true;
    }
    case Kind::integer: {
      auto n = whole_number(v);
      return n && (!f.minimum || *n >= *f.minimum);
    }
    case Kind::object: {
      const contract::Shape* shape = f.shape ? shapes.named(*f.shape) : nullptr;
      return v.is_object() && shape && matches_object(v, *shape, shapes);
    }
    case Kind::array: {
      const contract::Shape* shape = f.items ? shapes.named(*f.items) : nullptr;
      if (!v.is_array() || !shape) return false;
      return std::all_of(v.begin(), v.end(),
                         [&](const Value& e) { return e.is_object() && matches_object(e, *shape, shapes); });
    }
  }
  return false;
}

bool present(const Value& o, std::string_view key) {
  auto it = o.find(key);
  return it != o.end() && !it->is_null();
}

std::optional<Picked> pick(const Value& v) {
  auto picked = base::json::read<Picked>(v);
  if (!picked) return std::nullopt;
  return std::move(*picked);
}

// 1-based to 0-based; a saturating conversion, since casting an out-of-range double is undefined.
std::optional<std::size_t> index_of(double t) {
  std::uint64_t u;
  if (!(t > 0))
    u = 0;  // negative and NaN
  else if (t >= 18446744073709551616.0)
    u = std::numeric_limits<std::uint64_t>::max();
  else
    u = static_cast<std::uint64_t>(t);
  if (u == 0) return std::nullopt;
  return static_cast<std::size_t>(u - 1);
}

}  // namespace

std::string_view extract_json(std::string_view text) {
  std::string_view u = text::js_trim(text);
  if (u.size() >= 3) {
    if (u.size() >= 7 && u.starts_with("```json"))
      u.remove_prefix(7);
    else if (u.starts_with(kFence))
      u.remove_prefix(3);
    if (u.size() >= 3 && u.ends_with(kFence)) u.remove_suffix(3);
  }
  u = text::js_trim(u);
  std::size_t open = u.find('{');
  if (open == std::string_view::npos) return u;
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = open; i < u.size(); ++i) {
    char c = u[i];
    if (escaped) {
      escaped = false;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (c == '\\' && in_string) {
      escaped = true;
    } else if (!in_string && c == '{') {
      ++depth;
    } else if (!in_string && c == '}') {
      if (depth == 1) return u.substr(open, i - open + 1);
      --depth;
    }
  }
  return u.substr(open);
}

std::string sanitize_json_string_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (escaped) {
      out += c;
      escaped = false;
    } else if (!in_string) {
      out += c;
      if (c == '"') in_string = true;
    } else if (c == '"') {
      out += c;
      in_string = false;
    } else if (c == '\\') {
      out += c;
      escaped = true;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

bool matches_object(const Value& object, const contract::Shape& shape, const contract::AnswerShape& shapes) {
  if (!object.is_object()) return false;
  for (const auto& [key, value] : object.items())
    if (!shape.contains(key)) return false;
  for (const auto& [name, field] : shape) {
    auto it = object.find(name);
    if (it == object.end()) {
      if (field.required) return false;
    } else if (it->is_null()) {
      if (!field.nullable) return false;
    } else if (!passes(*it, field, shapes)) {
      return false;
    }
  }
  return true;
}

std::expected<std::vector<Suggestion>, error::Refusal> suggestions(std::string_view text,
                                                                   std::span<const prompt::StepText> sent) {
  const auto bad = std::unexpected(error::Refusal::bad_answer);
  const contract::Prompts& contract = contract::PROMPTS();
  const contract::Caps& caps = contract::CAPS();

  base::json::ReadOptions options;
  options.max_depth = 128;
  options.duplicates = base::json::Duplicates::last_wins;
  auto root = base::json::parse(sanitize_json_string_newlines(extract_json(text)), options);
  if (!root || !root->is_object()) return bad;
  auto list = root->find("suggestions");
  if (list == root->end() || !list->is_array()) return bad;

  for (const Value& e : *list) {
    if (!matches_object(e, contract.answer.suggestion, contract.answer)) return bad;
    const auto& action = e["action"].get_ref<const std::string&>();
    if ((action == "update" || action == "retype") && !present(e, "targetStepIndex")) return bad;
    if (action == "insert" && !present(e, "insertAfterIndex")) return bad;
  }

  std::vector<Suggestion> kept;
  std::vector<bool> taken(sent.size(), false);
  const auto& targeted = contract.answer.targeted_actions;
  for (const Value& e : *list) {
    auto p = pick(e);
    if (!p) return bad;
    if (std::find(targeted.begin(), targeted.end(), p->action) == targeted.end()) continue;
    if (!p->target_step_index) continue;
    auto index = index_of(*p->target_step_index);
    if (!index || *index >= sent.size() || taken[*index]) continue;
    std::string title = text::capped(plain::plain(p->preview.title), caps.title);
    if (title.empty()) continue;
    std::string description = text::capped(plain::plain(p->preview.body), caps.description);
    if (title == sent[*index].title && description == sent[*index].description) continue;
    taken[*index] = true;
    kept.push_back(Suggestion{std::move(title), std::move(description), *index});
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Suggestion& a, const Suggestion& b) { return a.index < b.index; });
  return kept;
}

}  // namespace orlumo_ai::answer
