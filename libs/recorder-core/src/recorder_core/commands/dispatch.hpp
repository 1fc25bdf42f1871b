#pragma once
// Command bodies by name over one table, and the invoke handler that reads a call's
// arguments, runs its body on the main thread or as a task, and answers the page.
#include <array>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/commands/args.hpp"
#include "recorder_core/commands/command.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {

// One running call as a body sees it; its arguments come as the body's parameters.
struct Call {
  shell::App app;
  std::string window;  // the calling window's label
};

// A body's refusal, as the page receives it.
struct Refusal {
  base::json::Value value;
};

// A refusal enumeration answers its camelCase code as a JSON string.
template <class E>
Refusal refusal(E e) {
  return Refusal{base::json::Value(std::string(code(e)))};
}

// JSON, raw bytes, or JSON whose object keys keep their order.
using Reply = std::variant<base::json::Value, shell::Bytes, base::json::Ordered>;
using Result = std::expected<Reply, Refusal>;
// A registered body, handed the call and its arguments as read by the row.
using Body = std::function<Result(Call&, const Args&)>;

// What a body that ends by throwing answers.
inline constexpr std::string_view kThrownRefusal = "failed";
inline Refusal thrown_refusal() { return Refusal{base::json::Value(std::string(kThrownRefusal))}; }

// One argument a body reads: the key and the C++ type (read_type), std::optional<T> for an
// optional argument. `arg<bool>("card")`.
template <class T>
struct Param {
  std::string_view key;
};
template <class T>
constexpr Param<T> arg(std::string_view key) {
  return {key};
}

// The arguments a body takes after the Call, in the order of its parameters.
template <class... T>
struct Reads {
  std::array<std::string_view, sizeof...(T)> keys;
};
template <class... T>
constexpr Reads<T...> reads(Param<T>... params) {
  return {{params.key...}};
}

// The bodies registered for one table, and the readers of its named argument types. Each
// owner registers its own, types before the bodies that read them; a row without a body is
// not taken (the page hears "not found").
class Bodies {
 public:
  explicit Bodies(Table table) : table_(table) {}

  // A body that reads no argument. False, and nothing kept, for a name the table does not have.
  bool add(std::string_view name, std::function<Result(Call&)> body);
  // A body that reads `reads` as its parameters:
  //   add("fit_home", reads(arg<bool>("card")), [](Call& c, bool card) -> Result { ... });
  // False, and nothing kept, when the name has no row or a read is not what the row gives (a
  // key it does not declare, another C++ type, optional where it is not or the other way).
  template <class... T, class F>
  bool add(std::string_view name, Reads<T...> reads, F body);
  template <class T>
  void add_type(std::string_view name, base::json::Reader<T> read) {
    types_.add<T>(name, std::move(read));
  }

  const Body* body(std::string_view name) const;
  const Types& types() const { return types_; }
  Table table() const { return table_; }
  // Each refused registration, in words; the table tests expect none.
  const std::vector<std::string>& mismatches() const { return mismatches_; }

 private:
  struct Wanted {
    std::string_view key;
    std::type_index type;
    bool optional;
  };
  template <class T>
  static Wanted wanted(std::string_view key) {
    if constexpr (kIsOptional<T>) {
      return {key, typeid(typename T::value_type), true};
    } else {
      return {key, typeid(T), false};
    }
  }
  // Whether the name has a row that gives every read; a refusal is kept in `mismatches_`.
  bool fits(std::string_view name, const std::vector<Wanted>& reads);

  Table table_;
  std::map<std::string, Body, std::less<>> bodies_;
  Types types_;
  std::vector<std::string> mismatches_;
};

template <class... T, class F>
bool Bodies::add(std::string_view name, Reads<T...> reads, F body) {
  static_assert(
      std::is_invocable_r_v<Result, const F&, Call&, decltype(std::declval<const Args&>().as<T>({}))...>,
      "a body takes the Call, then one parameter per read");
  std::vector<Wanted> wanted_reads;
  [[maybe_unused]] std::size_t i = 0;
  (wanted_reads.push_back(wanted<T>(reads.keys[i++])), ...);
  if (!fits(name, wanted_reads)) return false;
  bodies_[std::string(name)] = [keys = reads.keys, body = std::move(body)](Call& c,
                                                                           const Args& args) -> Result {
    return [&]<std::size_t... I>(std::index_sequence<I...>) { return body(c, args.as<T>(keys[I])...); }
    (std::index_sequence_for<T...>{});
  };
  return true;
}

// Takes a call whose name is a row of the table with a body; false for any other name.
shell::InvokeHandler handler(std::shared_ptr<const Bodies> bodies);

}  // namespace recorder_core::commands
