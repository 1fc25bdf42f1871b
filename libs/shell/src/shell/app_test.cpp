#include "shell/app.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/testing/expected.hpp"
#include "shell/platform/headless.hpp"

namespace shell {
namespace {

using base::testing::HoldsValue;
using platform::Headless;

WindowConfig window(std::string label, bool at_start = true) {
  WindowConfig c;
  c.label = std::move(label);
  c.page = c.label + ".html";
  c.visible = false;
  c.at_start = at_start;
  return c;
}

struct Fixture {
  std::shared_ptr<Headless> headless = Headless::make({});
  std::vector<std::string> log;
  std::vector<std::string> fatal;
  Builder builder;

  Fixture() {
    builder.fatal_stop([this](const std::string& m) { fatal.push_back(m); });
  }

  App build(std::vector<WindowConfig> windows = {window("main"), window("settings")}) {
    Context c;
    c.product_name = "Test";
    c.identifier = "com.example.test";
    c.windows = std::move(windows);
    auto app = builder.build(std::move(c), headless);
    EXPECT_THAT(app, HoldsValue());
    return *app;
  }

  std::optional<Outcome> run(App& app) {
    return shell::run(
        app, [this](App&, const RunEvent& e) { log.push_back("event " + std::to_string(int(e.kind))); });
  }
};

TEST(Shell, DeclaredWindowsAreBuiltBeforeSetupAndReadyComesLast) {
  Fixture f;
  f.builder.setup([&](App& app) -> std::expected<void, std::string> {
    f.log.push_back("setup with " + std::to_string(app.windows().size()) + " windows");
    return {};
  });
  auto app = f.build({window("main"), window("later", false), window("settings")});
  EXPECT_FALSE(f.run(app).has_value());  // driven: the loop runs on
  EXPECT_EQ(f.headless->created_windows(), (std::vector<std::string>{"main", "settings"}));
  EXPECT_EQ(f.log, (std::vector<std::string>{"setup with 2 windows", "event 0"}));
  EXPECT_TRUE(f.fatal.empty());
}

TEST(Shell, StartUpStopsOnAWindowThatCannotBeBuiltOrAFailedSetup) {
  struct Case {
    const char* meaning;
    bool window_fails;
    bool setup_fails;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"a declared window fails", true, false, "Failed to setup app: no room"},
           {"the setup step fails", false, true, "Failed to setup app: tray gone"},
       }) {
    Fixture f;
    bool setup_ran = false;
    f.builder.setup([&](App&) -> std::expected<void, std::string> {
      setup_ran = true;
      if (c.setup_fails) return std::unexpected("tray gone");
      return {};
    });
    auto app = f.build();
    if (c.window_fails) f.headless->fail_window("settings", "no room");
    auto outcome = f.run(app);
    ASSERT_TRUE(outcome.has_value()) << c.meaning;
    EXPECT_EQ(outcome->code, 1) << c.meaning;
    EXPECT_EQ(f.fatal, std::vector<std::string>{c.message}) << c.meaning;
    EXPECT_EQ(setup_ran, !c.window_fails) << c.meaning;
    EXPECT_TRUE(f.log.empty()) << c.meaning << ": no ready event";
  }
}

// Without a stop of its own, start-up says why on standard error and ends the process.
TEST(ShellDeathTest, StartUpWithoutAStopEndsTheProcess) {
  EXPECT_EXIT(
      {
        auto headless = Headless::make({});
        Context c;
        c.windows = {window("main")};
        auto app = Builder().build(std::move(c), headless);
        headless->fail_window("main", "no room");
        shell::run(*app, {});
      },
      ::testing::ExitedWithCode(1), "^Failed to setup app: no room\n$");
}

TEST(Shell, InvokeAnswersOnceAndRejectsWithTheShellsTexts) {
  Fixture f;
  f.builder.invoke_handler([](App&, Invocation& call) {
    if (call.command != "echo") return false;
    EXPECT_EQ(call.window, "home");
    call.responder.resolve(*call.args());
    EXPECT_FALSE(call.responder.resolve(Json("again")));
    return true;
  });
  f.builder.permissions([](std::string_view window, std::string_view) { return window != "overlay"; });
  auto app = f.build({window("home"), window("overlay")});
  f.run(app);

  auto ok = f.headless->invoke("home", "echo", Json{{"a", 1}});
  EXPECT_EQ(ok->answer(), Answer(Json{{"a", 1}}));
  auto unknown = f.headless->invoke("home", "nope", Json::object());
  EXPECT_EQ(unknown->answer(), Answer(Rejection{"Command nope not found"}));
  auto refused = f.headless->invoke("overlay", "echo", Json::object());
  EXPECT_EQ(refused->answer(), Answer(Rejection{"Command echo not allowed by ACL"}));
}

