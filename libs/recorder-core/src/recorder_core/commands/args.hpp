#pragma once
// A command's page arguments read from the call by key, in the row's order, into C++ values;
// the first one missing or of the wrong shape is named and no body runs.
#include <any>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/commands/command.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {

// Readers of the named argument types, registered by their owners: one for the value and
// one for a list of them.
class Types {
 public:
  using Read = std::function<base::json::Result<std::any>(const base::json::Value&)>;

  template <class T>
  void add(std::string_view name, base::json::Reader<T> read) {
    readers_[std::string(name)] = Pair{
        [read](const base::json::Value& v) -> base::json::Result<std::any> {
          auto r = read(v);
          if (!r) return std::unexpected(r.error());
          return std::any(std::move(*r));
        },
        [list = base::json::list_of<T>(read)](const base::json::Value& v) -> base::json::Result<std::any> {
          auto r = list(v);
          if (!r) return std::unexpected(r.error());
          return std::any(std::move(*r));
        }};
  }
  // None when no owner registered the type: its JSON is handed to the body whole.
  const Read* single(std::string_view name) const;
  const Read* list(std::string_view name) const;

 private:
  struct Pair {
    Read single, list;
  };
  std::map<std::string, Pair, std::less<>> readers_;
};

// The arguments of one call. Builtin kinds read as bool, std::uint64_t, std::uint32_t,
// std::string, shell::Channel and shell::Bytes (lists as std::vector of them); a named type as
// its registered C++ type, or as base::json::Value when none is registered.
class Args {
 public:
  // A required argument; T must be the argument's type.
  template <class T>
  const T& get(std::string_view key) const {
    return std::any_cast<const T&>(*find(key));
  }
  // An optional argument: none when it was missing or null.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const std::any* v = find(key);
    if (!v || !v->has_value()) return std::nullopt;
    return std::any_cast<const T&>(*v);
  }
  bool has(std::string_view key) const;

  void put(std::string_view key, std::any value);

 private:
  const std::any* find(std::string_view key) const;
  std::vector<std::pair<std::string, std::any>> values_;
};

struct ArgError {
  std::string key;
  std::string reason;
};

// The shell's text for an argument that cannot be read.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

std::expected<Args, ArgError> read_args(const Command& command, const shell::Invocation& call,
                                        const Types& types);

}  // namespace recorder_core::commands
