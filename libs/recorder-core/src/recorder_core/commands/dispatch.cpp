#include "recorder_core/commands/dispatch.hpp"

#include <exception>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/tasks.hpp"

namespace recorder_core::commands {

bool Bodies::add(std::string_view name, std::function<Result(Call&)> body) {
  if (!body || !fits(name, {})) return false;
  bodies_[std::string(name)] = [body = std::move(body)](Call& c, const Args&) { return body(c); };
  return true;
}

bool Bodies::fits(std::string_view name, const std::vector<Wanted>& reads) {
  const Command* row = find(table_, name);
  if (!row) {
    mismatches_.push_back(fmt::format("`{}` has no row", name));
    return false;
  }
  for (const Wanted& w : reads) {
    const Arg* declared = nullptr;
    for (const Arg& a : row->args)
      if (a.key == w.key) declared = &a;
    std::string_view wrong;
    if (!declared) {
      wrong = "which its row does not declare";
    } else if (w.optional != declared->optional) {
      wrong = declared->optional ? "as required, but its row has it optional"
                                 : "as optional, but its row requires it";
    } else if (w.type != read_type(*declared, types_)) {
      wrong = "as another C++ type than its row's";
    }
    if (wrong.empty()) continue;
    mismatches_.push_back(fmt::format("`{}` reads `{}` {}", name, w.key, wrong));
    return false;
  }
  return true;
}

const Body* Bodies::body(std::string_view name) const {
  auto it = bodies_.find(name);
  return it == bodies_.end() ? nullptr : &it->second;
}

namespace {

// Reads the arguments, runs the body and answers: the call's one task boundary.
void run(const Command& command, const Body& body, const Types& types, shell::App app,
         const shell::Invocation& call) {
  shell::Responder responder = call.responder;
  auto args = read_args(command, call, types);
  if (!args) {
    responder.reject(invalid_args(args.error().key, command.name, args.error().reason));
    return;
  }
  Call c{std::move(app), call.window};
  try {
    Result r = body(c, *args);
    if (!r)
      responder.reject(std::move(r.error().value));
    else if (auto* bytes = std::get_if<shell::Bytes>(&*r))
      responder.resolve_bytes(std::move(*bytes));
    else if (auto* ordered = std::get_if<base::json::Ordered>(&*r))
      responder.resolve_ordered(std::move(*ordered));
    else
      responder.resolve(std::move(std::get<base::json::Value>(*r)));
  } catch (const std::exception& e) {
    base::log::error("command {} failed: {}", command.name, e.what());
    responder.reject(thrown_refusal().value);
  } catch (...) {
    base::log::error("command {} failed", command.name);
    responder.reject(thrown_refusal().value);
  }
}

}  // namespace

shell::InvokeHandler handler(std::shared_ptr<const Bodies> bodies) {
  return [bodies = std::move(bodies)](shell::App& app, shell::Invocation& call) {
    const Command* command = find(bodies->table(), call.command);
    const Body* body = command ? bodies->body(call.command) : nullptr;
    if (!body) return false;
    if (command->runs == Runs::main) {
      run(*command, *body, bodies->types(), app, call);
      return true;
    }
    // The bodies object outlives the task: the task holds it.
    auto task = [bodies, command, body, app, call] { run(*command, *body, bodies->types(), app, call); };
    if (command->runs == Runs::blocking)
      (void)base::tasks::runtime()->spawn_blocking(std::move(task));
    else
      (void)base::tasks::runtime()->spawn(std::move(task));
    return true;
  };
}

}  // namespace recorder_core::commands
