#pragma once
// Handle and Runtime::spawn bodies; included by tasks.hpp.
#include <utility>

namespace base::tasks {
namespace detail {

template <class T>
struct TaskState {
  std::mutex mutex;
  std::condition_variable_any done;
  std::optional<std::expected<T, Failure>> result;
  bool finished = false;

  void finish(std::expected<T, Failure> r) {
    std::lock_guard lock(mutex);
    result.emplace(std::move(r));
    finished = true;
    done.notify_all();
  }

  std::expected<T, Failure> take() {
    if (!result) return std::unexpected(Failure{"result already taken"});
    std::expected<T, Failure> r = std::move(*result);
    result.reset();
    return r;
  }
};

// Task boundary: whatever the body throws becomes a Failure.
template <class R, class F>
std::expected<R, Failure> run_catching(F& f) {
  try {
    if constexpr (std::is_void_v<R>) {
      std::move(f)();
      return {};
    } else {
      return std::move(f)();
    }
  } catch (const std::exception& e) {
    return std::unexpected(Failure{e.what()});
  } catch (...) {
    return std::unexpected(Failure{"unknown exception"});
  }
}

}  // namespace detail

template <class T>
bool Handle<T>::ready() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

template <class T>
auto Handle<T>::wait() -> Result {
  if (!state_) return std::unexpected(Failure{"empty task handle"});
  std::unique_lock lock(state_->mutex);
  state_->done.wait(lock, [&] { return state_->finished; });
  return state_->take();
}

template <class T>
auto Handle<T>::wait_until(clock::Clock& clock, clock::Instant deadline) -> std::optional<Result> {
  if (!state_) return Result(std::unexpected(Failure{"empty task handle"}));
  std::unique_lock lock(state_->mutex);
  bool in_time = true;
  while (!state_->finished && in_time) in_time = clock.wait_until(lock, state_->done, deadline);
  if (!state_->finished) return std::nullopt;
  return state_->take();
}

template <class F>
auto Runtime::submit(detail::Pool* pool, F&& f) -> Handle<TaskResult<F>> {
  using R = TaskResult<F>;
  static_assert(!std::is_reference_v<R>, "a task answers a value, not a reference");
  auto state = std::make_shared<detail::TaskState<R>>();
  auto job = [state, fn = std::decay_t<F>(std::forward<F>(f))]() mutable {
    state->finish(detail::run_catching<R>(fn));
  };
  if (mode_ == Mode::inline_ || pool == nullptr) {
    job();
  } else {
    enqueue(*pool, detail::Job(std::move(job)));
  }
  return Handle<R>(std::move(state));
}

template <class F>
auto Runtime::spawn(F&& f) -> Handle<TaskResult<F>> {
  return submit(async_.get(), std::forward<F>(f));
}

template <class F>
auto Runtime::spawn_blocking(F&& f) -> Handle<TaskResult<F>> {
  return submit(blocking_.get(), std::forward<F>(f));
}

template <class F>
auto Runtime::run_blocking(F&& f) -> std::expected<TaskResult<F>, Failure> {
  if (on_blocking_thread()) {
    std::decay_t<F> fn(std::forward<F>(f));
    return detail::run_catching<TaskResult<F>>(fn);
  }
  return spawn_blocking(std::forward<F>(f)).wait();
}

}  // namespace base::tasks
