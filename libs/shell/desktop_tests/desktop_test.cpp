// The desktop shell on a virtual display, driven through WebDriver as a page would use it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "other_grab.hpp"
#include "pictures.hpp"
#include "webdriver.hpp"

namespace shell::testing {
namespace {

// One fixture app for the whole binary, its "main" window under automation.
class DesktopShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto desktop = Desktop::get();
    if (!desktop) {
      skipped_ = "the desktop cannot start here: " + desktop.error();
      return;
    }
    auto session = (*desktop)->session(SHELL_DESKTOP_FIXTURE, {"--automation=main"});
    if (!session) {
      skipped_ = "no WebDriver session: " + session.error();
      return;
    }
    session_ = std::move(*session);
  }
  static void TearDownTestSuite() { session_.reset(); }

  void SetUp() override {
    if (!session_) GTEST_SKIP() << skipped_;
  }

  // The page's answer to `promise`: {"ok": value} or {"rejected": reason}.
  static Json page(const std::string& promise) {
    auto answer = session_->execute_async(settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
  static Json ok(Json value) { return Json{{"ok", std::move(value)}}; }
  static Json error(std::string text) { return Json{{"rejected", std::move(text)}}; }

  // Asks again until the page's answer is `want` (the other side works in its own time).
  static Json eventually(const std::string& promise, const Json& want) {
    return page(
        "(async () => { for (let i = 0; i < 200; i++) { const v = await (" + promise +
        "); if (JSON.stringify(v) === " + Json(want.dump()).dump() +
        ") return v; await new Promise((r) => setTimeout(r, 25)); } return await (" + promise + "); })()");
  }

  static inline std::unique_ptr<Session> session_;
  static inline std::string skipped_;
};

const std::string kIpc = "globalThis.__TRAVOLINE_IPC__";

TEST_F(DesktopShell, PluginScriptsRunBeforeThePageInOrder) {
  EXPECT_EQ(page("window.order"), ok({"first", "second", "page"}));
}

TEST_F(DesktopShell, CallsAndAnswersKeepTheirForm) {
  struct Case {
    const char* meaning;
    std::string call;
    Json want;
  };
  for (const Case& c : std::vector<Case>{
           {"JSON both ways, awkward text intact",
            kIpc + ".invoke('echo', { s: 'a\\u2028</script>\\\"b', n: [1, 2.5, null] })",
            ok({{"n", {1, 2.5, nullptr}}, {"s", "a\u2028</script>\"b"}})},
           {"bytes both ways",
            kIpc + ".invoke('echo_bytes', new Uint8Array([0, 1, 254])).then((b) => [b instanceof ArrayBuffer, "
                   "...new Uint8Array(b)])",
            ok({true, 1, 2, 255})},
           {"a body's refusal", kIpc + ".invoke('refuse', {})", error("notWritten")},
           {"an unknown command", kIpc + ".invoke('nothing', {})", error("Command nothing not found")},
           {"a repeated key is an argument error",
            "fetch('fixture://localhost/__travoline_ipc__/echo', { method: 'POST', body: '{\"a\":1,\"a\":2}' })"
            ".then((r) => r.json())",
            ok("invalid args `a` for command `echo`: duplicate field `a`")},
       })
    EXPECT_EQ(page(c.call), c.want) << c.meaning;
}

TEST_F(DesktopShell, AnEventToOneLabelReachesOnlyIt) {
  page("(window.pinged = [], " + kIpc + ".listen('ping', (m) => window.pinged.push(m.payload)))");
  // Sent again until the other page, loading beside this one, listens.
  const std::string other_heard = kIpc + ".invoke('ping', { label: 'other', payload: 'for other' }).then(() => " +
                                  kIpc + ".invoke('heard', {})).then((h) => h.length > 0)";
  EXPECT_EQ(eventually(other_heard, true), ok(true));
  EXPECT_EQ(page(kIpc + ".invoke('ping', { label: 'main', payload: 'for main' }).then(() => 0)"), ok(0));
  EXPECT_EQ(eventually("Promise.resolve(window.pinged)", {"for main"}), ok({"for main"}));
  Json heard = page(kIpc + ".invoke('heard', {}).then((h) => h.every((p) => p === 'for other'))");
  EXPECT_EQ(heard, ok(true)) << "the other window heard only its own";
}

TEST_F(DesktopShell, ChannelMessagesArriveInOrder) {
  Json want = Json::array();
  for (int i = 0; i < 200; ++i) want.push_back(i);
  EXPECT_EQ(page("(async () => { const got = []; const id = " + kIpc +
                 ".channel((m) => got.push(m)); await " + kIpc +
                 ".invoke('stream', { on: { __channel__: id }, count: 200 });"
                 " for (let i = 0; i < 200 && got.length < 200; i++) await new Promise((r) => setTimeout(r, 25));"
                 " return got; })()"),
            ok(want));
}

TEST_F(DesktopShell, TheWindowTitleFollowsTheDocument) {
  page("document.title = 'Renamed'");
  EXPECT_EQ(eventually(kIpc + ".invoke('title', { label: 'main' })", "Renamed"), ok("Renamed"));
  page("document.title = ''");
  EXPECT_EQ(eventually(kIpc + ".invoke('title', { label: 'main' })", "Fixture main"), ok("Fixture main"));
}

TEST_F(DesktopShell, AScriptRunsInTheWindowsPageFromAnyThread) {
  const std::string evaluated = "Promise.resolve(window.evaluated ?? null)";
  struct Case {
    const char* meaning;
    std::string label;
    bool off_main;
    std::string script;
    bool taken;
    std::string read;  // what the driven page answers afterwards
    Json want;
  };
  for (const Case& c : std::vector<Case>{
           {"in the driven page", "main", false, "window.evaluated = 'on the main thread'", true, evaluated,
            "on the main thread"},
           {"from another thread", "main", true, "window.evaluated = 'from another thread'", true, evaluated,
            "from another thread"},
           {"in another window's page, read back by its title", "other", false, "document.title = 'Evaluated'", true,
            kIpc + ".invoke('title', { label: 'other' })", "Evaluated"},
           {"in a window that is gone", "gone", false, "window.evaluated = 'never'", false, evaluated,
            "from another thread"},
       }) {
    const Json asked = {{"label", c.label}, {"script", c.script}, {"off_main", c.off_main}};
    EXPECT_EQ(page(kIpc + ".invoke('eval', " + asked.dump() + ")"), ok(c.taken)) << c.meaning;
    EXPECT_EQ(eventually(c.read, c.want), ok(c.want)) << c.meaning;
  }
  page(kIpc + ".invoke('eval', { label: 'other', script: \"document.title = 'Other'\" })");
}

TEST_F(DesktopShell, AWindowTellsItsPlaceAndNativeNumber) {
  const Json want = {{"size", {480, 320}}, {"scale", 1}, {"minimized", false}, {"numbered", true}};
  EXPECT_EQ(eventually(kIpc + ".invoke('place', { label: 'main' })", want), ok(want));
}

TEST_F(DesktopShell, AWindowAndItsPageArePictured) {
  auto shot = screenshot(*session_, "page");
  ASSERT_TRUE(shot.has_value()) << shot.error();
  EXPECT_GT(std::filesystem::file_size(*shot), 8u);
  const std::string display = (*Desktop::get())->display();
  std::optional<TopWindow> main;
  for (auto& w : top_windows(display))
    if (w.viewable && w.title == "Fixture main") main = w;
  ASSERT_TRUE(main.has_value()) << "no window titled \"Fixture main\" shows";
  auto grab = grab_window(display, main->id, "window");
  ASSERT_TRUE(grab.has_value()) << grab.error();
  EXPECT_EQ(grab->width, 480);
  EXPECT_EQ(grab->height, 320);
  EXPECT_TRUE(std::filesystem::exists(test_output() / "window.png"));
}

TEST_F(DesktopShell, ASchemeAnswersBytesAndHeaders) {
  EXPECT_EQ(page("fetch('fixturebytes://localhost/x').then(async (r) => [r.status, r.headers.get('X-Fixture'), "
                 "r.headers.get('Content-Type'), ...new Uint8Array(await r.arrayBuffer())])"),
            ok({200, "yes", "application/x-fixture", 0, 1, 255}));
  EXPECT_EQ(page("fetch('fixturebytes://localhost/x', { method: 'POST', body: new Uint8Array(70000) })"
                 ".then((r) => r.headers.get('X-Body'))"),
            ok("POST 70000"))
      << "the handler gets the body";
}

TEST_F(DesktopShell, PagesAreASecureContextAndEncodeH264) {
  EXPECT_EQ(page("window.isSecureContext"), ok(true));
  EXPECT_EQ(page("VideoEncoder.isConfigSupported({ codec: 'avc1.42001f', width: 640, height: 480, bitrate: "
                 "1000000, framerate: 30 }).then((s) => s.supported)"),
            ok(true));
  EXPECT_EQ(page(kIpc + ".invoke('echo', { alive: true })"), ok({{"alive", true}})) << "the web process lives on";
}

TEST_F(DesktopShell, TheTrayIndicatorKeepsItsMenuAndPicturePrivate) {
  EXPECT_EQ(page(kIpc + ".invoke('tray', {})"),
            ok({{"added", true}, {"menu", true}, {"rect", false}, {"show_menu", false}, {"folder_mode", 0700}}));
}

TEST_F(DesktopShell, AWindowNeverLeavesTheAppsPages) {
  const std::string display = (*Desktop::get())->display();
  auto viewable = [&] { return std::ranges::count_if(top_windows(display), [](auto& w) { return w.viewable; }); };
  const auto windows_before = viewable();
  // Links as a page might show them (the fixture's own markup).
  page("(document.body.insertAdjacentHTML('beforeend', '<p><a id=\"blank\" target=\"_blank\" "
       "href=\"https://example.com/blank\">blank</a> <a id=\"file\" href=\"file:///etc/hostname\">file</a> "
       "<a id=\"web\" href=\"https://example.com/web\">web</a> <a id=\"away\" "
       "href=\"elsewhere://localhost/away.html\">away</a></p>'), 0)");
  page("(location.href = 'https://example.com/scripted', 0)");
  page("(location.href = 'elsewhere://localhost/away.html', 0)");
  EXPECT_EQ(page("Promise.resolve(window.open('https://example.com/opened'))"), ok(nullptr)) << "no window";
  for (const char* link : {"#blank", "#file", "#away", "#web"})
    EXPECT_TRUE(session_->click(link).has_value()) << link;
  const Json web = {"https://example.com/blank", "https://example.com/web"};
  EXPECT_EQ(eventually(kIpc + ".invoke('links', {})", web), ok(web)) << "only the clicked web links, in order";
  EXPECT_EQ(page("Promise.resolve(location.href)"), ok("fixture://localhost/index.html")) << "the page is kept";
  EXPECT_EQ(viewable(), windows_before) << "no window shows";
  EXPECT_EQ(page(kIpc + ".invoke('echo', { alive: true })"), ok({{"alive", true}})) << "the bridge lives on";
  page("(document.querySelector('p:last-of-type').remove(), 0)");
}

TEST_F(DesktopShell, ASecondLaunchHandsItsFileToTheFirst) {
  std::string file = std::filesystem::temp_directory_path() / fmt::format("shell-fixture-{}.txt", getpid());
  std::ofstream(file) << "x";
  auto second = Child::spawn({SHELL_DESKTOP_FIXTURE, file});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->wait(), 0);
  const std::string url = "file://" + file;
  EXPECT_EQ(eventually(kIpc + ".invoke('opened', {})", {url}), ok({url}));
  std::filesystem::remove(file);
}

// xdotool's keys on the desktop's display; its exit code.
int xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto run = Child::spawn(args);
  return run ? run->wait() : -1;
}