TEST(Shell, RawBodiesChannelsEventsAndSchemes) {
  Fixture f;
  f.builder.invoke_handler([](App&, Invocation& call) {
    if (call.raw()) {
      call.responder.resolve_bytes(*call.raw() + "!");
      return true;
    }
    auto ch = call.channel("onPicture");
    if (!ch) return false;
    ch->send(1);
    ch->send(2);
    call.responder.resolve(nullptr);
    return true;
  });
  f.builder.register_uri_scheme("qxthumb", [](App&, const Request& r) {
    return Response{200, {{"Content-Type", "text/plain"}}, r.url + " from " + r.window};
  });
  auto app = f.build({window("home"), window("main")});
  f.run(app);

  EXPECT_EQ(f.headless->invoke("main", "bytes", Bytes("\x01\x02", 2))->answer(),
            Answer(Bytes("\x01\x02!", 3)));
  f.headless->invoke("home", "previews", Json{{"onPicture", {{"__channel__", 7}}}});
  EXPECT_EQ(f.headless->channel_messages("home", 7), (std::vector<Json>{1, 2}));

  std::vector<Json> heard;
  auto id = app.listen("session://state", [&](const Json& p) { heard.push_back(p); });
  app.emit("session://state", "all");
  app.emit_to("main", "session://state", "one");
  app.unlisten(id);
  app.emit("session://state", "unheard");
  EXPECT_EQ(heard, std::vector<Json>{"all"});
  auto home = f.headless->events_of("home");
  auto main = f.headless->events_of("main");
  EXPECT_EQ(home.size(), 2u);
  ASSERT_EQ(main.size(), 3u);
  EXPECT_EQ(main[1].payload, "one");

  auto r = f.headless->fetch("home", "qxthumb://localhost/a");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "qxthumb://localhost/a from home");
  EXPECT_FALSE(f.headless->fetch("home", "qxnone://localhost/a"));
}

TEST(Shell, ACloseRequestAHookRefusesOnlyHides) {
  Fixture f;
  std::vector<std::string> seen;
  f.builder.on_window_event([&](const Window& w, const WindowEvent& e) {
    seen.push_back(w.label() + " " + std::to_string(int(e.kind)));
    if (e.kind == WindowEvent::Kind::close_requested && w.label() == "settings") {
      e.prevent_close();
      w.hide();
    }
  });
  auto app = f.build();
  f.run(app);
  app.window("settings")->show();
  f.headless->fire_window_event("settings", WindowEvent{WindowEvent::Kind::close_requested});
  f.headless->fire_window_event("main", WindowEvent{WindowEvent::Kind::close_requested});
  EXPECT_TRUE(app.window("settings").has_value());
  EXPECT_FALSE(app.window("settings")->is_visible());
  EXPECT_FALSE(app.window("main").has_value());
  EXPECT_EQ(seen, (std::vector<std::string>{"settings 0", "main 0", "main 4"}));
}

TEST(Shell, AWindowsPlaceAndNumberComeFromThePlatform) {
  Fixture f;
  auto app = f.build();
  f.run(app);
  auto main = *app.window("main");
  EXPECT_EQ(main.outer_position(), (std::pair{0.0, 0.0}));
  EXPECT_EQ(main.outer_size(), (std::pair{800.0, 600.0}));
  EXPECT_EQ(main.scale_factor(), 1.0);
  EXPECT_FALSE(main.is_minimized());
  EXPECT_EQ(main.native_window_number(), 1u);
  EXPECT_EQ(app.window("settings")->native_window_number(), 2u);

  f.headless->set_window_place("main", WindowPlace{40, 60, 1600, 1200, 2});
  f.headless->set_minimized("main", true);
  EXPECT_EQ(main.outer_position(), (std::pair{40.0, 60.0}));
  EXPECT_EQ(main.outer_size(), (std::pair{1600.0, 1200.0}));
  EXPECT_EQ(main.scale_factor(), 2.0);
  EXPECT_TRUE(main.is_minimized());

  // Off the main thread the native number is never asked; a platform that cannot say gives none.
  std::optional<std::uint64_t> off_main = 7;
  std::thread([&] { off_main = main.native_window_number(); }).join();
  EXPECT_EQ(off_main, std::nullopt);
  f.headless->set_window_place("main", std::nullopt);
  EXPECT_EQ(main.outer_size(), std::nullopt);
  EXPECT_EQ(main.scale_factor(), std::nullopt);

  main.close();
  EXPECT_FALSE(main.is_minimized());
  EXPECT_EQ(main.native_window_number(), std::nullopt);
}

