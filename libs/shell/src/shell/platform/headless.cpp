#include "shell/platform/headless.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

namespace shell::platform {

std::shared_ptr<Headless> Headless::make(Options options) {
  return std::make_shared<Headless>(std::move(options));
}

namespace {

sigset_t exit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// A thread that libraries start before main (and so with the signals open) may be handed an
// exit signal: it is passed on to the signal thread instead of ending the process.
std::atomic<bool> g_forwarding{false};
std::atomic<int> g_early{0};
pthread_t g_signal_thread;

void forward(int sig) {
  if (g_forwarding.load())
    pthread_kill(g_signal_thread, sig);
  else
    g_early.store(sig);
}

}  // namespace

Headless::Headless(Options options)
    : Backend(options),
      blocking_(options.blocking),
      exit_on_signals_(options.blocking && options.exit_on_signals) {
  // Blocked before the shell starts its threads, so every thread inherits it and only the
  // signal thread below takes them.
  if (exit_on_signals_) {
    sigset_t set = exit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction passed {};
    passed.sa_handler = forward;
    sigemptyset(&passed.sa_mask);
    sigaction(SIGINT, &passed, nullptr);
    sigaction(SIGTERM, &passed, nullptr);
  }
}

bool Headless::run_loop_impl() {
  if (!blocking_) {
    pump();
    return loop_ended();
  }
  if (exit_on_signals_) {
    std::weak_ptr<Backend> weak = weak_from_this();
    std::thread([weak] {
      g_signal_thread = pthread_self();
      g_forwarding = true;
      if (g_early.exchange(0) != 0)
        if (auto b = weak.lock()) b->request_exit(0, false);
      sigset_t set = exit_signals();
      int sig = 0;
      while (sigwait(&set, &sig) == 0) {
        auto b = weak.lock();
        if (!b) return;
        b->request_exit(0, false);
      }
    }).detach();
  }
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (stopped_) return true;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void Headless::pump() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

bool Headless::post_impl(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_all();
  return true;
}

void Headless::stop_loop_impl() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(queue_);
  }
  cv_.notify_all();
}

std::size_t Headless::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool Headless::wait_for_queued(std::size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return queue_.size() >= n; });
}

void Headless::set_active(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
}

void Headless::set_key_window(bool key) {
  std::lock_guard lock(mutex_);
  key_window_ = key;
}

void Headless::fail_window(std::string label, std::string error) {
  std::lock_guard lock(mutex_);
  failing_[std::move(label)] = std::move(error);
}

std::vector<std::string> Headless::created_windows() const {
  std::lock_guard lock(mutex_);
  return created_;
}

int Headless::deactivations() const {
  std::lock_guard lock(mutex_);
  return deactivations_;
}

std::expected<void, std::string> Headless::create_window_impl(const WindowConfig& config) {
  std::lock_guard lock(mutex_);
  if (auto it = failing_.find(config.label); it != failing_.end()) {
    std::string error = it->second;
    failing_.erase(it);
    return std::unexpected(error);
  }
  created_.push_back(config.label);
  Native n;
  n.place = WindowPlace{0, 0, config.width, config.height, 1};
  n.resizable = config.resizable;
  n.min_size = Size{config.min_width, config.min_height};
  n.number = next_number_++;
  natives_[config.label] = n;
  return {};
}

void Headless::set_window_place(std::string_view label, std::optional<WindowPlace> place) {
  std::lock_guard lock(mutex_);
  natives_[std::string(label)].place = place;
}

void Headless::set_minimized(std::string_view label, bool minimized) {
  std::lock_guard lock(mutex_);
  natives_[std::string(label)].minimized = minimized;
}

void Headless::set_maximized(std::string_view label, bool maximized) {
  std::lock_guard lock(mutex_);
  natives_[std::string(label)].maximized = maximized;
}

void Headless::set_full_screen(std::string_view label, bool full_screen) {
  std::lock_guard lock(mutex_);
  natives_[std::string(label)].full_screen = full_screen;
}

