#include "base/tasks.hpp"

#include <openssl/crypto.h>

#include <deque>
#include <thread>
#include <vector>

#include "base/threads.hpp"

namespace base::tasks {
namespace {

// The process-wide runtime's workers end after the clean-up OpenSSL registers at exit, which
// leaves the state it keeps for each still running thread lost: a leak at exit once a worker
// spoke TLS. Without that clean-up OpenSSL frees a thread's state when the thread ends.
[[maybe_unused]] const bool kOpenSslKeepsItsStateToTheEnd = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

namespace detail {

class Pool;
// The pool whose worker the calling thread is; none off every pool.
thread_local const Pool* tl_worker_of = nullptr;

// Worker threads over one queue. Starts `start` threads and grows on demand up to `limit`;
// idle threads stay until the pool stops. Stopping runs everything queued before the threads
// leave; a job that arrives once every thread has left runs on the caller's thread.
class Pool {
 public:
  Pool(std::string name, std::size_t start, std::size_t limit)
      : name_(std::move(name)), limit_(limit < 1 ? 1 : limit) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < start && live_ < limit_; ++i) start_thread();
  }

  ~Pool() { stop(); }

  void enqueue(Job job) {
    std::unique_lock lock(mutex_);
    if (stopping_ && live_ == 0) {
      lock.unlock();
      job();
      return;
    }
    queue_.push_back(std::move(job));
    if (idle_ < queue_.size() && live_ < limit_) start_thread();
    work_.notify_one();
  }

  void stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_.notify_all();
    // Jobs still running may start threads while we join: take turns until none are left.
    while (!threads_.empty()) {
      std::vector<std::jthread> leaving;
      leaving.swap(threads_);
      lock.unlock();
      for (auto& t : leaving) t.join();
      lock.lock();
    }
  }

 private:
  // Called with mutex_ held.
  void start_thread() {
    ++live_;
    threads_.push_back(
        threads::spawn(name_ + "-" + std::to_string(started_++), [this](std::stop_token) { work(); }));
  }

  void work() {
    tl_worker_of = this;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!queue_.empty()) {
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // release what the job holds before taking the lock again
        lock.lock();
        continue;
      }
      if (stopping_) {
        --live_;  // decided under the same lock that enqueue checks
        return;
      }
      ++idle_;
      work_.wait(lock);
      --idle_;
    }
  }

  std::string name_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Job> queue_;
  std::vector<std::jthread> threads_;
  std::size_t live_ = 0;
  std::size_t idle_ = 0;
  std::size_t started_ = 0;
  bool stopping_ = false;
};

}  // namespace detail

Runtime::Runtime(Mode mode, std::size_t async_threads, std::size_t blocking_threads) : mode_(mode) {
  if (mode_ == Mode::threaded) {
    async_ = std::make_unique<detail::Pool>("async", async_threads < 1 ? 1 : async_threads, async_threads);
    blocking_ = std::make_unique<detail::Pool>("blocking", 0, blocking_threads);
  }
}

Runtime::~Runtime() {
  // Async work may still hand work to the blocking pool, so the async pool drains first.
  if (async_) async_->stop();
  if (blocking_) blocking_->stop();
}

bool Runtime::on_blocking_thread() const {
  return blocking_ != nullptr && detail::tl_worker_of == blocking_.get();
}

void Runtime::enqueue(detail::Pool& pool, detail::Job job) { pool.enqueue(std::move(job)); }

base::Seam<Runtime>& runtime_seam() {
  static base::Seam<Runtime> seam([] { return std::make_shared<Runtime>(Mode::threaded); });
  return seam;
}

}  // namespace base::tasks
