#include "shell/backend.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "base/expected.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "shell/opened.hpp"

namespace shell {

Backend::Backend(Options options) : options_(std::move(options)), main_thread_(std::this_thread::get_id()) {}

Backend::~Backend() = default;

App Backend::app() { return App(shared_from_this()); }

bool Backend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

bool Backend::post(std::function<void(App&)> task) {
  if (ended_) return false;
  std::weak_ptr<Backend> weak = weak_from_this();
  return post_impl([weak, task = std::move(task)] {
    if (auto b = weak.lock()) {
      App a(b);
      task(a);
    }
  });
}

std::optional<Outcome> Backend::run(RunEventFn on_event) {
  on_event_ = std::move(on_event);
  main_thread_ = std::this_thread::get_id();
  std::weak_ptr<Backend> weak = weak_from_this();
  post_impl([weak] {
    if (auto b = weak.lock()) b->deliver_ready();
  });
  if (!run_loop_impl()) return std::nullopt;
  ended_ = true;
  return outcome_;
}

std::optional<Outcome> Backend::outcome() const {
  if (!ended_) return std::nullopt;
  return outcome_;
}

void Backend::request_exit(int code, bool restart) {
  if (exiting_.exchange(true)) return;
  std::weak_ptr<Backend> weak = weak_from_this();
  bool posted = post_impl([weak, code, restart] {
    auto b = weak.lock();
    if (!b) return;
    RunEvent asked{RunEvent::Kind::exit_requested, {}, code};
    b->deliver_run_event(asked);
    RunEvent exit{RunEvent::Kind::exit, {}, code};
    b->deliver_run_event(exit);
    b->outcome_ = Outcome{code, restart};
    b->ended_ = true;
    b->stop_loop_impl();
  });
  if (!posted) exiting_ = false;
}

void Backend::fatal(const std::string& message) {
  if (fatal_) {
    fatal_(message);
  } else {
    base::log::error("{}", message);
    std::exit(1);
  }
  // A test's stop returns: end the loop without running the rest of start-up.
  stopped_ = true;
  outcome_ = Outcome{1, false};
  ended_ = true;
  stop_loop_impl();
}

bool Backend::deliver_ready() {
  std::vector<WindowConfig> declared;
  for (auto& w : context_.windows)
    if (w.at_start) declared.push_back(w);
  for (auto& w : declared) {
    auto built = build_window(w);
    if (!built) {
      fatal("Failed to setup app: " + built.error());
      return false;
    }
  }
  // Files and links handed over as arguments reach the app while it is still starting, before
  // its setup, as a system hands over what it opens the app with.
  auto args = options_.arguments;
  if (!args.empty()) args.erase(args.begin());
  auto urls = opened::urls_from_arguments(args, options_.working_dir, context_.link_scheme);
  if (!urls.empty()) deliver_run_event(RunEvent{RunEvent::Kind::opened, std::move(urls), 0});
  if (setup_) {
    App a = app();
    auto done = setup_(a);
    if (!done) {
      fatal("Failed to setup app: " + done.error());
      return false;
    }
  }
  deliver_run_event(RunEvent{RunEvent::Kind::ready, {}, 0});
  return true;
}

void Backend::deliver_run_event(const RunEvent& event) {
  App a = app();
  for (auto& p : plugins_)
    if (p.on_run_event) p.on_run_event(a, event);
  if (on_event_) on_event_(a, event);
}

// ---- Windows ----

std::expected<void, std::string> Backend::build_window(const WindowConfig& config) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.contains(config.label))
      return std::unexpected(fmt::format("a window with the label `{}` already exists", config.label));
  }
  BASE_TRY(create_window_impl(config));
  {
    std::lock_guard lock(mutex_);
    windows_[config.label] = WindowState{config, config.visible, false};
    window_order_.push_back(config.label);
  }
  window_changed_impl(config.label);
  if (config.visible && config.above_menus) raise_impl(config.label);
  return {};
}