TEST(Shell, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
  Fixture f;
  auto app = f.build();
  f.run(app);
  std::thread::id ran_on;
  bool off_main = false;
  bool on_main = false;
  std::thread other([&] {
    off_main = !app.is_main_thread();
    app.post([&](App& a) {
      ran_on = std::this_thread::get_id();
      on_main = a.is_main_thread();
    });
  });
  other.join();
  f.headless->pump();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(off_main);
  EXPECT_TRUE(on_main);

  // On the main thread it runs at once; after the loop ended nothing is posted.
  bool ran = false;
  EXPECT_TRUE(app.run_on_main_and_wait([&](App&) { ran = true; }, base::clock::system(),
                                       base::clock::system().now()));
  EXPECT_TRUE(ran);
}

TEST(Shell, RunOnMainAndWaitGivesUpAtTheDeadline) {
  Fixture f;
  auto app = f.build();
  f.run(app);
  base::clock::VirtualClock clock;
  bool in_time = true;
  std::thread other([&] {
    in_time = app.run_on_main_and_wait([](App&) {}, clock, clock.now() + std::chrono::milliseconds(100));
  });
  clock.wait_for_sleepers(1);
  clock.advance(std::chrono::milliseconds(100));
  other.join();
  EXPECT_FALSE(in_time);
  f.headless->pump();  // the late task still runs, harmlessly
}

TEST(Shell, ExitRunsExitRequestedThenExitOnce) {
  Fixture f;
  auto app = f.build();
  f.run(app);
  f.log.clear();
  app.exit(0);
  app.exit(3);  // a second request while exiting is ignored
  f.headless->pump();
  EXPECT_EQ(f.log, (std::vector<std::string>{"event 3", "event 4"}));
  ASSERT_TRUE(f.headless->outcome());
  EXPECT_EQ(f.headless->outcome()->code, 0);
  EXPECT_FALSE(app.post([](App&) {}));
}

TEST(Shell, PluginsBuildInOrderAndHearRunEventsFirst) {
  Fixture f;
  std::vector<std::string> order;
  for (std::string name : {"one", "two"})
    f.builder.plugin(Plugin{name, "init " + name,
                            [&order, name](App&) -> std::expected<void, BuildError> {
                              order.push_back("build " + name);
                              return {};
                            },
                            [&order, name](App&, const RunEvent&) { order.push_back("hear " + name); }});
  auto app = f.build();
  f.builder = Builder();
  shell::run(app, [&](App&, const RunEvent&) { order.push_back("app"); });
  EXPECT_EQ(order, (std::vector<std::string>{"build one", "build two", "hear one", "hear two", "app"}));
  ASSERT_EQ(f.headless->plugins().size(), 2u);
  EXPECT_EQ(f.headless->plugins()[1].init_script, "init two");
}

TEST(Shell, ManagedStateKeepsTheFirstValueOfAType) {
  Fixture f;
  auto app = f.build();
  app.manage(std::make_shared<int>(1));
  app.manage(std::make_shared<int>(2));
  EXPECT_EQ(*app.state<int>(), 1);
  EXPECT_EQ(app.state<double>(), nullptr);
}

