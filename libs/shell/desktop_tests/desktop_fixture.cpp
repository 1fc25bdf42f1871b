// For the desktop tests only: a small app on the desktop shell with two windows, two plugin
// scripts, a few commands that echo, emit and stream, a second scheme and single instance.
//
//   shell_desktop_fixture --automation=main [--late] [--panels] [--card] [files or links...]
#include <gtk/gtk.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <mutex>
#include <thread>

#include "shell/app.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/opener.hpp"
#include "shell/platform/desktop.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"

namespace {

using shell::Json;

constexpr const char* kIndex = R"(<!doctype html><html><head><title>Fixture</title>
<script>window.order = (window.order || []).concat('page');</script></head><body>main</body></html>)";
constexpr const char* kOther = R"(<!doctype html><html><head><title>Other</title><script>
window.order = (window.order || []).concat('page');
__TRAVOLINE_IPC__.listen('ping', (m) => __TRAVOLINE_IPC__.invoke('heard', { payload: m.payload }));
</script></head><body>other</body></html>)";
constexpr const char* kPanel = R"(<!doctype html><html><head></head><body>panel</body></html>)";
// The card tells the presses it took in its title, which the "title" command reads.
constexpr const char* kCard = R"html(<!doctype html><html><head><title>Card</title></head>
<body style="margin:0;height:100vh;background:rgba(40,120,200,0.6)">card<script>
let presses = 0;
addEventListener('mousedown', () => { document.title = 'Card pressed ' + ++presses; });
</script></body></html>)html";
constexpr const char* kAway = R"(<!doctype html><html><head><title>Away</title></head><body>away</body></html>)";

struct Seen {
  std::mutex mutex;
  int calls = 0;
  std::vector<Json> heard;
  std::vector<std::string> opened;
  std::vector<std::string> links;  // what reached the system's opener
  std::vector<std::string> window_events;  // "<label> focused|blurred|left_full_screen"
  std::map<std::string, int> presses;        // global shortcuts heard, by their text
};

