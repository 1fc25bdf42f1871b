#include "shell/app.hpp"

#include <condition_variable>
#include <mutex>

#include "base/expected.hpp"
#include "shell/backend.hpp"

namespace shell {

// ---- Responder ----

struct Responder::State {
  std::mutex mutex;
  bool answered = false;
  std::function<void(Answer)> deliver;
};

Responder::Responder(std::function<void(Answer)> deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

bool Responder::answer(Answer a) {
  std::function<void(Answer)> deliver;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->answered) return false;
    state_->answered = true;
    deliver = std::move(state_->deliver);
  }
  if (deliver) deliver(std::move(a));
  return true;
}

bool Responder::resolve(Json value) { return answer(Answer{std::in_place_index<0>, std::move(value)}); }
bool Responder::resolve_bytes(Bytes bytes) {
  return answer(Answer{std::in_place_index<1>, std::move(bytes)});
}
bool Responder::resolve_ordered(OrderedJson value) {
  return answer(Answer{std::in_place_index<3>, std::move(value)});
}
bool Responder::reject(Json value) { return answer(Answer{Rejection{std::move(value)}}); }

bool Responder::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

// ---- Channel and Invocation ----

Channel::Channel(std::weak_ptr<Backend> backend, std::string window, std::uint64_t id)
    : backend_(std::move(backend)), window_(std::move(window)), id_(id) {}

bool Channel::send(const Json& message) const {
  auto b = backend_.lock();
  return b && b->send_channel(window_, id_, message);
}

std::optional<Channel> Invocation::channel(std::string_view key) const {
  const Json* a = args();
  if (!a || !a->is_object()) return std::nullopt;
  auto it = a->find(std::string(key));
  if (it == a->end() || !it->is_object()) return std::nullopt;
  auto id = it->find("__channel__");
  if (id == it->end() || !id->is_number_integer() || id->get<std::int64_t>() < 0) return std::nullopt;
  return Channel(backend, window, id->get<std::uint64_t>());
}

// ---- Window ----

Window::Window(std::weak_ptr<Backend> backend, std::string label)
    : backend_(std::move(backend)), label_(std::move(label)) {}

bool Window::exists() const {
  auto b = backend_.lock();
  return b && b->has_window(label_);
}
bool Window::show() const {
  auto b = backend_.lock();
  return b && b->set_visible(label_, true);
}
bool Window::hide() const {
  auto b = backend_.lock();
  return b && b->set_visible(label_, false);
}
bool Window::focus() const {
  auto b = backend_.lock();
  return b && b->set_focus(label_);
}
bool Window::close() const {
  auto b = backend_.lock();
  return b && b->request_close(label_);
}
bool Window::is_visible() const {
  auto b = backend_.lock();
  return b && b->is_visible(label_);
}
bool Window::is_focused() const {
  auto b = backend_.lock();
  return b && b->is_focused(label_);
}
bool Window::is_key() const {
  auto b = backend_.lock();
  return b && b->is_key(label_);
}
bool Window::is_minimized() const {
  auto b = backend_.lock();
  return b && b->is_minimized(label_);
}
std::optional<double> Window::scale_factor() const {
  auto b = backend_.lock();
  if (!b) return std::nullopt;
  auto place = b->window_place(label_);
  if (!place) return std::nullopt;
  return place->scale;
}
std::optional<std::pair<double, double>> Window::outer_position() const {
  auto b = backend_.lock();
  if (!b) return std::nullopt;
  auto place = b->window_place(label_);
  if (!place) return std::nullopt;
  return std::pair{place->x, place->y};
}
std::optional<std::pair<double, double>> Window::outer_size() const {
  auto b = backend_.lock();
  if (!b) return std::nullopt;
  auto place = b->window_place(label_);
  if (!place) return std::nullopt;
  return std::pair{place->width, place->height};
}
std::optional<std::uint64_t> Window::native_window_number() const {
  auto b = backend_.lock();
  if (!b || !b->is_main_thread()) return std::nullopt;
  return b->native_window_number(label_);
}
namespace {
bool ask(const std::weak_ptr<Backend>& backend, const std::string& label, WindowRequest request) {
  auto b = backend.lock();
  return b && b->request(label, request);
}
using RK = WindowRequest::Kind;
}  // namespace

