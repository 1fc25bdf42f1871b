#pragma once
// Command bodies by name over one table, and the invoke handler that reads a call's
// arguments, runs its body on the main thread or as a task, and answers the page.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"
#include "recorder_core/commands/args.hpp"
#include "recorder_core/commands/command.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {

// One running call as a body sees it.
struct Call {
  shell::App app;
  std::string window;  // the calling window's label
  Args args;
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
using Body = std::function<Result(Call&)>;

// What a body that ends by throwing answers.
inline constexpr std::string_view thrown_refusal = "failed";

// The bodies registered for one table, and the readers of its named argument types. Each
// owner registers its own; a row without a body is not taken (the page hears "not found").
class Bodies {
 public:
  explicit Bodies(Table table) : table_(table) {}

  // False, and nothing kept, for a name the table does not have.
  bool add(std::string_view name, Body body);
  template <class T>
  void add_type(std::string_view name, base::json::Reader<T> read) {
    types_.add<T>(name, std::move(read));
  }

  const Body* body(std::string_view name) const;
  const Types& types() const { return types_; }
  Table table() const { return table_; }

 private:
  Table table_;
  std::map<std::string, Body, std::less<>> bodies_;
  Types types_;
};

// Takes a call whose name is a row of the table with a body; false for any other name.
shell::InvokeHandler handler(std::shared_ptr<const Bodies> bodies);

}  // namespace recorder_core::commands