// The system's opener, recording instead of opening.
class Recorded : public shell::opener::Opener {
 public:
  explicit Recorded(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
  std::expected<void, std::string> open_url(std::string_view url) override {
    std::lock_guard lock(seen_->mutex);
    seen_->links.emplace_back(url);
    return {};
  }
  std::expected<void, std::string> open_path(std::string_view path) override { return open_url(path); }
  std::expected<void, std::string> reveal(std::string_view path) override { return open_url(path); }

 private:
  std::shared_ptr<Seen> seen_;
};

shell::Response html(const char* text) { return {200, {{"Content-Type", "text/html"}}, text}; }

bool command(shell::App& app, shell::Invocation& call, Seen& seen) {
  const std::string& name = call.command;
  const Json args = call.args() ? *call.args() : Json::object();
  if (name == "calls") {
    std::lock_guard lock(seen.mutex);
    call.responder.resolve(seen.calls);
    return true;
  }
  {
    std::lock_guard lock(seen.mutex);
    ++seen.calls;
  }
  if (name == "echo") {
    call.responder.resolve(args);
  } else if (name == "echo_bytes") {
    shell::Bytes out = call.raw() ? *call.raw() : shell::Bytes();
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) + 1);
    call.responder.resolve_bytes(std::move(out));
  } else if (name == "refuse") {
    call.responder.reject("notWritten");
  } else if (name == "ping") {
    app.emit_to(args.value("label", ""), "ping", args.value("payload", Json()));
    call.responder.resolve(nullptr);
  } else if (name == "heard") {
    std::lock_guard lock(seen.mutex);
    if (args.contains("payload")) seen.heard.push_back(args["payload"]);
    call.responder.resolve(seen.heard);
  } else if (name == "stream") {
    // From another thread, as capture sends its messages.
    auto channel = call.channel("on");
    int count = args.value("count", 0);
    auto responder = call.responder;
    std::thread([channel, count, responder]() mutable {
      for (int i = 0; channel && i < count; ++i) channel->send(i);
      responder.resolve(count);
    }).detach();
  } else if (name == "title") {
    auto* window = static_cast<GtkWindow*>(shell::platform::desktop_window_of(args.value("label", "")));
    call.responder.resolve(window ? gtk_window_get_title(window) : "");
  } else if (name == "place") {
    // Calls arrive on the main thread, where a window's native number may be asked.
    auto w = app.window(args.value("label", ""));
    auto size = w ? w->outer_size() : std::nullopt;
    call.responder.resolve(Json{{"size", size ? Json{size->first, size->second} : Json()},
                                {"scale", w ? w->scale_factor().value_or(0) : 0},
                                {"minimized", w && w->is_minimized()},
                                {"numbered", w && w->native_window_number().has_value()}});
  } else if (name == "tray") {
    // An icon with a template picture and a menu, and what the indicator can tell of it.
    auto tray = shell::tray::of(app);
    shell::tray::Icon icon{"fixture", shell::tray::Image{2, 2, shell::Bytes(16, '\x80'), true}, "3", "Fixture"};
    auto added = tray->add(icon, {});
    shell::tray::Entry quit;
    quit.id = "quit";
    quit.label = "Quit";
    bool menu = tray->set_menu("fixture", shell::tray::TrayMenu{quit});
    std::string folder = std::string(g_get_user_runtime_dir()) + "/" + g_get_prgname() + "-tray";
    struct stat st {};
    bool made = stat(folder.c_str(), &st) == 0;
    call.responder.resolve(Json{{"added", added.has_value()},
                                {"menu", menu},
                                {"rect", tray->rect("fixture").has_value()},
                                {"show_menu", tray->show_menu("fixture")},
                                {"folder_mode", made ? int(st.st_mode & 0777) : -1}});
  } else if (name == "window_events") {
    std::lock_guard lock(seen.mutex);
    call.responder.resolve(seen.window_events);
  } else if (name == "show") {
    // Shown and asked for focus, as a panel's owner shows it.
    auto w = app.window(args.value("label", ""));
    call.responder.resolve(w && w->focus());
  } else if (name == "hide_then_show") {
    auto w = app.window(args.value("label", ""));
    call.responder.resolve(w && w->hide() && w->focus());
  } else if (name == "frame") {
    // The size first, then the place, each its own request on the loop.
    auto w = app.window(args.value("label", ""));
    if (w) {
      shell::Size size{args.value("width", 0.0), args.value("height", 0.0)};
      shell::Point at{args.value("x", 0.0), args.value("y", 0.0)};
      app.post([w = *w, size](shell::App&) { w.set_size(size); });
      app.post([w = *w, at](shell::App&) { w.set_position(at); });
    }
    call.responder.resolve(w.has_value());
  } else if (name == "hide") {
    auto w = app.window(args.value("label", ""));
    call.responder.resolve(w && w->hide());
  } else if (name == "position") {
    auto w = app.window(args.value("label", ""));
    call.responder.resolve(w && w->set_position({args.value("x", 0.0), args.value("y", 0.0)}));
  } else if (name == "size") {
    auto w = app.window(args.value("label", ""));
    call.responder.resolve(w && w->set_size({args.value("width", 0.0), args.value("height", 0.0)}));
  } else if (name == "eval") {
    // A handle whatever the label, so a window that is gone answers for itself.
    const shell::Window w(app.backend().weak_from_this(), args.value("label", ""));
    const std::string script = args.value("script", "");
    bool taken = false;
    if (args.value("off_main", false))
      std::thread([&] { taken = w.eval(script); }).join();
    else
      taken = w.eval(script);
    call.responder.resolve(taken);
  } else if (name == "ignore_cursor") {
    auto w = app.window(args.value("label", ""));
    call.responder.resolve(w && w->set_ignore_cursor_events(args.value("on", false)));
  } else if (name == "shape") {
    // {"label", "areas": [[x, y, width, height, radius]...], "rings": [[outer, inner]...]}, or
    // without areas and rings the whole window.
    auto w = app.window(args.value("label", ""));
    auto rect = [](const Json& a) { return shell::RoundedRect{a[0], a[1], a[2], a[3], a[4]}; };
    std::optional<shell::WindowShape> shape;
    if (args.contains("areas") || args.contains("rings")) {
      shape.emplace();
      for (const Json& a : args.value("areas", Json::array())) shape->areas.push_back(rect(a));
      for (const Json& r : args.value("rings", Json::array()))
        shape->rings.push_back({rect(r[0]), rect(r[1])});
    }
    call.responder.resolve(w && w->set_shape(shape));
  } else if (name == "xid") {
    auto w = app.window(args.value("label", ""));
    auto number = w ? w->native_window_number() : std::nullopt;
    call.responder.resolve(number ? Json(*number) : Json());
  } else if (name == "full_screen") {
    auto w = app.window(args.value("label", ""));
    call.responder.resolve(w && w->set_full_screen(args.value("on", false)));
  } else if (name == "full_screen_state") {
    auto w = app.window(args.value("label", ""));
    auto full = w ? w->is_full_screen() : std::nullopt;
    call.responder.resolve(full ? Json(*full) : Json());
  } else if (name == "pointer_display") {
    // The display under the pointer, the pointer read in points of the primary display.
    auto primary = app.primary_display();
    // Asked from another thread too, as a guided run's pointer follower asks it.
    std::optional<shell::Point> at;
    if (args.value("off_main", false))
      std::thread([&] { at = app.pointer(); }).join();
    else
      at = app.pointer();
    std::optional<shell::Display> under;
    if (primary && at) under = app.display_containing({at->x / primary->scale, at->y / primary->scale});
    Json names = Json::array();
    for (auto& d : app.displays()) names.push_back(Json{d.position.x, d.position.y, d.size.width, d.size.height});
    call.responder.resolve(Json{{"under", under ? Json{under->position.x, under->position.y} : Json()},
                                {"displays", names}});
  } else if (name == "grab") {
    // A global shortcut, grabbed on the desktop.
    auto grabbed = shell::global_shortcut::register_shortcut(app, args.value("keys", ""));
    call.responder.resolve(grabbed ? Json{{"ok", true}} : Json{{"error", grabbed.error()}});
  } else if (name == "ungrab") {
    if (auto keys = shell::global_shortcut::of(app)) keys->unregister_shortcut(args.value("keys", ""));
    call.responder.resolve(nullptr);
  } else if (name == "presses") {
    std::lock_guard lock(seen.mutex);
    call.responder.resolve(seen.presses);
  } else if (name == "links") {
    std::lock_guard lock(seen.mutex);
    call.responder.resolve(seen.links);
  } else if (name == "opened") {
    std::lock_guard lock(seen.mutex);
    call.responder.resolve(seen.opened);
  } else {
    std::lock_guard lock(seen.mutex);
    --seen.calls;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  shell::platform::Desktop::Options o;
  o.arguments.assign(argv, argv + argc);
  o.working_dir = std::filesystem::current_path().string();
  o.exit_on_signals = true;
  if (const char* data = std::getenv("XDG_DATA_HOME")) o.data_dir = std::filesystem::path(data) / "shell-fixture";
  for (auto& a : o.arguments)
    if (a.starts_with("--automation=")) o.automation = {a.substr(13)};
  auto desktop = shell::platform::Desktop::make(o);
  if (!desktop) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  auto seen = std::make_shared<Seen>();
  shell::opener::opener_seam().install(std::make_shared<Recorded>(seen));

  shell::Context c;
  c.product_name = "Fixture";
  c.identifier = "org.example.shell-fixture";
  c.version = "1.0";
  c.link_scheme = "fixture-link:";
  c.page_scheme = "fixture";
  auto window = [](std::string label, std::string page) {
    shell::WindowConfig w;
    w.label = label;
    w.page = std::move(page);
    w.title = "Fixture " + label;
    w.width = 480;
    w.height = 320;
    return w;
  };
  // Two panels as the recorder builds them: the keyed one takes keystrokes, the keyless one never
  // takes focus.
  auto panel = [](std::string label, bool keyed) {
    shell::WindowConfig w;
    w.label = std::move(label);
    w.page = "panel.html";
    w.title = "Fixture " + w.label;
    w.width = 200;
    w.height = 120;
    w.visible = false;
    w.decorations = false;
    w.transparent = true;
    w.corner_radius = 16;
    w.resizable = false;
    w.minimizable = false;
    w.closable = false;
    w.always_on_top = true;
    w.all_workspaces = true;
    w.skip_taskbar = true;
    w.focusable = keyed;
    return w;
  };
  c.windows = {window("main", "index.html"), window("other", "other.html")};
  // A window built on first use only, hidden until shown.
  if (std::find(o.arguments.begin(), o.arguments.end(), "--late") != o.arguments.end()) {
    shell::WindowConfig late = window("late", "other.html");
    late.at_start = false;
    late.visible = false;
    c.windows.push_back(late);
  }
  if (std::find(o.arguments.begin(), o.arguments.end(), "--panels") != o.arguments.end()) {
    c.windows.push_back(panel("keyed", true));
    c.windows.push_back(panel("keyless", false));
  }
  // A card above everything, menus included, as a guided run shows one: see-through, never
  // focused, placed by its owner.
  if (std::find(o.arguments.begin(), o.arguments.end(), "--card") != o.arguments.end()) {
    shell::WindowConfig card;
    card.label = "card";
    card.page = "card.html";
    card.title = "Fixture card";
    card.width = 300;
    card.height = 200;
    card.visible = false;
    card.decorations = false;
    card.transparent = true;
    card.resizable = false;
    card.minimizable = false;
    card.closable = false;
    card.skip_taskbar = true;
    card.focusable = false;
    card.above_menus = true;
    c.windows.push_back(card);
  }
  c.pages = [](std::string_view path) -> std::optional<shell::Response> {
    if (path == "index.html") return html(kIndex);
    if (path == "card.html") return html(kCard);
    if (path == "other.html") return html(kOther);
    if (path == "panel.html") return html(kPanel);
    return std::nullopt;
  };

  shell::Builder b;
  b.plugin({"first", "window.order = ['first'];", {}, {}});
  b.plugin(shell::global_shortcut::plugin([seen](shell::App& app, std::string_view keys) {
    std::lock_guard lock(seen->mutex);
    ++seen->presses[std::string(keys)];
    (void)app;
  }));
  b.plugin({"second", "window.order.push('second');", {}, {}});
  b.plugin(shell::single_instance::plugin([](shell::App&, std::vector<std::string>, std::string) {}));
  b.register_uri_scheme("fixturebytes", [](shell::App&, const shell::Request& r) {
    return shell::Response{200, {{"Content-Type", "application/x-fixture"}, {"X-Fixture", "yes"},
                            {"X-Body", r.method + " " + std::to_string(r.body.size())},
                            {"Access-Control-Expose-Headers", "X-Fixture, X-Body"}},
                           std::string("\x00\x01\xff", 3)};
  });
  b.register_uri_scheme("elsewhere", [](shell::App&, const shell::Request&) { return html(kAway); });
  b.invoke_handler([seen](shell::App& app, shell::Invocation& call) { return command(app, call, *seen); });
  b.on_window_event([seen](const shell::Window& w, const shell::WindowEvent& e) {
    const char* kind = e.kind == shell::WindowEvent::Kind::focused            ? "focused"
                       : e.kind == shell::WindowEvent::Kind::blurred          ? "blurred"
                       : e.kind == shell::WindowEvent::Kind::left_full_screen ? "left_full_screen"
                                                                              : nullptr;
    if (!kind) return;
    std::lock_guard lock(seen->mutex);
    seen->window_events.push_back(w.label() + " " + kind);
  });
  auto app = b.build(std::move(c), desktop);
  if (!app) {
    // A second launch handed itself to the first.
    return app.error().kind == shell::BuildError::Kind::delivered_to_running ? 0 : 1;
  }
  auto outcome = shell::run(*app, [seen](shell::App&, const shell::RunEvent& e) {
    if (e.kind != shell::RunEvent::Kind::opened) return;
    std::lock_guard lock(seen->mutex);
    seen->opened.insert(seen->opened.end(), e.urls.begin(), e.urls.end());
  });
  return outcome ? outcome->code : 0;
}