bool Backend::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

std::vector<std::string> Backend::window_labels() const {
  std::lock_guard lock(mutex_);
  return window_order_;
}

std::optional<WindowConfig> Backend::window_config(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.config;
}

bool Backend::set_visible(std::string_view label, bool visible) {
  asked_impl(label, visible ? "show" : "hide");
  bool above = false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    it->second.visible = visible;
    if (!visible) it->second.focused = false;
    above = it->second.config.above_menus;
  }
  window_changed_impl(label);
  if (visible && above) raise_impl(label);
  return true;
}

bool Backend::set_focus(std::string_view label) {
  asked_impl(label, "focus");
  bool above = false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    it->second.visible = true;
    above = it->second.config.above_menus;
    // A window that is never focused is only shown; one above the menus never takes the
    // keyboard either.
    if (it->second.config.focusable && !above) {
      for (auto& [l, w] : windows_) w.focused = false;
      it->second.focused = true;
    }
  }
  window_changed_impl(label);
  if (above) raise_impl(label);
  return true;
}

bool Backend::request_close(std::string_view label) {
  if (!has_window(label)) return false;
  deliver_window_event(label, WindowEvent{WindowEvent::Kind::close_requested});
  return true;
}

bool Backend::is_visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.visible;
}

bool Backend::is_minimized(std::string_view label) const { return has_window(label) && minimized_impl(label); }

std::optional<WindowPlace> Backend::window_place(std::string_view label) const {
  if (!has_window(label)) return std::nullopt;
  return place_impl(label);
}

std::optional<std::uint64_t> Backend::native_window_number(std::string_view label) const {
  if (!has_window(label)) return std::nullopt;
  return native_number_impl(label);
}

bool Backend::is_focused(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.focused;
}

std::string describe(const WindowRequest& r) {
  using K = WindowRequest::Kind;
  auto onoff = [&](const char* name) { return fmt::format("{} {}", name, r.on ? "on" : "off"); };
  switch (r.kind) {
    case K::unminimize: return "unminimize";
    case K::minimize: return "minimize";
    case K::maximize: return "maximize";
    case K::unmaximize: return "unmaximize";
    case K::full_screen: return onoff("full_screen");
    case K::resizable: return onoff("resizable");
    case K::maximizable: return onoff("maximizable");
    case K::min_size: return fmt::format("min_size {}x{}", r.size.width, r.size.height);
    case K::size: return fmt::format("size {}x{}", r.size.width, r.size.height);
    case K::position: return fmt::format("position {},{}", r.point.x, r.point.y);
    case K::centre: return "centre";
    case K::background:
      return fmt::format("background #{:02X}{:02X}{:02X}{}", r.colour.red, r.colour.green, r.colour.blue,
                         r.on ? " with view" : "");
    case K::glide:
      return fmt::format("glide {},{} {}x{} {}s", r.point.x, r.point.y, r.size.width, r.size.height, r.seconds);
    case K::focus_view: return "focus_view";
    case K::present: return "present";
    case K::eval: return "eval " + r.script;
    case K::ignore_cursor_events: return onoff("ignore_cursor_events");
    case K::shape: {
      if (!r.shape) return "shape whole";
      auto rect = [](const RoundedRect& a) {
        return fmt::format("{},{} {}x{} r{}", a.x, a.y, a.width, a.height, a.radius);
      };
      std::string text;
      auto add = [&](const std::string& part) { text += (text.empty() ? "shape " : "; ") + part; };
      for (const RoundedRect& a : r.shape->areas) add(rect(a));
      for (const Ring& ring : r.shape->rings) add("ring " + rect(ring.outer) + " - " + rect(ring.inner));
      return text.empty() ? std::string("shape none") : text;
    }
  }
  return "";
}

