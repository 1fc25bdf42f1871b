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
#include <typeindex>
#include <utility>
#include <vector>

#include "base/expected.hpp"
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
    readers_.insert_or_assign(std::string(name),
                              Named{[read](const base::json::Value& v) -> base::json::Result<std::any> {
                                      BASE_TAKE(value, read(v));
                                      return std::any(std::move(value));
                                    },
                                    [list = base::json::list_of<T>(read)](
                                        const base::json::Value& v) -> base::json::Result<std::any> {
                                      BASE_TAKE(values, list(v));
                                      return std::any(std::move(values));
                                    },
                                    typeid(T), typeid(std::vector<T>)});
  }
  // None when no owner registered the type: its JSON is handed to the body whole.
  const Read* single(std::string_view name) const;
  const Read* list(std::string_view name) const;
  // The C++ type the registered type reads as, or its list; none when it is not registered.
  std::optional<std::type_index> type_of(std::string_view name, bool list) const;

 private:
  struct Named {
    Read single, list;
    std::type_index single_type, list_type;
  };
  std::map<std::string, Named, std::less<>> readers_;
};

// The C++ type an argument of a row reads as: bool, std::uint64_t, std::uint32_t, std::string,
// shell::Channel and shell::Bytes (lists as std::vector of them); a named type as its
// registered C++ type, or as base::json::Value when none is registered.
std::type_index read_type(const Arg& arg, const Types& types);

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// The arguments of one call. Only the dispatch reads them, for the body's parameters, with
// the types its registration checked against the row.
class Args {
 public:
  // T is the argument's type; std::optional<T> for an optional one: none when missing or null.
  template <class T>
  decltype(auto) as(std::string_view key) const {
    const std::any* v = find(key);
    if constexpr (kIsOptional<T>) {
      if (!v || !v->has_value()) return T{};
      return T(std::any_cast<const typename T::value_type&>(*v));
    } else {
      return std::any_cast<const T&>(*v);
    }
  }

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