bool Window::unminimize() const { return ask(backend_, label_, {.kind = RK::unminimize}); }
bool Window::minimize() const { return ask(backend_, label_, {.kind = RK::minimize}); }
bool Window::maximize() const { return ask(backend_, label_, {.kind = RK::maximize}); }
bool Window::unmaximize() const { return ask(backend_, label_, {.kind = RK::unmaximize}); }
bool Window::set_full_screen(bool on) const { return ask(backend_, label_, {.kind = RK::full_screen, .on = on}); }
bool Window::set_resizable(bool on) const { return ask(backend_, label_, {.kind = RK::resizable, .on = on}); }
bool Window::set_maximizable(bool on) const { return ask(backend_, label_, {.kind = RK::maximizable, .on = on}); }
bool Window::set_min_size(Size points) const { return ask(backend_, label_, {.kind = RK::min_size, .size = points}); }
bool Window::set_size(Size points) const { return ask(backend_, label_, {.kind = RK::size, .size = points}); }
bool Window::set_position(Point points) const {
  return ask(backend_, label_, {.kind = RK::position, .point = points});
}
bool Window::centre() const { return ask(backend_, label_, {.kind = RK::centre}); }
bool Window::glide(Frame frame, double seconds) const {
  return ask(backend_, label_,
             {.kind = RK::glide, .size = frame.size, .point = frame.position, .seconds = seconds});
}
bool Window::eval(std::string_view script) const {
  return ask(backend_, label_, {.kind = RK::eval, .script = std::string(script)});
}
bool Window::set_ignore_cursor_events(bool ignore) const {
  return ask(backend_, label_, {.kind = RK::ignore_cursor_events, .on = ignore});
}
bool Window::set_shape(std::optional<WindowShape> shape) const {
  return ask(backend_, label_, {.kind = RK::shape, .shape = std::move(shape)});
}
bool Window::focus_view() const { return ask(backend_, label_, {.kind = RK::focus_view}); }
bool Window::present() const { return ask(backend_, label_, {.kind = RK::present}); }
void Window::on_window_event(std::function<void(const Window&, const WindowEvent&)> listener) const {
  if (auto b = backend_.lock()) b->listen_window(label_, std::move(listener));
}
bool Window::set_background(Colour colour, bool with_view) const {
  return ask(backend_, label_, {.kind = RK::background, .on = with_view, .colour = colour});
}
std::optional<bool> Window::is_maximized() const {
  auto b = backend_.lock();
  return b ? b->is_maximized(label_) : std::nullopt;
}
std::optional<bool> Window::is_full_screen() const {
  auto b = backend_.lock();
  return b ? b->is_full_screen(label_) : std::nullopt;
}
std::optional<Size> Window::inner_size() const {
  auto b = backend_.lock();
  return b ? b->inner_size(label_) : std::nullopt;
}
std::optional<Display> Window::current_display() const {
  auto b = backend_.lock();
  return b ? b->current_display(label_) : std::nullopt;
}
std::optional<Theme> Window::theme() const {
  auto b = backend_.lock();
  return b ? b->window_theme(label_) : std::nullopt;
}
bool Window::emit(std::string_view event, const Json& payload) const {
  auto b = backend_.lock();
  if (!b || !b->has_window(label_)) return false;
  b->emit(label_, event, payload);
  return true;
}
std::optional<WindowConfig> Window::config() const {
  auto b = backend_.lock();
  if (!b) return std::nullopt;
  return b->window_config(label_);
}

std::optional<App> Window::app() const {
  auto b = backend_.lock();
  if (!b) return std::nullopt;
  return App(std::move(b));
}

// ---- App ----

