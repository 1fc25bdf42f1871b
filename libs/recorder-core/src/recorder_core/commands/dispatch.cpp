#include "recorder_core/commands/dispatch.hpp"

#include <cstdio>
#include <exception>

#include "base/tasks.hpp"

namespace recorder_core::commands {

bool Bodies::add(std::string_view name, Body body) {
  if (!find(table_, name) || !body) return false;
  bodies_[std::string(name)] = std::move(body);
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
  Call c{std::move(app), call.window, std::move(*args)};
  try {
    Result r = body(c);
    if (!r)
      responder.reject(std::move(r.error().value));
    else if (auto* bytes = std::get_if<shell::Bytes>(&*r))
      responder.resolve_bytes(std::move(*bytes));
    else if (auto* ordered = std::get_if<base::json::Ordered>(&*r))
      responder.resolve_ordered(std::move(*ordered));
    else
      responder.resolve(std::move(std::get<base::json::Value>(*r)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command %.*s failed: %s\n", static_cast<int>(command.name.size()),
                 command.name.data(), e.what());
    responder.reject(base::json::Value(std::string(thrown_refusal)));
  } catch (...) {
    std::fprintf(stderr, "command %.*s failed\n", static_cast<int>(command.name.size()), command.name.data());
    responder.reject(base::json::Value(std::string(thrown_refusal)));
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
    (void)base::tasks::runtime()->spawn(
        [bodies, command, body, app, call] { run(*command, *body, bodies->types(), app, call); });
    return true;
  };
}

}  // namespace recorder_core::commands
