#include "orlumo_ai/contract.hpp"

#include <cstdlib>
#include <limits>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "orlumo_ai/contract_files.hpp"

namespace orlumo_ai::contract {

namespace {

using base::json::Value;

template <class T>
using Read = std::expected<T, ParseError>;

std::unexpected<ParseError> fail(std::string message) {
  return std::unexpected(ParseError{std::move(message)});
}

base::json::ReadOptions read_options() {
  base::json::ReadOptions o;
  o.max_depth = 128;
  o.duplicates = base::json::Duplicates::last_wins;
  return o;
}

// A member read with its path, so a failure names where the contract is wrong.
struct At {
  const Value* v;
  std::string path;

  Read<const Value*> member(std::string_view key) const {
    std::string p = path.empty() ? std::string(key) : path + "." + std::string(key);
    if (!v->is_object())
      return fail("`" + (path.empty() ? std::string("(top)") : path) + "` is not an object");
    auto it = v->find(key);
    if (it == v->end()) return fail("missing field `" + p + "`");
    return &*it;
  }
  std::string child(std::string_view key) const {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  Read<std::string> string(std::string_view key) const {
    BASE_TAKE(m, member(key));
    if (!m->is_string()) return fail("`" + child(key) + "` is not a string");
    return m->get<std::string>();
  }
  Read<std::vector<std::string>> strings(std::string_view key) const {
    BASE_TAKE(m, member(key));
    return strings_of(*m, child(key));
  }
  Read<At> object(std::string_view key) const {
    BASE_TAKE(m, member(key));
    if (!m->is_object()) return fail("`" + child(key) + "` is not an object");
    return At{m, child(key)};
  }

  static Read<std::vector<std::string>> strings_of(const Value& v, const std::string& path) {
    if (!v.is_array()) return fail("`" + path + "` is not a list of strings");
    std::vector<std::string> out;
    for (const Value& e : v) {
      if (!e.is_string()) return fail("`" + path + "` is not a list of strings");
      out.push_back(e.get<std::string>());
    }
    return out;
  }
};

Read<Kind> kind_of(const Value& v, const std::string& path) {
  if (v.is_string()) {
    if (auto kind = base::named<Kind>(v.get_ref<const std::string&>())) return *kind;
  }
  return fail("`" + path + "` is not one of `string`, `integer`, `object`, `array`");
}

Read<Field> field_of(const At& at) {
  Field f;
  BASE_TAKE(type, at.member("type"));
  BASE_TAKE(kind, kind_of(*type, at.child("type")));
  f.type = kind;
  for (const auto& [key, value] : at.v->items()) {
    std::string p = at.child(key);
    if (key == "required" || key == "nullable") {
      if (!value.is_boolean()) return fail("`" + p + "` is not a boolean");
      (key == "required" ? f.required : f.nullable) = value.get<bool>();
    } else if (key == "minLength") {
      if (!value.is_number_unsigned()) return fail("`" + p + "` is not an unsigned integer");
      f.min_length = value.get<std::uint64_t>();
    } else if (key == "minimum") {
      if (value.is_number_integer() && !value.is_number_unsigned()) {
        f.minimum = value.get<std::int64_t>();
      } else if (value.is_number_unsigned() &&
                 value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        f.minimum = static_cast<std::int64_t>(value.get<std::uint64_t>());
      } else {
        return fail("`" + p + "` is not a signed 64-bit integer");
      }
    } else if (key == "oneOf") {
      BASE_TAKE(list, At::strings_of(value, p));
      f.one_of = std::move(list);
    } else if (key == "shape" || key == "items") {
      if (!value.is_string()) return fail("`" + p + "` is not a string");
      (key == "shape" ? f.shape : f.items) = value.get<std::string>();
    }
  }
  return f;
}

Read<Shape> shape_of(const At& at, std::string_view key) {
  BASE_TAKE(obj, at.object(key));
  Shape shape;
  for (const auto& [name, rule] : obj.v->items()) {
    if (name == "$comment") continue;
    std::string p = obj.child(name);
    if (!rule.is_object()) return fail("`" + p + "` is not a field rule");
    BASE_TAKE(f, field_of(At{&rule, p}));
    shape.emplace(name, std::move(f));
  }
  return shape;
}

// Reads every member in turn; the first failure ends the read.
Read<Prompts> prompts_of(const Value& root) {
  Prompts p;
  At top{&root, ""};
  if (!root.is_object()) return fail("the contract is not an object");
  BASE_ASSIGN(p.improve_steps_system, top.string("improveStepsSystem"));

  BASE_TAKE(builder, top.object("builderUser"));
  BASE_ASSIGN(p.builder_user.focused, builder.string("focused"));
  BASE_ASSIGN(p.builder_user.step_number_separator, builder.string("stepNumberSeparator"));

  BASE_TAKE(draft, top.object("draftPolish"));
  BASE_ASSIGN(p.draft_polish.rules, draft.string("rules"));
  BASE_ASSIGN(p.draft_polish.system, draft.string("system"));
  BASE_TAKE(context, draft.object("context"));
  BASE_ASSIGN(p.draft_polish.context.lines, context.strings("lines"));
  BASE_ASSIGN(p.draft_polish.context.step, context.string("step"));
  BASE_ASSIGN(p.draft_polish.context.guide_kind, context.string("guideKind"));
  BASE_ASSIGN(p.draft_polish.context.step_type, context.string("stepType"));

  BASE_ASSIGN(p.json_suffix, top.string("jsonSuffix"));

  BASE_TAKE(answer, top.object("answer"));
  BASE_ASSIGN(p.answer.suggestion, shape_of(answer, "suggestion"));
  BASE_ASSIGN(p.answer.preview, shape_of(answer, "preview"));
  BASE_ASSIGN(p.answer.decision_option, shape_of(answer, "decisionOption"));
  BASE_ASSIGN(p.answer.targeted_actions, answer.strings("targetedActions"));
  return p;
}

[[noreturn]] void stop(std::string_view message, std::string_view detail) {
  if (detail.empty())
    base::log::error("{}", message);
  else
    base::log::error("{}: {}", message, detail);
  std::abort();
}

std::string_view embedded(std::string_view path) {
  const base::embed::File* f = orlumo_ai::embedded::find(path);
  if (!f) stop("the build carries no embedded file", path);
  return f->bytes;
}

std::string parse_failure(const base::json::ReadError& e) {
  return e.message + " at byte " + std::to_string(e.offset);
}

}  // namespace

const Shape* AnswerShape::named(std::string_view name) const {
  if (name == "suggestion") return &suggestion;
  if (name == "preview") return &preview;
  if (name == "decisionOption") return &decision_option;
  return nullptr;
}

std::expected<Prompts, ParseError> parse_prompts(std::string_view text) {
  BASE_TAKE(root, base::json::parse(text, read_options()),
            [](const base::json::ReadError& e) { return ParseError{parse_failure(e)}; });
  return prompts_of(root);
}

std::expected<Caps, CapsError> parse_caps(std::string_view text) {
  BASE_TAKE(root, base::json::parse(text, read_options()), [](const base::json::ReadError& e) {
    return CapsError{CapsFailure::not_json, parse_failure(e)};
  });
  static constexpr std::string_view kBasePath = "/endpoints/polishSteps/request/fields/steps/";
  auto cap = [&](std::string_view rest) -> std::expected<std::uint64_t, CapsError> {
    std::string pointer = std::string(kBasePath) + std::string(rest);
    const Value* v = &root;
    std::string_view walk = std::string_view(pointer).substr(1);
    for (;;) {
      std::size_t slash = walk.find('/');
      std::string_view key = walk.substr(0, slash);
      if (!v->is_object()) return std::unexpected(CapsError{CapsFailure::no_cap, pointer});
      auto it = v->find(key);
      if (it == v->end()) return std::unexpected(CapsError{CapsFailure::no_cap, pointer});
      v = &*it;
      if (slash == std::string_view::npos) break;
      walk = walk.substr(slash + 1);
    }
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() == 0) return 0;  // "-0"
    return std::unexpected(CapsError{CapsFailure::no_cap, pointer});
  };
  Caps caps;
  BASE_ASSIGN(caps.steps, cap("maxItems"));
  BASE_ASSIGN(caps.title, cap("caps/title"));
  BASE_ASSIGN(caps.description, cap("caps/description"));
  return caps;
}

Prompts prompts_or_stop(std::string_view text) {
  auto p = parse_prompts(text);
  if (!p) stop("ai-prompts.json reads as the contract", p.error().message);
  return std::move(*p);
}

Caps caps_or_stop(std::string_view text) {
  auto c = parse_caps(text);
  if (!c) {
    if (c.error().failure == CapsFailure::not_json) stop("capture-api.json reads as JSON", c.error().detail);
    stop("capture-api.json names this cap", c.error().detail);
  }
  return *c;
}

const Prompts& PROMPTS() {
  // Initialised once; later readers share it without a lock.
  static const Prompts kPrompts = prompts_or_stop(embedded("ai-prompts.json"));
  return kPrompts;
}

const Caps& CAPS() {
  static const Caps kCaps = caps_or_stop(embedded("capture-api.json"));
  return kCaps;
}

}  // namespace orlumo_ai::contract