TEST(ShellWindows, RequestsChangeTheWindowAndAreLoggedInOrder) {
  Fixture f;
  auto app = f.build();
  f.run(app);
  auto w = *app.window("main");
  struct Step {
    const char* meaning;
    std::function<bool()> ask;
    std::string logged;
    std::function<bool()> holds;
  };
  for (const Step& s : std::vector<Step>{
           {"minimize", [&] { return w.minimize(); }, "main minimize", [&] { return w.is_minimized(); }},
           {"unminimize", [&] { return w.unminimize(); }, "main unminimize", [&] { return !w.is_minimized(); }},
           {"maximize", [&] { return w.maximize(); }, "main maximize", [&] { return *w.is_maximized(); }},
           {"unmaximize", [&] { return w.unmaximize(); }, "main unmaximize", [&] { return !*w.is_maximized(); }},
           {"full screen", [&] { return w.set_full_screen(true); }, "main full_screen on",
            [&] { return *w.is_full_screen(); }},
           {"a size in points", [&] { return w.set_size({360, 300}); }, "main size 360x300",
            [&] { return w.inner_size() == Size{360, 300}; }},
           {"a position in points", [&] { return w.set_position({10, 20}); }, "main position 10,20",
            [&] { return w.outer_position() == std::pair{10.0, 20.0}; }},
           {"centred on the primary display", [&] { return w.centre(); }, "main centre",
            [&] { return w.outer_position() == std::pair{780.0, 390.0}; }},
           {"not resizable", [&] { return w.set_resizable(false); }, "main resizable off",
            [&] { return !f.headless->native("main")->resizable; }},
           {"a minimum size", [&] { return w.set_min_size({640, 480}); }, "main min_size 640x480",
            [&] { return f.headless->native("main")->min_size == Size{640, 480}; }},
           {"a background", [&] { return w.set_background({13, 17, 23, 255}, false); }, "main background #0D1117",
            [&] { return !f.headless->native("main")->view_background; }},
           {"the keyboard to the page", [&] { return w.focus_view(); }, "main focus_view", [] { return true; }},
           {"a cut to an area and a ring",
            [&] {
              return w.set_shape(WindowShape{{RoundedRect{1, 2, 30, 40, 12}},
                                             {Ring{RoundedRect{0, 0, 50, 50, 22}, RoundedRect{3, 3, 44, 44, 19}}}});
            },
            "main shape 1,2 30x40 r12; ring 0,0 50x50 r22 - 3,3 44x44 r19",
            [&] { return f.headless->native("main")->shape->rings.size() == 1; }},
           {"a cut to nothing", [&] { return w.set_shape(WindowShape{}); }, "main shape none",
            [&] { return f.headless->native("main")->shape == WindowShape{}; }},
           {"the whole window again", [&] { return w.set_shape(std::nullopt); }, "main shape whole",
            [&] { return !f.headless->native("main")->shape; }},
       }) {
    f.headless->clear_requests();
    EXPECT_TRUE(s.ask()) << s.meaning;
    EXPECT_EQ(f.headless->requests(), (std::vector<std::string>{s.logged})) << s.meaning;
    EXPECT_TRUE(s.holds()) << s.meaning;
  }
  f.headless->fail_requests("main", true);
  EXPECT_FALSE(w.maximize()) << "a refused request answers false";
  f.headless->fail_questions("main", true);
  EXPECT_FALSE(w.is_maximized().has_value());
  EXPECT_FALSE(w.current_display().has_value());
  w.close();
  EXPECT_FALSE(Window(w).minimize()) << "no window, no request";
}

// A script for the page and the mouse's way through the window are requests like the others,
// from the main thread or any other.
TEST(ShellWindows, ScriptsAndMousePassThroughAreRequestsFromAnyThread) {
  struct Case {
    const char* meaning;
    std::function<bool(const Window&)> ask;
    std::string logged;
    bool ignoring;  // what the window does with mouse events after
  };
  const std::vector<Case> cases{
      {"a script", [](const Window& w) { return w.eval("window.__qxRunPointer?.(3, 4)"); },
       "main eval window.__qxRunPointer?.(3, 4)", false},
      {"mouse events through", [](const Window& w) { return w.set_ignore_cursor_events(true); },
       "main ignore_cursor_events on", true},
      {"a second script while they pass", [](const Window& w) { return w.eval("window.__qxRunCloseShot?.()"); },
       "main eval window.__qxRunCloseShot?.()", true},
      {"mouse events taken again", [](const Window& w) { return w.set_ignore_cursor_events(false); },
       "main ignore_cursor_events off", false},
  };
  for (bool off_main : {false, true}) {
    Fixture f;
    auto app = f.build();
    f.run(app);
    const auto w = *app.window("main");
    for (const Case& c : cases) {
      const std::string meaning = std::string(c.meaning) + (off_main ? " from another thread" : "");
      f.headless->clear_requests();
      bool asked = false;
      if (off_main)
        std::thread([&] { asked = c.ask(w); }).join();
      else
        asked = c.ask(w);
      f.headless->pump();
      EXPECT_TRUE(asked) << meaning;
      EXPECT_EQ(f.headless->requests(), (std::vector<std::string>{c.logged})) << meaning;
      EXPECT_EQ(f.headless->native("main")->ignore_cursor_events, c.ignoring) << meaning;
    }
    f.headless->clear_requests();
    f.headless->fail_requests("main", true);
    EXPECT_FALSE(w.eval("1")) << "a refused script answers false";
    EXPECT_FALSE(w.set_ignore_cursor_events(true)) << "a refused pass-through answers false";
    EXPECT_EQ(f.headless->requests(), std::vector<std::string>{});
    f.headless->fail_requests("main", false);
    w.close();
    EXPECT_FALSE(w.eval("1")) << "no window, no script";
    EXPECT_FALSE(w.set_ignore_cursor_events(true)) << "no window, no pass-through";
  }
}