namespace {
// The requests that move or size a window.
bool places(WindowRequest::Kind kind) {
  using K = WindowRequest::Kind;
  return kind == K::size || kind == K::position || kind == K::centre || kind == K::glide;
}
}  // namespace

bool Backend::request(std::string_view label, const WindowRequest& request) {
  bool above = false;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    above = it->second.config.above_menus;
  }
  if (!request_impl(label, request)) return false;
  if (above && places(request.kind)) raise_impl(label);
  return true;
}

std::optional<bool> Backend::is_maximized(std::string_view label) const {
  if (!has_window(label)) return std::nullopt;
  return maximized_impl(label);
}

std::optional<bool> Backend::is_full_screen(std::string_view label) const {
  if (!has_window(label)) return std::nullopt;
  return full_screen_impl(label);
}

std::optional<Size> Backend::inner_size(std::string_view label) const {
  if (!has_window(label)) return std::nullopt;
  return inner_size_impl(label);
}

std::optional<Theme> Backend::window_theme(std::string_view label) const {
  if (!has_window(label)) return std::nullopt;
  return window_theme_impl(label);
}

namespace {
bool holds(const Display& d, double x, double y) {
  return x >= d.position.x && y >= d.position.y && x < d.position.x + d.size.width &&
         y < d.position.y + d.size.height;
}
}  // namespace

