// The review window over a real recording: three clicks in the "Orders" window recorded and
// stopped, the program ended by SIGTERM, and a second run that reopens the recording at launch
// and is worked from the keyboard through xdotool, each edit read back from the manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "orders_desktop.hpp"
#include "pictures.hpp"

namespace travoline_orlumo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The recording's manifest once `ready` holds for it (10 s at most), else the last one read.
Json manifest_when(const fs::path& recording, const std::function<bool(const Json&)>& ready) {
  Json last;
  const auto until = std::chrono::steady_clock::now() + 10s;
  do {
    last = Json::parse(bytes_of(recording / "manifest.json"), nullptr, false);
    if (!last.is_discarded() && ready(last)) return last;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return last;
}

std::vector<std::uint64_t> seqs_of(const Json& manifest) {
  std::vector<std::uint64_t> out;
  if (manifest.is_object() && manifest.contains("steps"))
    for (const auto& s : manifest["steps"]) out.push_back(s.value("seq", std::uint64_t(0)));
  return out;
}

class Review : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = OrdersDesktop::start();
    if (!started && started.error().missing) GTEST_SKIP() << started.error().why;
    ASSERT_TRUE(started.has_value()) << started.error().why;
    desktop = std::move(*started);
  }

  // What the page says: a script expression's value.
  Json ask(const std::string& expression) { return desktop->value(expression); }
  // Waits (10 s at most) for the page's expression to be true.
  bool until(const std::string& expression) { return desktop->until(expression); }
  void key(const std::string& keys) { ASSERT_EQ(xdotool({"key", "--clearmodifiers", keys}), 0) << keys; }
  // Presses Tab until `css` has the focus; whether it came.
  bool tab_to(const std::string& css) {
    const std::string there = "document.activeElement?.matches(" + Json(css).dump() + ")";
    for (int i = 0; i < 40; ++i) {
      if (ask("!!" + there) == Json(true)) return true;
      if (xdotool({"key", "Tab"}) != 0) return false;
      std::this_thread::sleep_for(30ms);
    }
    return ask("!!" + there) == Json(true);
  }
  // Pictures the window once the page has drawn what it shows now.
  bool picture(std::uint32_t window, const std::string& name) {
    ask("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))");
    std::this_thread::sleep_for(300ms);
    return shell::testing::grab_window(desktop->display(), window, name).has_value();
  }
  std::optional<shell::testing::TopWindow> review_window() {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && (w.title == "Review recording" || w.title == "Edit guide")) return w;
    return std::nullopt;
  }

  std::unique_ptr<OrdersDesktop> desktop;
};