constexpr unsigned kR = 0x72, kT = 0x74;
constexpr unsigned kControl = 4, kAlt = 8, kSuper = 64;

TEST_F(DesktopShell, AGlobalShortcutIsHeardOncePerPressWhateverTheLocks) {
  const std::string presses = kIpc + ".invoke('presses', {})";
  EXPECT_EQ(page(kIpc + ".invoke('grab', { keys: 'Ctrl+Alt+Super+R' })"), ok({{"ok", true}}));
  struct Case {
    const char* meaning;
    std::vector<std::vector<std::string>> keys;  // xdotool calls, in turn
  };
  int heard = 0;
  for (const Case& c : std::vector<Case>{
           {"a press", {{"key", "ctrl+alt+super+r"}}},
           {"with Num Lock on", {{"key", "Num_Lock"}, {"key", "ctrl+alt+super+r"}, {"key", "Num_Lock"}}},
           {"with Caps Lock on", {{"key", "Caps_Lock"}, {"key", "ctrl+alt+super+r"}, {"key", "Caps_Lock"}}},
           {"held a while: its repeats are no presses",
            {{"keydown", "ctrl+alt+super+r"}, {"sleep", "1.2"}, {"keyup", "ctrl+alt+super+r"}}},
       }) {
    for (const auto& call : c.keys) EXPECT_EQ(xdotool(call), 0) << c.meaning;
    ++heard;
    const Json want = {{"Ctrl+Alt+Super+R", heard}};
    EXPECT_EQ(eventually(presses, want), ok(want)) << c.meaning;
  }
  EXPECT_EQ(xdotool({"key", "ctrl+alt+r"}), 0);
  EXPECT_EQ(xdotool({"key", "ctrl+alt+super+shift+r"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(page(presses), ok({{"Ctrl+Alt+Super+R", heard}})) << "other chords are not this one";

  // Held by the fixture, the chord is taken for another client; let go, that client gets it.
  auto other = grab_elsewhere(kR, kControl | kAlt | kSuper);
  ASSERT_TRUE(other.has_value()) << other.error();
  EXPECT_FALSE(other->grabbed);
  page(kIpc + ".invoke('ungrab', { keys: 'control+option+command+r' })");
  auto again = grab_elsewhere(kR, kControl | kAlt | kSuper);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(again->grabbed) << "every variant was let go";
}

TEST_F(DesktopShell, AChordAnotherClientHoldsIsTakenAndWhatWasGotIsLetGo) {
  constexpr unsigned kCapsLock = 2;
  {
    // The other client holds the chord only with Caps Lock on: the grab without it was got
    // before the refusal, and has to go again.
    auto other = grab_elsewhere(kT, kControl | kAlt | kSuper | kCapsLock);
    ASSERT_TRUE(other.has_value()) << other.error();
    ASSERT_TRUE(other->grabbed);
    Json answer = page(kIpc + ".invoke('grab', { keys: 'Ctrl+Alt+Super+T' })");
    EXPECT_EQ(answer, ok({{"error", "another program holds `Ctrl+Alt+Super+T`"}}));
    auto third = grab_elsewhere(kT, kControl | kAlt | kSuper);
    ASSERT_TRUE(third.has_value()) << third.error();
    EXPECT_TRUE(third->grabbed) << "the variant the refused grab got was let go";
  }
  EXPECT_EQ(page(kIpc + ".invoke('grab', { keys: 'Ctrl+Alt+Super+T' })"), ok({{"ok", true}}))
      << "free once the other clients are gone";
  page(kIpc + ".invoke('ungrab', { keys: 'Ctrl+Alt+Super+T' })");
}

// A window the driver asks for that the program has not built yet is built for it, hidden as its
// entry says; the driver can still run its page, and restoring it shows it.
TEST(DesktopAutomation, AWindowNotBuiltYetIsBuiltHiddenForTheDriver) {
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  auto session = (*desktop)->session(SHELL_DESKTOP_FIXTURE, {"--automation=late", "--late"});
  ASSERT_TRUE(session.has_value()) << session.error();
  auto shown = [&] {
    std::size_t n = 0;
    for (auto& w : top_windows((*desktop)->display())) n += w.viewable ? 1 : 0;
    return n;
  };
  auto where = (*session)->execute_async(settle("Promise.resolve(location.href)"));
  ASSERT_TRUE(where.has_value()) << where.error();
  EXPECT_EQ(*where, (Json{{"ok", "fixture://localhost/other.html"}}));
  const std::size_t before = shown();
  ASSERT_TRUE((*session)->restore_window());
  EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return shown() == before + 1; })) << "the window never showed";
}

}  // namespace
}  // namespace shell::testing