TEST(ShellWindows, AWindowAboveTheMenusRisesWhenShownOrPlacedAndNeverTakesTheKeyboard) {
  Fixture f;
  auto card = window("card", false);
  card.above_menus = true;  // focusable as configured, yet it never takes the keyboard
  auto app = f.build({window("main"), card});
  f.run(app);
  app.window("main")->focus();
  auto c = *app.build_window(card);
  ASSERT_TRUE(c.config()->above_menus);
  const auto main = *app.window("main");
  struct Step {
    const char* meaning;
    std::function<bool()> ask;
    std::vector<std::string> logged;
  };
  for (const Step& s : std::vector<Step>{
           {"shown", [&] { return c.show(); }, {"card show", "card raise"}},
           {"shown while it shows", [&] { return c.show(); }, {"card show", "card raise"}},
           {"focused: only shown", [&] { return c.focus(); }, {"card focus", "card raise"}},
           {"moved", [&] { return c.set_position({10, 20}); }, {"card position 10,20", "card raise"}},
           {"sized", [&] { return c.set_size({300, 200}); }, {"card size 300x200", "card raise"}},
           {"centred", [&] { return c.centre(); }, {"card centre", "card raise"}},
           {"glided", [&] { return c.glide({{0, 0}, {640, 480}}, 0.5); }, {"card glide 0,0 640x480 0.5s", "card raise"}},
           {"presented: only in front", [&] { return c.present(); }, {"card present"}},
           {"a script", [&] { return c.eval("go()"); }, {"card eval go()"}},
           {"hidden", [&] { return c.hide(); }, {"card hide"}},
           {"an ordinary window shown", [&] { return main.show(); }, {"main show"}},
           {"an ordinary window moved", [&] { return main.set_position({5, 5}); }, {"main position 5,5"}},
       }) {
    f.headless->clear_requests();
    EXPECT_TRUE(s.ask()) << s.meaning;
    EXPECT_EQ(f.headless->requests(), s.logged) << s.meaning;
    EXPECT_FALSE(c.is_focused()) << s.meaning;
    EXPECT_TRUE(main.is_focused()) << s.meaning << ": the keyboard stays where it was";
  }
  EXPECT_FALSE(app.has_key_window()) << "presenting it handed the app no keyboard";

  // Built shown, it goes on top at once; a refused placement raises nothing.
  auto shown = window("shown-card", false);
  shown.visible = true;
  shown.above_menus = true;
  f.headless->clear_requests();
  ASSERT_TRUE(app.build_window(shown));
  EXPECT_EQ(f.headless->requests(), (std::vector<std::string>{"shown-card raise"}));
  f.headless->clear_requests();
  f.headless->fail_requests("shown-card", true);
  EXPECT_FALSE(app.window("shown-card")->set_position({1, 2}));
  EXPECT_EQ(f.headless->requests(), std::vector<std::string>{});
}

TEST(ShellWindows, LeavingFullScreenIsHeardOnTheLoopOrWhenTheTestEndsIt) {
  for (bool held : {false, true}) {
    Fixture f;
    std::vector<std::string> heard;
    f.builder.on_window_event([&](const Window& w, const WindowEvent& e) {
      if (e.kind == WindowEvent::Kind::left_full_screen) heard.push_back(w.label());
    });
    auto app = f.build();
    f.run(app);
    auto w = *app.window("main");
    f.headless->hold_full_screen_end(held);
    w.set_full_screen(true);
    w.set_full_screen(false);
    f.headless->pump();
    EXPECT_EQ(*w.is_full_screen(), held);
    EXPECT_EQ(heard.size(), held ? 0u : 1u);
    f.headless->end_full_screen("main");
    EXPECT_FALSE(*w.is_full_screen());
    EXPECT_EQ(heard, (std::vector<std::string>{"main"}));
  }
}