std::optional<Headless::Native> Headless::native(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = natives_.find(label);
  if (it == natives_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Headless::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void Headless::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void Headless::fail_requests(std::string_view label, bool failing) {
  std::lock_guard lock(mutex_);
  failing_requests_[std::string(label)] = failing;
}

void Headless::fail_questions(std::string_view label, bool failing) {
  std::lock_guard lock(mutex_);
  failing_questions_[std::string(label)] = failing;
}

void Headless::set_displays(std::vector<Display> displays) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
}

void Headless::set_pointer(std::optional<Point> pointer) {
  std::lock_guard lock(mutex_);
  pointer_ = pointer;
}

void Headless::set_system_theme(Theme theme) {
  std::lock_guard lock(mutex_);
  system_theme_ = theme;
}

void Headless::hold_full_screen_end(bool held) {
  std::lock_guard lock(mutex_);
  hold_full_screen_end_ = held;
}

void Headless::end_full_screen(std::string_view label) {
  {
    std::lock_guard lock(mutex_);
    auto it = natives_.find(label);
    if (it == natives_.end() || !it->second.full_screen) return;
    it->second.full_screen = false;
  }
  deliver_window_event(label, WindowEvent{WindowEvent::Kind::left_full_screen});
}

void Headless::set_reduce_motion(bool on) {
  std::lock_guard lock(mutex_);
  reduce_motion_ = on;
}

bool Headless::reduce_motion_impl() const {
  std::lock_guard lock(mutex_);
  return reduce_motion_;
}

Theme Headless::effective_theme() const { return app_theme_.value_or(system_theme_); }

void Headless::raise_impl(std::string_view label) {
  std::lock_guard lock(mutex_);
  requests_.push_back(fmt::format("{} raise", label));
}

void Headless::asked_impl(std::string_view label, std::string_view what) {
  std::lock_guard lock(mutex_);
  requests_.push_back(fmt::format("{} {}", label, what));
}

void Headless::activation_policy_impl(ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  requests_.push_back(policy == ActivationPolicy::regular ? "policy regular" : "policy accessory");
}

// Windows hear the change of the theme they see on the loop, as a window system tells them.
void Headless::theme_impl(std::optional<Theme> theme) {
  Theme before, after;
  {
    std::lock_guard lock(mutex_);
    before = effective_theme();
    app_theme_ = theme;
    after = effective_theme();
  }
  if (before == after) return;
  std::weak_ptr<Backend> weak = weak_from_this();
  post_impl([weak, after] {
    auto b = std::static_pointer_cast<Headless>(weak.lock());
    if (!b) return;
    for (auto& label : b->window_labels())
      b->deliver_window_event(label, WindowEvent{WindowEvent::Kind::theme_changed, after});
  });
}

bool Headless::request_impl(std::string_view label, const WindowRequest& r) {
  using K = WindowRequest::Kind;
  bool ended = false;
  const auto config = window_config(label);
  const bool above = config && config->above_menus;
  {
    std::lock_guard lock(mutex_);
    if (auto f = failing_requests_.find(label); f != failing_requests_.end() && f->second) return false;
    Native& n = natives_[std::string(label)];
    requests_.push_back(fmt::format("{} {}", label, describe(r)));
    WindowPlace place = n.place.value_or(WindowPlace{});
    const double s = place.scale > 0 ? place.scale : 1;
    switch (r.kind) {
      case K::unminimize: n.minimized = false; break;
      case K::minimize: n.minimized = true; break;
      case K::maximize: n.maximized = true; break;
      case K::unmaximize: n.maximized = false; break;
      case K::full_screen:
        if (r.on) {
          n.full_screen = true;
        } else if (n.full_screen && !hold_full_screen_end_) {
          n.full_screen = false;
          ended = true;
        }
        break;
      case K::resizable: n.resizable = r.on; break;
      case K::maximizable: n.maximizable = r.on; break;
      case K::min_size: n.min_size = r.size; break;
      case K::size:
        place.width = r.size.width * s;
        place.height = r.size.height * s;
        n.place = place;
        break;
      case K::position:
        place.x = r.point.x * s;
        place.y = r.point.y * s;
        n.place = place;
        break;
      case K::glide:
        place.x = r.point.x * s;
        place.y = r.point.y * s;
        place.width = r.size.width * s;
        place.height = r.size.height * s;
        n.place = place;
        break;
      case K::centre:
        if (!displays_.empty()) {
          const Display& d = displays_.front();
          place.x = d.position.x + (d.size.width - place.width) / 2;
          place.y = d.position.y + (d.size.height - place.height) / 2;
          n.place = place;
        }
        break;
      case K::background:
        n.background = r.colour;
        if (r.on) n.view_background = r.colour;
        break;
      case K::focus_view: break;
      case K::present:
        // The window system hands this application the activation and the window the keyboard,
        // unless the window stands above the menus, which only comes to the top.
        if (!above) {
          active_ = true;
          key_window_ = true;
        }
        break;
      case K::eval: break;
      case K::ignore_cursor_events: n.ignore_cursor_events = r.on; break;
      case K::shape: n.shape = r.shape; break;
    }
  }
  if (ended) {
    std::weak_ptr<Backend> weak = weak_from_this();
    std::string l(label);
    post_impl([weak, l] {
      if (auto b = weak.lock()) std::static_pointer_cast<Headless>(b)->deliver_window_event(
          l, WindowEvent{WindowEvent::Kind::left_full_screen});
    });
  }
  return true;
}

std::optional<bool> Headless::maximized_impl(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto f = failing_questions_.find(label); f != failing_questions_.end() && f->second) return std::nullopt;
  auto it = natives_.find(label);
  return it != natives_.end() && it->second.maximized;
}