// The display that holds the window's centre, else the primary one.
std::optional<Display> Backend::current_display(std::string_view label) const {
  auto place = window_place(label);
  if (!place) return std::nullopt;
  auto all = displays();
  const double cx = place->x + place->width / 2;
  const double cy = place->y + place->height / 2;
  for (auto& d : all)
    if (holds(d, cx, cy)) return d;
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::optional<Display> Backend::primary_display() const {
  auto all = displays();
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::optional<Display> Backend::display_containing(Point points) const {
  for (auto& d : displays()) {
    const double s = d.scale > 0 ? d.scale : 1;
    if (holds(d, points.x * s, points.y * s)) return d;
  }
  return std::nullopt;
}

void Backend::deliver_window_event(std::string_view label, const WindowEvent& event) {
  if (!has_window(label)) return;
  Window w(weak_from_this(), std::string(label));
  if (window_hook_) window_hook_(w, event);
  std::vector<WindowEventFn> listeners;
  {
    std::lock_guard lock(mutex_);
    if (auto it = window_listeners_.find(label); it != window_listeners_.end()) listeners = it->second;
  }
  for (auto& fn : listeners) fn(w, event);
  if (event.kind == WindowEvent::Kind::close_requested && !event.close_prevented()) {
    {
      std::lock_guard lock(mutex_);
      windows_.erase(windows_.find(label));
      std::erase(window_order_, std::string(label));
      if (auto it = window_listeners_.find(label); it != window_listeners_.end()) window_listeners_.erase(it);
    }
    destroy_window_impl(label);
    if (window_hook_) window_hook_(w, WindowEvent{WindowEvent::Kind::destroyed});
  }
}

// ---- Events and channels ----

void Backend::emit(std::optional<std::string_view> label, std::string_view event, const Json& payload) {
  std::vector<std::string> targets;
  std::vector<std::function<void(const Json&)>> native;
  {
    std::lock_guard lock(mutex_);
    if (label) {
      if (windows_.find(*label) != windows_.end()) targets.emplace_back(*label);
    } else {
      targets = window_order_;
      for (auto& l : listeners_)
        if (l.event == event) native.push_back(l.fn);
    }
  }
  for (auto& t : targets) event_impl(t, event, payload);
  for (auto& fn : native) fn(payload);
}

std::uint64_t Backend::listen(std::string event, std::function<void(const Json&)> listener) {
  std::lock_guard lock(mutex_);
  auto id = next_listener_++;
  listeners_.push_back(Listener{id, std::move(event), std::move(listener)});
  return id;
}

void Backend::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void Backend::listen_window(std::string_view label, WindowEventFn listener) {
  std::lock_guard lock(mutex_);
  if (windows_.find(label) == windows_.end()) return;
  window_listeners_[std::string(label)].push_back(std::move(listener));
}

bool Backend::send_channel(std::string_view label, std::uint64_t id, const Json& message) {
  if (ended_ || !has_window(label)) return false;
  channel_impl(label, id, message);
  return true;
}

// ---- Invoke and schemes ----

void Backend::deliver_invoke(std::string_view label, std::string command, std::variant<Json, Bytes> body,
                             Responder responder) {
  if (permissions_ && !permissions_(label, command)) {
    responder.reject(fmt::format("Command {} not allowed by ACL", command));
    return;
  }
  Invocation call{command, std::move(body), std::string(label), responder, weak_from_this()};
  App a = app();
  bool taken = false;
  // The application's name and version, as its configuration says, for every page.
  if (call.command == "plugin:app|name" || call.command == "plugin:app|version") {
    call.responder.resolve(Json(call.command == "plugin:app|name" ? context_.product_name : context_.version));
    return;
  }
  if (call.command.starts_with("plugin:"))
    for (auto& p : plugins_)
      if (!taken && p.on_invoke) taken = p.on_invoke(a, call);
  taken = taken || (invoke_ && invoke_(a, call));
  if (!taken && !responder.answered()) responder.reject(fmt::format("Command {} not found", command));
}

void Backend::deliver_invoke_text(std::string_view label, std::string command, std::string_view arguments,
                                  Responder responder) {
  if (permissions_ && !permissions_(label, command)) {
    responder.reject(fmt::format("Command {} not allowed by ACL", command));
    return;
  }
  auto args = base::json::parse(arguments, base::json::ReadOptions{});
  if (!args) {
    // A repeated key names itself; any other fault is the body's as a whole.
    const std::string& why = args.error().message;
    std::string key = "arguments";
    if (why.starts_with("duplicate field `") && why.ends_with("`")) key = why.substr(17, why.size() - 18);
    responder.reject(fmt::format("invalid args `{}` for command `{}`: {}", key, command, why));
    return;
  }
  deliver_invoke(label, std::move(command), std::move(*args), std::move(responder));
}

std::optional<Response> Backend::deliver_scheme(const Request& request) {
  auto colon = request.url.find("://");
  if (colon == std::string::npos) return std::nullopt;
  std::string_view scheme(request.url.data(), colon);
  for (auto& [name, handler] : schemes_) {
    if (name == scheme) {
      App a = app();
      return handler(a, request);
    }
  }
  return std::nullopt;
}

std::vector<std::string> Backend::scheme_names() const {
  std::vector<std::string> out;
  for (auto& s : schemes_) out.push_back(s.first);
  return out;
}

void Backend::deliver_menu_event(std::string_view id) {
  if (!on_menu_) return;
  App a = app();
  on_menu_(a, id);
}

// ---- The application as a whole ----

void Backend::set_activation_policy(ActivationPolicy policy) {
  {
    std::lock_guard lock(mutex_);
    policy_ = policy;
  }
  activation_policy_impl(policy);
}

ActivationPolicy Backend::activation_policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

void Backend::set_theme(std::optional<Theme> theme) {
  {
    std::lock_guard lock(mutex_);
    theme_ = theme;
  }
  theme_impl(theme);
}

std::optional<Theme> Backend::theme() const {
  std::lock_guard lock(mutex_);
  return theme_;
}

void Backend::set_menu(Menu menu) {
  {
    std::lock_guard lock(mutex_);
    menu_ = menu;
  }
  menu_impl(menu);
}

Menu Backend::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

void Backend::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  state_.try_emplace(type, std::move(value));  // the first value of a type stays
}

std::shared_ptr<void> Backend::state(std::type_index type) const {
  std::lock_guard lock(mutex_);
  auto it = state_.find(type);
  return it == state_.end() ? nullptr : it->second;
}

}  // namespace shell