TEST(ShellWindows, AWindowsOwnListenerHearsItAfterTheHookForAsLongAsItLives) {
  Fixture f;
  std::vector<std::string> heard;
  f.builder.on_window_event([&](const Window& w, const WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::resized) heard.push_back("hook " + w.label());
  });
  auto app = f.build();
  f.run(app);
  auto w = *app.window("main");
  w.on_window_event([&](const Window& from, const WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::resized) heard.push_back("own " + from.label());
  });
  f.headless->fire_window_event("main", WindowEvent{WindowEvent::Kind::resized});
  EXPECT_EQ(heard, (std::vector<std::string>{"hook main", "own main"}));
  w.close();
  WindowConfig again;
  again.label = "main";
  ASSERT_TRUE(app.build_window(again));
  heard.clear();
  f.headless->fire_window_event("main", WindowEvent{WindowEvent::Kind::resized});
  EXPECT_EQ(heard, (std::vector<std::string>{"hook main"})) << "the listener went with the window";
  Window gone(w);
  gone.close();
  gone.on_window_event([&](const Window&, const WindowEvent&) { heard.push_back("never"); });
}

TEST(ShellWindows, DisplaysAndThePointer) {
  Fixture f;
  auto app = f.build();
  f.run(app);
  const Display one{"one", {0, 0}, {2560, 1600}, {0, 60}, {2560, 1540}, 2};
  const Display two{"two", {2560, 0}, {1920, 1080}, {2560, 0}, {1920, 1080}, 2};
  f.headless->set_displays({one, two});
  EXPECT_EQ(app.primary_display(), one);
  struct Case {
    Point points;
    std::optional<std::string> display;
  };
  for (const Case& c : std::vector<Case>{{{10, 10}, "one"}, {{1300, 10}, "two"}, {{5000, 10}, std::nullopt},
                                         {{-1, 0}, std::nullopt}}) {
    auto d = app.display_containing(c.points);
    EXPECT_EQ(d ? std::optional(d->name) : std::nullopt, c.display) << c.points.x;
  }
  auto w = *app.window("main");
  f.headless->set_window_place("main", WindowPlace{3000, 100, 800, 600, 2});
  EXPECT_EQ(w.current_display()->name, "two") << "the display holding the window's middle";
  f.headless->set_window_place("main", WindowPlace{-5000, -5000, 10, 10, 1});
  EXPECT_EQ(w.current_display()->name, "one") << "off every display: the primary";
  EXPECT_FALSE(app.pointer());
  f.headless->set_pointer(Point{5, 6});
  EXPECT_EQ(app.pointer(), (Point{5, 6}));
}

TEST(ShellWindows, AWindowThatIsNeverFocusedIsOnlyShown) {
  Fixture f;
  auto keyless = window("panel", false);
  keyless.focusable = false;
  auto app = f.build({window("main"), keyless});
  f.run(app);
  app.window("main")->focus();
  auto panel = *app.build_window(keyless);
  EXPECT_TRUE(panel.focus());
  EXPECT_TRUE(panel.is_visible());
  EXPECT_FALSE(panel.is_focused());
  EXPECT_TRUE(app.window("main")->is_focused()) << "focus stays where it was";
}

TEST(ShellWindows, TheWindowsThemeFollowsTheAppsAndThenTheSystems) {
  Fixture f;
  std::vector<std::optional<Theme>> heard;
  f.builder.on_window_event([&](const Window& w, const WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::theme_changed && w.label() == "main") heard.push_back(e.theme);
  });
  auto app = f.build();
  f.run(app);
  auto w = *app.window("main");
  EXPECT_EQ(w.theme(), Theme::light);
  f.headless->set_system_theme(Theme::dark);
  EXPECT_EQ(w.theme(), Theme::dark);
  app.set_theme(Theme::dark);
  app.set_theme(Theme::light);
  f.headless->pump();
  app.set_theme(std::nullopt);
  f.headless->pump();
  EXPECT_EQ(heard, (std::vector<std::optional<Theme>>{Theme::light, Theme::dark}))
      << "only a change of what the window sees is heard";
}

}  // namespace
}  // namespace shell
