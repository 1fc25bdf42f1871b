#pragma once
// A small task runtime: an async pool for command bodies, a blocking pool for work that
// waits on I/O, and an inline mode that runs everything at once for tests.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "base/clock.hpp"
#include "base/seam.hpp"

namespace base::tasks {

// What a task that threw answers instead of its value.
struct Failure {
  std::string message;  // the exception's what(), or "unknown exception"
};

namespace detail {
template <class T>
struct TaskState;
class Pool;
using Job = std::move_only_function<void()>;
}  // namespace detail

// The answer of a spawned task. Movable; dropping it without waiting leaves the task running
// to its end. The result is taken once: a second wait() answers a Failure.
template <class T>
class Handle {
 public:
  using Result = std::expected<T, Failure>;

  Handle() = default;
  explicit Handle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  // True once the task has finished (with a value or a Failure).
  bool ready() const;
  // Blocks until the task finishes and takes its result.
  Result wait();
  // Takes the result if the task finishes before `deadline` on `clock`; none otherwise (the
  // handle can be waited on again).
  std::optional<Result> wait_until(clock::Clock& clock, clock::Instant deadline);

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

enum class Mode { threaded, inline_ };

template <class F>
using TaskResult = std::invoke_result_t<std::decay_t<F>>;

class Runtime {
 public:
  // threaded: `async_threads` for the async pool, up to `blocking_threads` for blocking work
  // (each at least one). inline_: every task runs at once on the caller's thread.
  explicit Runtime(Mode mode = Mode::threaded, std::size_t async_threads = 2,
                   std::size_t blocking_threads = 16);
  ~Runtime();  // finishes queued work, then joins
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  template <class F>
  auto spawn(F&& f) -> Handle<TaskResult<F>>;
  template <class F>
  auto spawn_blocking(F&& f) -> Handle<TaskResult<F>>;
  // Runs `f` on the blocking pool and waits for it. On a thread of that pool already it runs
  // `f` at once: a blocking task that waited there for another would hold two of its threads,
  // and a full pool of such waits would never end.
  template <class F>
  auto run_blocking(F&& f) -> std::expected<TaskResult<F>, Failure>;

  Mode mode() const { return mode_; }
  // Whether the calling thread is one of this runtime's blocking threads.
  bool on_blocking_thread() const;

 private:
  template <class F>
  auto submit(detail::Pool* pool, F&& f) -> Handle<TaskResult<F>>;
  void enqueue(detail::Pool& pool, detail::Job job);

  Mode mode_;
  std::unique_ptr<detail::Pool> async_;
  std::unique_ptr<detail::Pool> blocking_;
};

// The process's runtime (threaded), made on first use; tests put in an inline one for a scope
// (`runtime_seam().scoped(inline_runtime)`).
base::Seam<Runtime>& runtime_seam();
inline std::shared_ptr<Runtime> runtime() { return runtime_seam().get(); }

}  // namespace base::tasks

#include "base/tasks.inl"
