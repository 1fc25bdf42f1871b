// The home panel of the real program on the Orders desktop: choosing the Orders window, starting
// and finishing a recording from the panel, reopening it from the tray's menu (the test plays
// the StatusNotifier host), Record again, the Journeys tab and Escape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "orders_desktop.hpp"
#include "pictures.hpp"
#include "tray_host.hpp"

namespace travoline_orlumo::e2e {
namespace {

using namespace std::chrono_literals;
using shell::testing::TopWindow;
using tray_host::labelled;
using tray_host::Watcher;

// The window side's card of the Orders window, in the pane shown.
const std::string kOrdersCard =
    "[...document.querySelectorAll('.chooser-pane:not(.chooser-pane-leaving) .chooser-card')]"
    ".find((c) => c.querySelector('.chooser-name')?.textContent === 'Orders')";

class Home : public DesktopCase {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus of the test's own";
    // The host is there before the program starts, so its tray registers at once.
    host.emplace();
    if (!host->problem().empty()) GTEST_SKIP() << "the tray host cannot start: " << host->problem();
    DesktopCase::SetUp();
  }
  // The program goes before the host it registered its tray with.
  void TearDown() override { desktop.reset(); }

  Json ask(const std::string& expression) { return desktop->value(expression); }
  bool until(const std::string& expression) { return desktop->until(expression, 20s); }
  std::string text(const std::string& css) {
    const Json t = ask("document.querySelector(" + Json(css).dump() + ")?.textContent ?? null");
    return t.is_string() ? t.get<std::string>() : "<none>";
  }
  std::optional<TopWindow> panel() {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && w.width == 320 && (w.height == 384 || w.height == 452)) return w;
    return std::nullopt;
  }
  bool review_shows() {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && w.title == "Review recording") return true;
    return false;
  }
  // Chooses "Open Travoline Orlumo" in the tray's menu; whether the panel came.
  bool open_from_tray() {
    auto item = labelled(host->menu(), "Open Travoline Orlumo");
    if (!item || !host->event(item->id, "clicked")) return false;
    return shell::testing::within(20s, [&] { return panel().has_value(); }) &&
           until("document.hasFocus()");
  }
  bool hidden() {
    return shell::testing::within(20s, [&] { return !panel().has_value(); });
  }
  // Pictures the panel once the page has drawn what it shows now.
  void picture(const std::string& name) {
    ask("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))");
    std::this_thread::sleep_for(300ms);
    auto shown = panel();
    ASSERT_TRUE(shown.has_value()) << "no panel to picture";
    auto grabbed = shell::testing::grab_window(desktop->display(), shown->id, name);
    EXPECT_TRUE(grabbed.has_value()) << (grabbed ? "" : grabbed.error());
  }

  std::optional<Watcher> host;
};

TEST_F(Home, ThePanelRecordsTheOrdersWindowAndComesBackFromTheTray) {
  ASSERT_TRUE(until("document.querySelector('.home-record-button')?.textContent === 'Start recording'"))
      << text(".home-record-button");
  ASSERT_TRUE(shell::testing::within(20s, [&] { return labelled(host->menu(), "Open Travoline Orlumo").has_value(); }))
      << "the tray never registered its menu";

  // The chooser's window side lists Orders with its preview; picking it names it.
  ASSERT_TRUE(desktop->click(".home-target"));
  ASSERT_TRUE(until("document.querySelector('.chooser [role=radio][aria-checked=true]')"));
  ASSERT_TRUE(desktop->click(".chooser [role=radio]:nth-child(3)"));
  ASSERT_TRUE(until("(" + kOrdersCard + ")?.querySelector('.chooser-picture > img')?.naturalWidth > 0"))
      << "no Orders window with its preview on the window side";
  picture("chooser-window-side");
  ASSERT_TRUE(ask("(" + kOrdersCard + ").dataset.key") == Json(std::to_string(desktop->orders_window())))
      << "the Orders card is not the Orders window";
  ASSERT_TRUE(desktop->click(".chooser-card[data-key=\"" + std::to_string(desktop->orders_window()) + "\"]"));
  ASSERT_TRUE(until("document.querySelector('.home-target-line')?.textContent === 'Orders'"))
      << text(".home-target-line");
  EXPECT_TRUE(until("!document.querySelector('.chooser-layer')"));

  // Start recording counts in and hides the panel.
  ASSERT_TRUE(desktop->click(".home-record-button"));
  EXPECT_TRUE(hidden()) << "the panel stayed through the count-in";
  ASSERT_TRUE(until("document.querySelector('.home-record-button')?.textContent === 'Finish recording'"))
      << text(".home-record-button") << " / " << text(".home-note");

  // Back from the tray: finishing, no steps yet; a click in Orders makes one.
  ASSERT_TRUE(open_from_tray()) << "the tray did not open the panel";
  EXPECT_EQ(text(".home-record-button"), "Finish recording");
  EXPECT_EQ(text(".home-note"), "No steps yet");
  const Place button = desktop->at("button");
  ASSERT_EQ(xdotool({"mousemove", std::to_string(button.cx()), std::to_string(button.cy()), "click", "1"}), 0);
  ASSERT_EQ(desktop->steps_seen(1).size(), 1u) << "no step for the click in Orders";
  EXPECT_TRUE(until("document.querySelector('.home-note')?.textContent === '1 step'")) << text(".home-note");

  // Its Finish recording maps the review window; the row reads the step and its age.
  ASSERT_TRUE(open_from_tray());
  ASSERT_TRUE(desktop->click(".home-record-button"));
  EXPECT_TRUE(shell::testing::within(20s, [&] { return review_shows(); })) << "no review window";
  ASSERT_TRUE(until("document.querySelector('.home-last-line')?.textContent === '1 step \\u00B7 just now'"))
      << text(".home-last-line");
  ASSERT_TRUE(open_from_tray());
  EXPECT_EQ(text(".home-record-button"), "Record again");
  picture("record-view-last-recording");

  // Record again: two presses 400 ms apart start a new recording.
  ask("new Promise((done) => { const b = document.querySelector('.home-record-button'); b.click();"
      " setTimeout(() => { b.click(); done(true); }, 400); })");
  ASSERT_TRUE(until("document.querySelector('.home-record-button')?.textContent === 'Finish recording'"))
      << text(".home-record-button") << " / " << text(".home-note");
  EXPECT_TRUE(hidden());
  auto stopped = desktop->invoke("stop_session");
  EXPECT_EQ(stopped["state"]["phase"], "stopped") << stopped.dump();

  // The Journeys tab shows its empty words; Escape hides the panel.
  ASSERT_TRUE(open_from_tray());
  ASSERT_TRUE(desktop->click("#home-tab-journeys"));
  EXPECT_TRUE(until("document.querySelector('.home-empty-title')?.textContent === 'No journeys for this Mac yet'"))
      << text(".home-journeys");
  ASSERT_EQ(xdotool({"key", "Escape"}), 0);
  EXPECT_TRUE(hidden()) << "Escape left the panel";
}

}  // namespace
}  // namespace travoline_orlumo::e2e
