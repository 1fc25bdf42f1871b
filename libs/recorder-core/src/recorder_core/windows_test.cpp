// Panels, the host's windows, the Dock, the review window and the appearance over the
// headless shell, whose request log tells what was asked of each window, in order.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/appearance.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/startup.hpp"
#include "recorder_core/window.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core {
namespace {

using shell::Json;
using shell::platform::Headless;
using Asked = std::vector<std::string>;

// The app's windows as the application declares them, the host's windows "library" and
// "viewer" built on demand, and every window event through the core's hooks.
class Windows {
 public:
  explicit Windows(bool built_host_windows = false, bool with_review = true) {
    preferences::reset_for_tests();
    dock::reset_for_tests();
    app_window::reset_for_tests();
    window::reset_for_tests();
    panel::reset_for_tests();
    host::Host h = host::Host::none();
    h.app_windows = {"library", "viewer"};
    h.window_hidden = [this](shell::App&, std::string_view label) { hooked.emplace_back(label); };
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    Headless::Options o;
    o.data_dir = dir;
    headless = Headless::make(o);
    shell::Context c;
    c.identifier = "com.example.orlumo";
    auto declared = [](std::string label, double w, double h, bool at_start) {
      shell::WindowConfig config;
      config.label = std::move(label);
      config.width = w;
      config.height = h;
      config.visible = false;
      config.at_start = at_start;
      return config;
    };
    c.windows = {declared("main", 900, 680, true), declared("settings", 760, 560, true),
                 declared("setup", 640, 560, true), declared("update", 480, 360, true),
                 declared("library", 1100, 760, built_host_windows),
                 declared("viewer", 1100, 760, built_host_windows)};
    c.windows[0].min_width = 640;
    c.windows[0].min_height = 480;
    if (!with_review) c.windows.erase(c.windows.begin());
    shell::Builder b;
    b.invoke_handler(commands::core_handler());
    b.on_window_event([hooks = startup::Callees::Windows::standard().hooks](const shell::Window& w,
                                                                          const shell::WindowEvent& e) {
      for (auto& hook : hooks) hook(w, e);
    });
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
    headless->clear_requests();
  }
  ~Windows() {
    preferences::reset_for_tests();
    dock::reset_for_tests();
    app_window::reset_for_tests();
    window::reset_for_tests();
    panel::reset_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  shell::Window w(std::string_view label) { return *app->window(label); }
  Asked requests() { return headless->requests(); }
  // The requests made of one window (its label left off), in order.
  Asked of(std::string_view label) {
    Asked out;
    const std::string prefix = std::string(label) + " ";
    for (auto& r : requests())
      if (r.starts_with(prefix)) out.push_back(r.substr(prefix.size()));
    return out;
  }
  Asked policies() {
    Asked out;
    for (auto& r : requests())
      if (r.starts_with("policy ")) out.push_back(r.substr(7));
    return out;
  }
  std::optional<shell::Answer> call(std::string_view from, std::string command, Json args = Json::object()) {
    auto answer = headless->invoke(from, std::move(command), std::move(args))->answer();
    headless->pump();
    return answer;
  }
  std::vector<Json> events(std::string_view label, std::string_view name) {
    std::vector<Json> out;
    for (auto& e : headless->events_of(label))
      if (e.event == name) out.push_back(e.payload);
    return out;
  }

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("windows-" + base::ids::random_id());
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  base::Seam<base::clock::Clock>::Scoped scoped_clock = app_window::clock_seam().scoped(clock);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  Asked hooked;  // the host's window-hidden hook, by label

 private:
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
};

const shell::Answer kNullAnswer = shell::Answer(Json(nullptr));

// ---- Panels ----

TEST(Panels, EachPanelIsBuiltAsItsRowSays) {
  struct Case {
    const char* meaning;
    panel::PanelSpec panel;
    bool focusable;
    std::optional<shell::Colour> material;
  };
  const shell::Colour light = appearance::background(shell::Theme::light);
  const shell::Colour dark = appearance::background(shell::Theme::dark);
  for (const Case& c : std::vector<Case>{
           {"home: keyed, the light popover material",
            {"home", "home.html", "Travoline", 320, 384, 16, panel::PanelLook::popover, false},
            true,
            light},
           {"flyout: keyless, always the dark material",
            {"flyout", "flyout.html", "Travoline", 232, 304, 16, panel::PanelLook::hud, true},
            false,
            dark},
           {"overlay", {"overlay", "overlay.html", "Travoline", 44, 204, 22, panel::PanelLook::hud, true}, false, dark},
           {"run card: no material",
            {"run-card", "run-card.html", "Travoline", 300, 120, 0, panel::PanelLook::plain, true},
            false,
            std::nullopt},
       }) {
    Windows s;
    auto built = panel::build(*s.app, c.panel);
    ASSERT_TRUE(built.has_value()) << c.meaning;
    auto config = *built->config();
    EXPECT_EQ(config.page, c.panel.page) << c.meaning;
    EXPECT_EQ((std::pair{config.width, config.height}), (std::pair{c.panel.width, c.panel.height})) << c.meaning;
    EXPECT_EQ(config.corner_radius, c.panel.corner_radius) << c.meaning;
    EXPECT_FALSE(config.visible || config.decorations || config.resizable || config.minimizable ||
                 config.closable)
        << c.meaning;
    EXPECT_TRUE(config.transparent && config.always_on_top && config.all_workspaces && config.skip_taskbar)
        << c.meaning;
    EXPECT_EQ(config.focusable, c.focusable) << c.meaning;
    EXPECT_EQ(s.headless->native(c.panel.label)->background, c.material) << c.meaning;
    EXPECT_FALSE(s.headless->native(c.panel.label)->view_background) << c.meaning << ": the page stays see-through";
    // Shown, a keyless panel is never focused; the keyed one is.
    built->focus();
    EXPECT_EQ(built->is_focused(), c.focusable) << c.meaning;
  }
}

TEST(Panels, APopoverFollowsItsThemeAndAHudStaysDark) {
  Windows s;
  (void)panel::build(*s.app, {"home", "home.html", "T", 320, 384, 16, panel::PanelLook::popover, false});
  (void)panel::build(*s.app, {"flyout", "flyout.html", "T", 232, 304, 16, panel::PanelLook::hud, true});
  s.app->set_theme(shell::Theme::dark);
  s.headless->pump();
  EXPECT_EQ(s.headless->native("home")->background, appearance::background(shell::Theme::dark));
  s.app->set_theme(shell::Theme::light);
  s.headless->pump();
  EXPECT_EQ(s.headless->native("home")->background, appearance::background(shell::Theme::light));
  EXPECT_EQ(s.headless->native("flyout")->background, appearance::background(shell::Theme::dark));
}

TEST(Panels, ABuildErrorLeavesNoPanel) {
  Windows s;
  s.headless->fail_window("home", "no view");
  auto built = panel::build(*s.app, {"home", "home.html", "T", 320, 384, 16, panel::PanelLook::popover, false});
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "no view");
  EXPECT_FALSE(s.app->window("home"));
}

TEST(Panels, PlaceSizesBeforeItMovesOnTheMainLoop) {
  Windows s;
  auto home = *panel::build(*s.app, {"home", "home.html", "T", 320, 384, 16, panel::PanelLook::popover, false});
  s.headless->clear_requests();
  panel::place(home, {100, 40, 320, 500});
  EXPECT_TRUE(s.of("home").empty()) << "posted, not done at once";
  s.headless->pump();
  EXPECT_EQ(s.of("home"), (Asked{"size 320x500", "position 100,40"}));
}

TEST(Panels, ThePointersDisplay) {
  const shell::Display primary{"one", {0, 0}, {2880, 1800}, {0, 50}, {2880, 1750}, 2};
  const shell::Display second{"two", {2880, 0}, {2880, 1800}, {2880, 0}, {2880, 1800}, 2};
  struct Case {
    const char* meaning;
    std::vector<shell::Display> displays;
    std::optional<shell::Point> pointer;  // device pixels
    std::optional<shell::Point> points;
    std::optional<std::string> display;
  };
  for (const Case& c : std::vector<Case>{
           {"on the primary display, in its points", {primary, second}, shell::Point{400, 200},
            shell::Point{200, 100}, "one"},
           {"on the second display", {primary, second}, shell::Point{3200, 100}, shell::Point{1600, 50}, "two"},
           {"the pointer unreadable: the primary display", {primary, second}, std::nullopt, std::nullopt, "one"},
           {"off every display: the primary display", {primary, second}, shell::Point{-500, -500},
            shell::Point{-250, -250}, "one"},
           {"no display at all", {}, shell::Point{10, 10}, std::nullopt, std::nullopt},
       }) {
    Windows s;
    s.headless->set_displays(c.displays);
    s.headless->set_pointer(c.pointer);
    EXPECT_EQ(panel::pointer(*s.app), c.points) << c.meaning;
    auto d = panel::pointer_display(*s.app);
    EXPECT_EQ(d ? std::optional(d->name) : std::nullopt, c.display) << c.meaning;
  }
}

// ---- The host's windows and the Dock ----

TEST(AppWindows, ShowBuildsAHostWindowPaintedForItsTheme) {
  Windows s;
  s.headless->set_system_theme(shell::Theme::dark);
  EXPECT_TRUE(app_window::show(*s.app, "library"));
  EXPECT_EQ(s.headless->created_windows().back(), "library");
  EXPECT_EQ(s.of("library"), (Asked{"background #0D1117 with view", "unminimize", "show", "focus"}));
  EXPECT_EQ(s.requests().at(1), "policy regular") << "the Dock first, then the window";
  EXPECT_TRUE(s.w("library").is_visible());
}

TEST(AppWindows, ShowRefusesWhatIsNotTheHosts) {
  struct Case {
    const char* meaning;
    std::string label;
    std::optional<std::string> failing;
  };
  for (const Case& c : std::vector<Case>{
           {"the review window is not a host window", "main", std::nullopt},
           {"nor is a panel", "home", std::nullopt},
           {"a host window that cannot be built", "viewer", "viewer"},
       }) {
    Windows s;
    if (c.failing) s.headless->fail_window(*c.failing, "no view");
    EXPECT_FALSE(app_window::show(*s.app, c.label)) << c.meaning;
    EXPECT_TRUE(s.requests().empty()) << c.meaning << ": nothing asked, the Dock untouched";
  }
}

TEST(AppWindows, HidingANeverBuiltWindowStillSettlesTheDockAndRunsTheHook) {
  Windows s;
  s.w("settings").show();
  s.headless->clear_requests();
  app_window::hide(*s.app, "viewer");
  EXPECT_TRUE(dock::taken_down("viewer"));
  EXPECT_EQ(s.hooked, (Asked{"viewer"}));
  EXPECT_EQ(s.policies(), (Asked{"regular"})) << "settings still open";
}

TEST(AppWindows, FullScreenCloseHidesOnceWhicheverComesFirst) {
  for (bool heard : {true, false}) {
    Windows s;
    s.headless->hold_full_screen_end(true);
    ASSERT_TRUE(app_window::show(*s.app, "library"));
    s.headless->set_full_screen("library", true);
    s.w("library").close();
    EXPECT_TRUE(s.w("library").exists()) << "hidden, never closed";
    EXPECT_TRUE(s.w("library").is_visible()) << "still leaving full screen";
    EXPECT_EQ(s.of("library").back(), "full_screen off");
    if (heard) {
      s.headless->end_full_screen("library");
      s.headless->pump();
      EXPECT_FALSE(s.w("library").is_visible()) << "hidden as the end is heard";
    }
    // The time limit runs out after the end, or in its place.
    s.clock->wait_for_sleepers(1);
    s.clock->advance(std::chrono::seconds(3));
    ASSERT_TRUE(s.headless->wait_for_queued(1, std::chrono::seconds(20)));
    s.headless->pump();
    EXPECT_FALSE(s.w("library").is_visible());
    auto hides = std::ranges::count(s.of("library"), std::string("hide"));
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(s.hooked, (Asked{"library"}));
    EXPECT_FALSE(app_window::take_leaving("library"));
  }
}

TEST(AppWindows, LeavingFullScreenOffTheMainThreadHidesAtOnce) {
  Windows s;
  ASSERT_TRUE(app_window::show(*s.app, "library"));
  s.headless->set_full_screen("library", true);
  std::thread([&] { app_window::hide(*s.app, "library"); }).join();
  EXPECT_FALSE(s.w("library").is_visible());
  EXPECT_EQ(s.hooked, (Asked{"library"}));
  EXPECT_EQ(s.clock->sleepers(), 0u) << "no time limit started";
}

TEST(AppWindows, MinimizeAllGetsTheHostWindowsOutOfTheWay) {
  struct Case {
    const char* meaning;
    bool visible, minimized, full_screen, fails;
    Asked asked;
  };
  for (const Case& c : std::vector<Case>{
           {"a shown window is minimized", true, false, false, false, {"minimize"}},
           {"a hidden one is left alone", false, false, false, false, {}},
           {"a minimized one is left alone", true, true, false, false, {}},
           {"one in full screen is hidden instead", true, false, true, false, {"full_screen off", "hide"}},
       }) {
    Windows s(true);
    if (c.visible) s.w("library").show();
    s.headless->set_minimized("library", c.minimized);
    s.headless->set_full_screen("library", c.full_screen);
    s.headless->clear_requests();
    app_window::minimize_all(*s.app);
    s.headless->pump();
    EXPECT_EQ(s.of("library"), c.asked) << c.meaning;
    if (c.full_screen) {  // the time limit ends without a second hide
      s.clock->wait_for_sleepers(1);
      s.clock->advance(std::chrono::seconds(3));
      ASSERT_TRUE(s.headless->wait_for_queued(1, std::chrono::seconds(20)));
      s.headless->pump();
      EXPECT_EQ(s.of("library"), c.asked) << c.meaning;
    }
  }
  Windows s(true);
  s.w("viewer").show();
  s.headless->fail_requests("viewer", true);
  app_window::minimize_all(*s.app);
  s.headless->fail_requests("viewer", false);
  EXPECT_TRUE(dock::taken_down("viewer")) << "a window that cannot be minimized is hidden";
  EXPECT_EQ(s.hooked, (Asked{"viewer"}));
}

TEST(Dock, PresenceFollowsTheDockLabels) {
  Windows s;
  for (auto [label, want] : std::vector<std::pair<std::optional<std::string_view>, shell::ActivationPolicy>>{
           {std::nullopt, shell::ActivationPolicy::accessory},
           {"setup", shell::ActivationPolicy::regular},
           {"main", shell::ActivationPolicy::regular},
           {"viewer", shell::ActivationPolicy::regular},
           {"home", shell::ActivationPolicy::accessory},
       })
    EXPECT_EQ(dock::presence(label), want) << label.value_or("none");
}

TEST(Dock, AMinimizedWindowTheAppHidCountsOnlyOnceFocused) {
  Windows s;
  window::show(*s.app);
  s.headless->set_active(true);
  s.headless->set_minimized("main", true);
  window::hide(*s.app);
  EXPECT_TRUE(dock::open_windows(*s.app).empty());
  EXPECT_EQ(s.policies(), (Asked{"regular", "accessory"}));
  EXPECT_EQ(s.headless->deactivations(), 1) << "the last window gone while active";
  s.headless->fire_window_event("main", shell::WindowEvent{shell::WindowEvent::Kind::focused});
  EXPECT_EQ(dock::open_windows(*s.app), (std::vector<dock::Open>{{"main", true}}));
  EXPECT_EQ(s.policies().back(), "regular");
}

TEST(Dock, AHideOffTheMainThreadSettlesBehindItsHide) {
  Windows s;
  window::show(*s.app);
  s.headless->clear_requests();
  std::thread([&] { window::hide(*s.app); }).join();
  EXPECT_EQ(s.requests(), (Asked{"main hide"}));
  s.headless->pump();
  EXPECT_EQ(s.requests(), (Asked{"main hide", "policy accessory"}));
}

TEST(Dock, BringForward) {
  struct Case {
    const char* meaning;
    std::vector<std::string> shown, minimized;
    bool answer;
    Asked shown_after;  // visible and not minimized afterwards
  };
  for (const Case& c : std::vector<Case>{
           {"nothing open", {}, {}, false, {}},
           {"an open window: the app comes forward", {"settings"}, {}, true, {"settings"}},
           {"all minimized: the core's windows come back, the host's stay",
            {},
            {"main", "setup", "settings", "update", "library", "viewer"},
            true,
            {"main", "settings", "setup", "update"}},
       }) {
    Windows s(true);
    for (auto& l : c.shown) s.w(l).show();
    for (auto& l : c.minimized) s.headless->set_minimized(l, true);
    EXPECT_EQ(dock::bring_forward(*s.app), c.answer) << c.meaning;
    s.headless->pump();
    Asked after;
    for (auto& l : dock::dock_labels())
      if (s.w(l).is_visible() && !s.w(l).is_minimized()) after.push_back(l);
    EXPECT_EQ(after, c.shown_after) << c.meaning;
    if (!c.shown.empty()) {
      EXPECT_TRUE(s.app->is_active()) << c.meaning;
    }
  }
}

// ---- The review window ----

TEST(ReviewWindow, OpenReviewTellsEveryWindowEvenWithoutAReviewWindow) {
  for (bool with_window : {true, false}) {
    Windows s(false, with_window);
    ASSERT_TRUE(app_window::show(*s.app, "library"));
    s.headless->clear_requests();
    EXPECT_EQ(s.call("library", "open_review", {{"index", 3u}}), kNullAnswer);
    EXPECT_EQ(s.events("settings", "session://review"), (std::vector<Json>{{{"at", 3}}}));
    EXPECT_EQ(s.call("library", "open_review"), kNullAnswer);
    EXPECT_EQ(s.events("settings", "session://review").back(), (Json{{"at", nullptr}}));
    if (with_window)
      EXPECT_EQ(s.of("main"), (Asked{"unminimize", "show", "focus", "unminimize", "show", "focus"}));
    else
      EXPECT_TRUE(s.of("main").empty());
  }
}

TEST(ReviewWindow, TheCloseButtonHidesAsCloseReviewDoes) {
  for (bool button : {true, false}) {
    Windows s;
    window::show(*s.app);
    if (button)
      s.w("main").close();
    else
      EXPECT_EQ(s.call("main", "close_review"), kNullAnswer);
    EXPECT_TRUE(s.w("main").exists());
    EXPECT_FALSE(s.w("main").is_visible());
    EXPECT_TRUE(dock::taken_down("main"));
    EXPECT_EQ(s.policies().back(), "accessory");
  }
}

TEST(ReviewWindow, FitReview) {
  struct Case {
    const char* meaning;
    shell::WindowPlace before;
    bool maximized;
    std::vector<bool> sent;
    Asked asked;
  };
  const shell::WindowPlace normal{100, 100, 1000, 700, 1};
  for (const Case& c : std::vector<Case>{
           {"shrinks to the card, centred",
            normal,
            false,
            {true},
            {"unmaximize", "resizable off", "maximizable off", "min_size 360x300", "size 360x300",
             "position 780,390"}},
           {"a second shrink changes nothing", normal, false, {true, true}, {"unmaximize", "resizable off",
             "maximizable off", "min_size 360x300", "size 360x300", "position 780,390"}},
           {"a restore without a shrink changes nothing", normal, false, {false}, {}},
           {"restored to the size it had",
            normal,
            false,
            {true, false},
            {"unmaximize", "resizable off", "maximizable off", "min_size 360x300", "size 360x300",
             "position 780,390", "resizable on", "maximizable on", "min_size 640x480", "size 1000x700",
             "position 460,190"}},
           {"maximized: 900 x 680, then maximized again",
            normal,
            true,
            {true, false},
            {"unmaximize", "resizable off", "maximizable off", "min_size 360x300", "size 360x300",
             "position 780,390", "resizable on", "maximizable on", "min_size 640x480", "size 900x680",
             "position 510,200", "maximize"}},
           {"a small window comes back at least 640 x 480",
            {0, 0, 400, 300, 1},
            false,
            {true, false},
            {"unmaximize", "resizable off", "maximizable off", "min_size 360x300", "size 360x300",
             "position 780,390", "resizable on", "maximizable on", "min_size 640x480", "size 640x480",
             "position 640,300"}},
           {"a huge window comes back no larger than its display",
            {0, 0, 4000, 3000, 1},
            false,
            {true, false},
            {"unmaximize", "resizable off", "maximizable off", "min_size 360x300", "size 360x300",
             "position 780,390", "resizable on", "maximizable on", "min_size 640x480", "size 1920x1080",
             "position 0,0"}},
       }) {
    Windows s;
    s.headless->set_window_place("main", c.before);
    s.headless->set_maximized("main", c.maximized);
    for (bool sent : c.sent) EXPECT_EQ(s.call("main", "fit_review", {{"sent", sent}}), kNullAnswer) << c.meaning;
    EXPECT_EQ(s.of("main"), c.asked) << c.meaning;
  }
}

TEST(ReviewWindow, PlaceNeverGoesBeyondTheDisplaysCorner) {
  struct Case {
    const char* meaning;
    std::vector<shell::Display> displays;
    Asked asked;
  };
  for (const Case& c : std::vector<Case>{
           {"centred in points of a scaled display",
            {{"r", {2880, 0}, {2880, 1800}, {2880, 0}, {2880, 1800}, 2}},
            {"position 1710,110"}},
           {"a display smaller than the window: its top left", {{"s", {0, 0}, {800, 600}, {0, 0}, {800, 600}, 1}},
            {"position 0,0"}},
           {"no display: the shell centres it", {}, {"centre"}},
       }) {
    Windows s;
    s.headless->set_displays(c.displays);
    s.headless->set_window_place("main", c.displays.empty() ? shell::WindowPlace{0, 0, 900, 680, 1}
                                                            : shell::WindowPlace{c.displays[0].position.x,
                                                                                 c.displays[0].position.y, 900, 680, 1});
    window::place(s.w("main"), 900, 680);
    EXPECT_EQ(s.of("main"), c.asked) << c.meaning;
  }
}

// ---- Appearance ----

TEST(Appearance, SetAppAppearanceStoresAppliesAndTells) {
  struct Case {
    const char* meaning;
    std::string chosen;
    std::optional<shell::Theme> theme;
    std::optional<std::string> stored;  // "appearance" in preferences.json
  };
  for (const Case& c : std::vector<Case>{
           {"dark is written and applied", "dark", shell::Theme::dark, "dark"},
           {"light too", "light", shell::Theme::light, "light"},
           {"system removes the key and forces nothing", "system", std::nullopt, std::nullopt},
       }) {
    Windows s;
    EXPECT_EQ(s.call("settings", "set_app_appearance", {{"chosen", "dark"}}), shell::Answer(Json("dark")));
    EXPECT_EQ(s.call("settings", "set_app_appearance", {{"chosen", c.chosen}}), shell::Answer(Json(c.chosen)))
        << c.meaning;
    EXPECT_EQ(s.app->theme(), c.theme) << c.meaning;
    EXPECT_EQ(s.events("main", "appearance-changed").back(), Json(c.chosen)) << c.meaning;
    EXPECT_EQ(s.call("settings", "app_appearance"), shell::Answer(Json(c.chosen))) << c.meaning;
    auto text = base::files::read_whole(s.dir / "preferences.json");
    ASSERT_TRUE(text.has_value()) << c.meaning;
    auto stored = Json::parse(*text);
    EXPECT_EQ(stored.contains("appearance") ? std::optional(stored["appearance"].get<std::string>()) : std::nullopt,
              c.stored)
        << c.meaning;
  }
}

TEST(Appearance, AFailedSaveChangesNothing) {
  Windows s;
  ASSERT_EQ(s.call("settings", "set_app_appearance", {{"chosen", "light"}}), shell::Answer(Json("light")));
  const auto events_before = s.events("main", "appearance-changed").size();
  {
    base::files::HookedFs fs{[](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; }};
    auto scope = base::files::fs_seam().scoped(fs);
    EXPECT_EQ(s.call("settings", "set_app_appearance", {{"chosen", "dark"}}),
              shell::Answer(shell::Rejection{"notWritten"}));
  }
  EXPECT_EQ(s.app->theme(), shell::Theme::light);
  EXPECT_EQ(s.events("main", "appearance-changed").size(), events_before);
  EXPECT_EQ(s.call("settings", "app_appearance"), shell::Answer(Json("light")));
}

TEST(Appearance, AnArgumentThatCannotBeReadChangesNothing) {
  struct Case {
    std::string from, command;
    Json args;
  };
  for (const Case& c : std::vector<Case>{
           {"settings", "set_app_appearance", {{"chosen", "dim"}}},
           {"main", "fit_review", {{"sent", "yes"}}},
           {"library", "open_review", {{"index", -1}}},
       }) {
    Windows s;
    ASSERT_TRUE(app_window::show(*s.app, "library"));
    s.headless->clear_requests();
    auto answer = s.call(c.from, c.command, c.args);
    ASSERT_TRUE(answer && std::holds_alternative<shell::Rejection>(*answer)) << c.command;
    EXPECT_TRUE(std::get<shell::Rejection>(*answer).value.get<std::string>().starts_with("invalid args")) << c.command;
    EXPECT_TRUE(s.requests().empty()) << c.command;
    EXPECT_FALSE(s.app->theme()) << c.command;
    EXPECT_TRUE(s.events("main", "appearance-changed").empty()) << c.command;
    EXPECT_TRUE(s.events("main", "session://review").empty()) << c.command;
  }
}

TEST(Appearance, AThemeChangeRepaintsTheAppWindowsButNotTheReviewWindow) {
  Windows s(true);
  s.app->set_theme(shell::Theme::dark);
  s.headless->pump();
  for (std::string label : {"setup", "update", "settings", "library", "viewer"})
    EXPECT_EQ(s.headless->native(label)->background, appearance::background(shell::Theme::dark)) << label;
  EXPECT_FALSE(s.headless->native("main")->background);
  EXPECT_FALSE(s.headless->native("settings")->view_background) << "the window only, not its page";
}

}  // namespace
}  // namespace recorder_core