TEST_F(Review, AReopenedRecordingIsReviewedFromTheKeyboard) {
  auto chose = desktop->invoke("choose_target", {{"pick", {{"kind", "app"}, {"pid", desktop->orders_pid()}}}});
  ASSERT_FALSE(chose.contains("rejected")) << chose.dump();
  auto started = desktop->invoke("start_session");
  ASSERT_EQ(started.value("outcome", ""), "started") << started.dump();
  const fs::path recording = started["session"]["folder"].get<std::string>();
  std::size_t n = 0;
  for (const char* control : {"button", "label", "button"}) {
    const Place at = desktop->at(control);
    ASSERT_EQ(xdotool({"mousemove", std::to_string(at.cx()), std::to_string(at.cy()), "click", "1"}), 0);
    ASSERT_EQ(desktop->steps_seen(++n).size(), n) << "no step for the click on " << control;
  }
  auto stopped = desktop->invoke("stop_session");
  ASSERT_EQ(stopped["state"], (Json{{"phase", "stopped"}, {"stepCount", 3}})) << stopped.dump();
  const std::vector<std::uint64_t> recorded = seqs_of(manifest_when(recording, [](const Json& m) {
    return m.contains("steps") && m["steps"].size() == 3;
  }));
  ASSERT_EQ(recorded.size(), 3u);

  ASSERT_TRUE(desktop->terminate_program(recording)) << "the program did not end on SIGTERM";
  ASSERT_TRUE(desktop->start_program("main"));
  ASSERT_TRUE(until("document.querySelectorAll('[data-row^=\"step-\"]').length === 3"))
      << "the reopened recording is not on the page";
  auto window = review_window();
  ASSERT_TRUE(window.has_value()) << "the review window does not show";
  // The home panel shows once after a launch and takes the focus; the keys below are for the
  // review window, so it goes first (it hides when the review window takes the focus).
  auto home = [&]() -> std::optional<shell::testing::TopWindow> {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && w.pid == window->pid && w.id != window->id) return w;
    return std::nullopt;
  };
  for (int i = 0; i < 50 && !home(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(xdotool({"windowactivate", "--sync", std::to_string(window->id)}), 0);
  for (int i = 0; i < 50 && home(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(xdotool({"mousemove", std::to_string(window->x + 60), std::to_string(window->y + 60)}), 0);

  // Keys first: the first row takes the focus, Down chooses step 2.
  ASSERT_TRUE(tab_to("[data-row=\"step-0\"]"));
  key("Down");
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-1' && "
                    "document.querySelector('[aria-current=step]')?.dataset.row === 'step-1'"));
  // Alt+Up moves it; the manifest on disk has the new order.
  key("alt+Up");
  const std::vector<std::uint64_t> moved{recorded[1], recorded[0], recorded[2]};
  EXPECT_EQ(seqs_of(manifest_when(recording, [&](const Json& m) { return seqs_of(m) == moved; })), moved);
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-0'"));

  // The step's name: Tab to it, Enter, a new name, Enter; the manifest keeps the override as
  // the step's "rename".
  ASSERT_TRUE(tab_to(".review-step-heading .review-editable"));
  key("Return");
  ASSERT_TRUE(until("document.activeElement?.matches('input.review-field')"));
  ASSERT_EQ(xdotool({"type", "--delay", "20", "Send the order"}), 0);
  key("Return");
  const Json renamed = manifest_when(recording, [](const Json& m) {
    return m["steps"][0].value("rename", Json()) == Json("Send the order");
  });
  EXPECT_EQ(renamed["steps"][0].value("rename", Json()), Json("Send the order")) << renamed["steps"][0].dump();
  ASSERT_TRUE(until("document.querySelector('[data-row=\"step-0\"]').textContent.includes('Send the order')"));

  // A text step from the menu after the first step, with its typed title.
  ASSERT_TRUE(tab_to("[data-group=\"0\"] > .review-insert .review-insert-button"));
  key("Return");
  ASSERT_TRUE(until("document.activeElement?.getAttribute('role') === 'menuitem'"));
  key("Return");
  ASSERT_TRUE(until("document.querySelector('.review-text-detail')"));
  ASSERT_TRUE(tab_to(".review-text-detail .review-step-heading .review-editable"));
  key("Return");
  ASSERT_TRUE(until("document.activeElement?.matches('input.review-field')"));
  key("ctrl+a");
  ASSERT_EQ(xdotool({"type", "--delay", "20", "Check the total"}), 0);
  key("Return");
  const Json titled = manifest_when(recording, [](const Json& m) {
    return m.dump().find("Check the total") != std::string::npos;
  });
  EXPECT_NE(titled.dump().find("Check the total"), std::string::npos) << titled.dump();
  ASSERT_TRUE(until("document.querySelector('.review-text-row')?.textContent.includes('Check the total')"));
  // The review with its rail and detail.
  EXPECT_TRUE(picture(window->id, "review"));

  // Delete on a row, Tab to the sheet's Delete, Enter: two steps left.
  ASSERT_TRUE(tab_to(".review-text-row[tabindex=\"0\"]"));
  key("Up");
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-0'"));
  key("Down");
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-1'"));
  key("Delete");
  ASSERT_TRUE(until("document.querySelector('[role=alertdialog]')"));
  EXPECT_TRUE(picture(window->id, "confirmation"));
  key("Tab");
  ASSERT_TRUE(until("document.activeElement?.classList.contains('review-danger')"));
  key("Return");
  const Json left = manifest_when(recording, [](const Json& m) { return m["steps"].size() == 2; });
  EXPECT_EQ(seqs_of(left), (std::vector<std::uint64_t>{recorded[1], recorded[2]}));
  ASSERT_TRUE(until("document.querySelectorAll('[data-row^=\"step-\"]').length === 2"));

  // Discard twice a second apart: the empty screen, and the folder gone.
  ASSERT_TRUE(tab_to(".review-discard"));
  key("Return");
  ASSERT_TRUE(until("document.querySelector('.review-discard')?.textContent === 'Press again to discard'"));
  std::this_thread::sleep_for(1s);
  key("Return");
  ASSERT_TRUE(until("document.body.textContent.includes('No recording yet.')"));
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !fs::exists(recording);
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << recording << " is still there";
}

}  // namespace
}  // namespace travoline_orlumo::e2e

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
