#include "recorder_core/commands/args.hpp"

#include <fmt/format.h>

namespace recorder_core::commands {

namespace json = base::json;

const Types::Read* Types::single(std::string_view name) const {
  auto it = readers_.find(name);
  return it == readers_.end() ? nullptr : &it->second.single;
}

const Types::Read* Types::list(std::string_view name) const {
  auto it = readers_.find(name);
  return it == readers_.end() ? nullptr : &it->second.list;
}

std::optional<std::type_index> Types::type_of(std::string_view name, bool list) const {
  auto it = readers_.find(name);
  if (it == readers_.end()) return std::nullopt;
  return list ? it->second.list_type : it->second.single_type;
}

std::type_index read_type(const Arg& arg, const Types& types) {
  // Beside `read_value` below: the two say the same of every kind.
  switch (arg.kind) {
    case ArgKind::boolean:
      return arg.list ? typeid(std::vector<bool>) : typeid(bool);
    case ArgKind::unsigned_:
      return arg.list ? typeid(std::vector<std::uint64_t>) : typeid(std::uint64_t);
    case ArgKind::u32:
      return arg.list ? typeid(std::vector<std::uint32_t>) : typeid(std::uint32_t);
    case ArgKind::string:
      return arg.list ? typeid(std::vector<std::string>) : typeid(std::string);
    case ArgKind::value:
      return types.type_of(arg.type, arg.list).value_or(typeid(json::Value));
    case ArgKind::channel:
      return typeid(shell::Channel);
    case ArgKind::raw:
      return typeid(shell::Bytes);
  }
  return typeid(void);
}

void Args::put(std::string_view key, std::any value) {
  values_.emplace_back(std::string(key), std::move(value));
}

const std::any* Args::find(std::string_view key) const {
  for (const auto& [k, v] : values_)
    if (k == key) return &v;
  return nullptr;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

namespace {

template <class T>
json::Result<std::any> boxed(const json::Value& v, json::Result<T> (*read)(const json::Value&), bool list) {
  if (list) {
    BASE_TAKE(values, json::list_of<T>(read)(v));
    return std::any(std::move(values));
  }
  BASE_TAKE(value, read(v));
  return std::any(std::move(value));
}

json::Result<std::any> read_value(const Arg& arg, const json::Value& v, const Types& types) {
  switch (arg.kind) {
    case ArgKind::boolean:
      return boxed<bool>(v, json::as_bool, arg.list);
    case ArgKind::unsigned_:
      return boxed<std::uint64_t>(v, json::as_u64, arg.list);
    case ArgKind::u32:
      return boxed<std::uint32_t>(v, json::as_u32, arg.list);
    case ArgKind::string:
      return boxed<std::string>(v, json::as_string, arg.list);
    case ArgKind::value: {
      const Types::Read* read = arg.list ? types.list(arg.type) : types.single(arg.type);
      if (read) return (*read)(v);
      if (arg.list && !v.is_array())
        return std::unexpected(json::Error{"invalid type: " + json::describe(v) + ", expected a sequence"});
      return std::any(v);
    }
    case ArgKind::channel:
    case ArgKind::raw:
      break;
  }
  return std::unexpected(json::Error{"not a JSON argument"});
}

}  // namespace

std::expected<Args, ArgError> read_args(const Command& command, const shell::Invocation& call,
                                        const Types& types) {
  Args args;
  // A call without arguments reads as an empty object: optional ones are none.
  static const json::Value kNoArgs = json::Value::object();
  const json::Value* object = call.args();
  if (object && object->is_null()) object = &kNoArgs;
  for (const Arg& arg : command.args) {
    if (arg.kind == ArgKind::raw) {
      const shell::Bytes* raw = call.raw();
      if (!raw && arg.optional) {
        args.put(arg.key, std::any{});
        continue;
      }
      if (!raw) return std::unexpected(ArgError{std::string(arg.key), "expected a raw body"});
      args.put(arg.key, *raw);
      continue;
    }
    if (!object)
      return std::unexpected(ArgError{std::string(arg.key), "expected a JSON object of arguments"});
    if (!object->is_object())
      return std::unexpected(ArgError{std::string(arg.key), "invalid type: " + json::describe(*object) +
                                                                ", expected a map of arguments"});
    auto it = object->find(std::string(arg.key));
    if (it == object->end() || it->is_null()) {
      if (arg.optional) {
        args.put(arg.key, std::any{});
        continue;
      }
      return std::unexpected(
          ArgError{std::string(arg.key), fmt::format("missing required key `{}`", arg.key)});
    }
    if (arg.kind == ArgKind::channel) {
      auto channel = call.channel(arg.key);
      if (!channel)
        return std::unexpected(
            ArgError{std::string(arg.key), "invalid type: " + json::describe(*it) + ", expected a channel"});
      args.put(arg.key, *channel);
      continue;
    }
    auto named = [&arg](json::Error e) { return ArgError{std::string(arg.key), std::move(e.message)}; };
    BASE_TAKE(value, read_value(arg, *it, types), named);
    args.put(arg.key, std::move(value));
  }
  return args;
}

}  // namespace recorder_core::commands