std::optional<bool> Headless::full_screen_impl(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto f = failing_questions_.find(label); f != failing_questions_.end() && f->second) return std::nullopt;
  auto it = natives_.find(label);
  return it != natives_.end() && it->second.full_screen;
}

std::optional<Size> Headless::inner_size_impl(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto f = failing_questions_.find(label); f != failing_questions_.end() && f->second) return std::nullopt;
  auto it = natives_.find(label);
  if (it == natives_.end() || !it->second.place) return std::nullopt;
  return Size{it->second.place->width, it->second.place->height};
}

std::optional<Theme> Headless::window_theme_impl(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto f = failing_questions_.find(label); f != failing_questions_.end() && f->second) return std::nullopt;
  return effective_theme();
}

std::vector<Display> Headless::displays_impl() const {
  std::lock_guard lock(mutex_);
  return displays_;
}

std::optional<Point> Headless::pointer_impl() const {
  std::lock_guard lock(mutex_);
  return pointer_;
}

void Headless::set_window_number(std::string_view label, std::optional<std::uint64_t> number) {
  std::lock_guard lock(mutex_);
  natives_[std::string(label)].number = number;
}

bool Headless::minimized_impl(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto f = failing_questions_.find(label); f != failing_questions_.end() && f->second) return false;
  auto it = natives_.find(label);
  return it != natives_.end() && it->second.minimized;
}

std::optional<WindowPlace> Headless::place_impl(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto f = failing_questions_.find(label); f != failing_questions_.end() && f->second) return std::nullopt;
  auto it = natives_.find(label);
  if (it == natives_.end()) return std::nullopt;
  return it->second.place;
}

std::optional<std::uint64_t> Headless::native_number_impl(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = natives_.find(label);
  if (it == natives_.end()) return std::nullopt;
  return it->second.number;
}

void Headless::destroy_window_impl(std::string_view label) {
  std::lock_guard lock(mutex_);
  events_.erase(std::string(label));
  natives_.erase(std::string(label));
}

void Headless::event_impl(std::string_view label, std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_[std::string(label)].push_back(Received{std::string(event), payload});
}

void Headless::channel_impl(std::string_view label, std::uint64_t id, const Json& message) {
  std::lock_guard lock(mutex_);
  channels_[{std::string(label), id}].push_back(message);
}

bool Headless::active_impl() const {
  std::lock_guard lock(mutex_);
  return active_;
}

bool Headless::key_window_impl() const {
  std::lock_guard lock(mutex_);
  return key_window_;
}

void Headless::activate_impl(bool active) {
  std::lock_guard lock(mutex_);
  if (active_ && !active) ++deactivations_;
  active_ = active;
}

std::optional<Answer> Headless::Call::answer() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::shared_ptr<Headless::Call> Headless::invoke(std::string_view label, std::string command,
                                                 std::variant<Json, Bytes> body) {
  auto call = std::make_shared<Call>();
  Responder responder([call](Answer a) {
    std::lock_guard lock(call->mutex_);
    call->value_ = std::move(a);
  });
  deliver_invoke(label, std::move(command), std::move(body), responder);
  return call;
}

std::shared_ptr<Headless::Call> Headless::invoke_text(std::string_view label, std::string command,
                                                      std::string_view arguments) {
  auto call = std::make_shared<Call>();
  Responder responder([call](Answer a) {
    std::lock_guard lock(call->mutex_);
    call->value_ = std::move(a);
  });
  deliver_invoke_text(label, std::move(command), arguments, responder);
  return call;
}

std::optional<Response> Headless::fetch(std::string_view label, std::string url) {
  Request r;
  r.url = std::move(url);
  r.window = std::string(label);
  return deliver_scheme(r);
}

std::vector<Headless::Received> Headless::events_of(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = events_.find(label);
  return it == events_.end() ? std::vector<Received>{} : it->second;
}

std::vector<Json> Headless::channel_messages(std::string_view label, std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = channels_.find({std::string(label), id});
  return it == channels_.end() ? std::vector<Json>{} : it->second;
}

}  // namespace shell::platform
