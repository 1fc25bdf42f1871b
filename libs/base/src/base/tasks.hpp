#pragma once
// A small task runtime: an async pool for command bodies, a blocking pool for work that
// waits on I/O, and an inline mode that runs everything at once for tests.
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.hpp"

namespace base::tasks {

// What a task that threw answers instead of its value.
struct Failure {
  std::string message;  // the exception's what(), or "unknown exception"
};

template <class T>
class Handle;  // wait() / wait_until(clock, deadline) / ready(); answers std::expected<T, Failure>

enum class Mode { threaded, inline_ };

class Runtime {
 public:
  // threaded: `async_threads` for the async pool, up to `blocking_threads` for blocking work.
  explicit Runtime(Mode mode = Mode::threaded, std::size_t async_threads = 2, std::size_t blocking_threads = 16);
  ~Runtime();  // finishes queued work, then joins

  template <class F>
  auto spawn(F&& f) -> Handle<std::invoke_result_t<F>>;
  template <class F>
  auto spawn_blocking(F&& f) -> Handle<std::invoke_result_t<F>>;

  Mode mode() const;
};

// The process's runtime (threaded), made on first use; tests may install an inline one.
Runtime& runtime();
void set_runtime_for_tests(Runtime* r);

}  // namespace base::tasks
