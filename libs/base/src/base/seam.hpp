#pragma once
// A seam: the one backend of an interface the process uses (a platform service, the file
// system calls, the task runtime), made on first use, that a test may replace for a scope.
//
//   base::Seam<Fs>& fs_seam();                    // a function-local static in the module
//   std::shared_ptr<Fs> fs() { return fs_seam().get(); }
//   auto scoped = fs_seam().scoped(hooked);       // in a test: `hooked` until scope end
//
// A reader holds the backend by shared_ptr for as long as it uses it, so a swap on another
// thread never frees a backend under a call; keep the pointer for one use, not for later.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace base {

template <class I>
class Seam {
 public:
  using Make = std::function<std::shared_ptr<I>()>;

  explicit Seam(Make make_default) : make_default_(std::move(make_default)) {}
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;

  // The backend in use: an installed or scoped one, else the default, made on first use.
  std::shared_ptr<I> get() {
    std::lock_guard lock(mutex_);
    if (!current_) current_ = make_default_();
    return current_;
  }

  // Replaces the backend for the rest of the process (or until the next install or reset).
  void install(std::shared_ptr<I> backend) {
    std::lock_guard lock(mutex_);
    current_ = std::move(backend);
  }

  // Installs `backend` unless one was installed already; true when it was taken.
  bool install_once(std::shared_ptr<I> backend) {
    std::lock_guard lock(mutex_);
    if (installed_) return false;
    installed_ = true;
    current_ = std::move(backend);
    return true;
  }

  // Back to the default, made anew on next use; install_once takes a backend again.
  void reset() {
    std::shared_ptr<I> dropped;
    std::lock_guard lock(mutex_);
    dropped = std::exchange(current_, nullptr);
    installed_ = false;
  }

  // A test's backend until the returned guard ends; the one before comes back then.
  class [[nodiscard]] Scoped {
   public:
    Scoped(Scoped&& other) noexcept
        : seam_(std::exchange(other.seam_, nullptr)), previous_(std::move(other.previous_)) {}
    Scoped& operator=(Scoped&&) = delete;
    ~Scoped() {
      if (seam_ == nullptr) return;
      std::lock_guard lock(seam_->mutex_);
      seam_->current_ = std::move(previous_);
    }

   private:
    friend class Seam;
    Scoped(Seam* seam, std::shared_ptr<I> previous) : seam_(seam), previous_(std::move(previous)) {}
    Seam* seam_;
    std::shared_ptr<I> previous_;
  };

  Scoped scoped(std::shared_ptr<I> backend) {
    std::lock_guard lock(mutex_);
    return Scoped(this, std::exchange(current_, std::move(backend)));
  }
  // A backend the test owns and keeps alive past the guard.
  Scoped scoped(I& borrowed) { return scoped(std::shared_ptr<I>(std::shared_ptr<I>{}, &borrowed)); }

 private:
  Make make_default_;
  std::mutex mutex_;
  std::shared_ptr<I> current_;
  bool installed_ = false;
};

}  // namespace base