App::App(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

bool App::is_main_thread() const { return backend_->is_main_thread(); }
bool App::post(std::function<void(App&)> task) const { return backend_->post(std::move(task)); }

bool App::run_on_main_and_wait(std::function<void(App&)> task, base::clock::Clock& clock,
                               base::clock::Instant deadline) const {
  if (is_main_thread()) {
    App self = *this;
    task(self);
    return true;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable_any cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  bool posted = post([task = std::move(task), done](App& app) {
    task(app);
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->cv.notify_all();
  });
  if (!posted) return false;
  std::unique_lock lock(done->mutex);
  while (!done->done) {
    if (!clock.wait_until(lock, done->cv, deadline)) return done->done;
  }
  return true;
}

std::expected<Window, std::string> App::build_window(const WindowConfig& config) const {
  BASE_TRY(backend_->build_window(config));
  return Window(backend_, config.label);
}

std::optional<Window> App::window(std::string_view label) const {
  if (!backend_->has_window(label)) return std::nullopt;
  return Window(backend_, std::string(label));
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  for (auto& l : backend_->window_labels()) out.emplace_back(backend_, l);
  return out;
}

const Context& App::context() const { return backend_->context(); }

void App::emit(std::string_view event, const Json& payload) const {
  backend_->emit(std::nullopt, event, payload);
}
void App::emit_to(std::string_view label, std::string_view event, const Json& payload) const {
  backend_->emit(label, event, payload);
}
std::uint64_t App::listen(std::string event, std::function<void(const Json&)> listener) const {
  return backend_->listen(std::move(event), std::move(listener));
}
void App::unlisten(std::uint64_t id) const { backend_->unlisten(id); }

void App::set_activation_policy(ActivationPolicy policy) const { backend_->set_activation_policy(policy); }
ActivationPolicy App::activation_policy() const { return backend_->activation_policy(); }
void App::set_theme(std::optional<Theme> theme) const { backend_->set_theme(theme); }
std::optional<Theme> App::theme() const { return backend_->theme(); }
std::vector<Display> App::displays() const { return backend_->displays(); }
std::optional<Display> App::primary_display() const { return backend_->primary_display(); }
std::optional<Display> App::display_containing(Point points) const { return backend_->display_containing(points); }
std::optional<Point> App::pointer() const { return backend_->pointer(); }
bool App::is_active() const { return backend_->is_active(); }
bool App::has_key_window() const { return backend_->has_key_window(); }
void App::activate() const { backend_->activate(); }
void App::deactivate() const { backend_->deactivate(); }
void App::exit(int code) const { backend_->request_exit(code, false); }
void App::restart() const { backend_->request_exit(0, true); }
void App::set_menu(Menu menu) const { backend_->set_menu(std::move(menu)); }
Menu App::menu() const { return backend_->menu(); }
bool App::reduce_motion() const { return backend_->reduce_motion(); }
const std::vector<std::string>& App::arguments() const { return backend_->arguments(); }
std::optional<std::filesystem::path> App::data_dir() const { return backend_->data_dir(); }

void App::manage_any(std::type_index type, std::shared_ptr<void> value) const {
  backend_->manage(type, std::move(value));
}
std::shared_ptr<void> App::state_any(std::type_index type) const { return backend_->state(type); }

WeakApp App::weak() const { return WeakApp(backend_); }

std::optional<App> WeakApp::lock() const {
  auto b = backend_.lock();
  if (!b) return std::nullopt;
  return App(std::move(b));
}

// ---- Builder ----

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}
Builder& Builder::on_window_event(WindowEventFn hook) {
  window_hook_ = std::move(hook);
  return *this;
}
Builder& Builder::menu(MenuMaker maker, MenuEventFn on_menu) {
  menu_maker_ = std::move(maker);
  on_menu_ = std::move(on_menu);
  return *this;
}
Builder& Builder::register_uri_scheme(std::string name, SchemeHandler handler) {
  schemes_.emplace_back(std::move(name), std::move(handler));
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}
Builder& Builder::permissions(PermissionCheck check) {
  permissions_ = std::move(check);
  return *this;
}
Builder& Builder::fatal_stop(FatalStop stop) {
  fatal_ = std::move(stop);
  return *this;
}

std::expected<App, BuildError> Builder::build(Context context, std::shared_ptr<Backend> backend) {
  Backend& b = *backend;
  b.context_ = std::move(context);
  b.main_thread_ = std::this_thread::get_id();
  b.plugins_ = std::move(plugins_);
  b.setup_ = std::move(setup_);
  b.window_hook_ = std::move(window_hook_);
  b.menu_maker_ = std::move(menu_maker_);
  b.on_menu_ = std::move(on_menu_);
  b.schemes_ = std::move(schemes_);
  b.invoke_ = std::move(invoke_);
  b.permissions_ = std::move(permissions_);
  b.fatal_ = std::move(fatal_);
  App app(backend);
  for (auto& p : b.plugins_) {
    if (p.on_build) BASE_TRY(p.on_build(app));
  }
  if (b.menu_maker_) b.set_menu(b.menu_maker_(app));
  return app;
}

std::optional<Outcome> run(App& app, RunEventFn on_event) { return app.backend().run(std::move(on_event)); }

}  // namespace shell
