#pragma once
// The real program's library window on a virtual desktop with a window manager, worked as a user
// would through xdotool: the guides a test files, the window found and given the focus, and the
// page's elements pointed at, clicked and typed into.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "outside.hpp"
#include "pictures.hpp"
#include "programs.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "webdriver.hpp"

namespace orlumo_desktop_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::TopWindow;
using shell::testing::within;

namespace guides = recorder_core::session::testing;

inline Json manifest_in(const fs::path& folder) {
  std::ifstream in(folder / "manifest.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return Json::parse(text.str(), nullptr, false);
}

// The guide folders of a library: 32 hex digits holding a manifest (a copy being made is not one yet).
inline std::set<std::string> guide_folders(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() && name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string::npos &&
        fs::exists(e.path() / "manifest.json"))
      out.insert(name);
  }
  return out;
}

class LibraryWindow : public ::testing::Test {
 protected:
  // The guides filed in the own library before the program starts.
  virtual std::vector<guides::Guide> to_file() const = 0;

  Desktop* desktop = nullptr;
  std::optional<shell::testing::OwnFolders> folders;
  std::unique_ptr<shell::testing::Session> session;
  fs::path root;
  TopWindow window;

  void SetUp() override {
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    auto opened = Desktop::shared({.screen = "1280x800x24", .window_manager = true});
    if (!opened) GTEST_SKIP() << "the desktop cannot start here: " << opened.error();
    desktop = *opened;
    folders.emplace(*desktop);
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data_home);
    root = fs::path(data_home) / "com.travoline.orlumo" / "library.noindex";
    for (auto g : to_file()) {
      g.frame_width = 1440;
      g.frame_height = 900;
      guides::file_guide(root, g);
    }
    auto started = desktop->session(ORLUMO_BINARY, {"--automation=library"});
    ASSERT_TRUE(started.has_value()) << started.error();
    session = std::move(*started);
    // The library window is built hidden for the driver; nothing in the program shows it yet.
    ASSERT_TRUE(session->restore_window()) << "the library window did not show";
    std::optional<TopWindow> found;
    within(20s, [&] {
      for (auto& w : shell::testing::top_windows(desktop->display()))
        if (w.viewable && w.title == "Library") found = w;
      return found.has_value();
    });
    ASSERT_TRUE(found.has_value()) << "the library window does not show";
    window = *found;
    // The home panel shows once after a launch and takes the focus; it hides when the library
    // window takes it back.
    auto home = [&]() -> std::optional<TopWindow> {
      for (auto& w : shell::testing::top_windows(desktop->display()))
        if (w.viewable && w.pid == window.pid && w.id != window.id) return w;
      return std::nullopt;
    };
    ASSERT_TRUE(within(30s, [&] { return home().has_value(); })) << "the home panel does not show after the launch";
    const std::string panel = std::to_string(home()->id);
    within(10s, [&] { return run({"xdotool", "getactivewindow"}).out.starts_with(panel); });
    within(15s, [&] {
      xdotool({"windowactivate", "--sync", std::to_string(window.id)});
      return within(3s, [&] { return !home().has_value(); });
    });
    // A window manager slow to move the focus leaves it up: it goes as its page would send it.
    if (home()) {
      ASSERT_TRUE(session->switch_to_page("/home.html")) << "no view shows the home page";
      (void)session->execute_async(shell::testing::settle("globalThis.__TRAVOLINE_IPC__.invoke('hide_home', {})"));
      ASSERT_TRUE(session->switch_to_page("/library.html")) << "no view shows the library page";
    }
    ASSERT_TRUE(within(20s, [&] { return !home().has_value(); })) << "the home panel stays";
    const std::string library_id = std::to_string(window.id);
    ASSERT_TRUE(within(30s, [&] {
      xdotool({"windowactivate", "--sync", library_id});
      const std::string active = run({"xdotool", "getactivewindow"}).out;
      return active.substr(0, active.find_first_not_of("0123456789")) == library_id;
    })) << "the library window does not take the focus";
  }
  void TearDown() override {
    session.reset();
    if (!root.empty()) fs::remove_all(root);
  }

  int xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run(args).status;
  }

  // A script expression's value, or null when it failed.
  Json ask(const std::string& expression) {
    auto answer = session->execute_async(shell::testing::settle(expression));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer && answer->contains("ok") ? (*answer)["ok"] : Json();
  }
  // Waits (20 s at most) for the page's expression to be true.
  bool until(const std::string& expression) {
    return within(20s, [&] { return ask("!!(" + expression + ")") == Json(true); });
  }
  // Waits (20 s at most) for a guide's manifest to say so.
  bool on_disk(const std::string& id, const std::function<bool(const Json&)>& says) {
    return within(20s, [&] {
      const Json m = manifest_in(root / id);
      return !m.is_discarded() && says(m);
    });
  }

  // The centre of the first element `css` selects, scrolled into view, on the screen; empty when
  // none shows. The page fills the window's bottom right: above it the window holds its menu bar.
  std::optional<std::pair<int, int>> place_of(const std::string& css) {
    // Measured once the grid has stopped moving.
    const Json at = ask("(async () => { await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null)));"
                        " const el = document.querySelector(" + Json(css).dump() +
                        "); if (!el) return null; el.scrollIntoView({ block: 'nearest' }); const r = el.getBoundingClientRect();"
                        " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2), innerWidth, innerHeight]; })()");
    if (!at.is_array()) return std::nullopt;
    return std::make_pair(window.x + window.width - at[2].get<int>() + at[0].get<int>(),
                          window.y + window.height - at[3].get<int>() + at[1].get<int>());
  }
  void click(const std::string& css, const std::string& button = "1", const std::string& modifier = "") {
    auto at = place_of(css);
    ASSERT_TRUE(at.has_value()) << "nothing to click at " << css;
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(at->first), std::to_string(at->second)}), 0);
    if (!modifier.empty()) {
      ASSERT_EQ(xdotool({"keydown", modifier}), 0);
    }
    ASSERT_EQ(xdotool({"click", button}), 0);
    if (!modifier.empty()) {
      ASSERT_EQ(xdotool({"keyup", modifier}), 0);
    }
  }
  void hover(const std::string& css) {
    auto at = place_of(css);
    ASSERT_TRUE(at.has_value()) << "nothing to point at " << css;
    ASSERT_EQ(xdotool({"mousemove", "--sync", std::to_string(at->first + 6), std::to_string(at->second)}), 0);
  }
  void key(const std::string& keys) { ASSERT_EQ(xdotool({"key", "--clearmodifiers", keys}), 0) << keys; }
  void type(const std::string& text) { ASSERT_EQ(xdotool({"type", "--delay", "20", text}), 0) << text; }

  static std::string card(const std::string& id) { return ".qx-grid > [data-key=\"local:" + id + "\"]"; }
  // The entry of the open menu that reads `label`.
  static std::string entry(const std::string& label) {
    return "[...document.querySelectorAll('.qx-menu-layer:not(.qx-closing) [role^=menuitem]')].find((b) => "
           "b.textContent === " + Json(label).dump() + ")";
  }
  // Clicks the open menu's entry that reads `label`.
  void choose(const std::string& label) {
    ASSERT_TRUE(until(entry(label))) << "no menu entry " << label;
    const std::string tag = "pick" + std::to_string(++picks);
    ASSERT_TRUE(ask("(" + entry(label) + ").dataset.pick = '" + tag + "', true") == Json(true));
    click("[data-pick=" + tag + "]");
  }
  int picks = 0;
  bool picture(const std::string& name) {
    shell::testing::painted(*session);
    auto shot = shell::testing::grab_window(desktop->display(), window.id, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
    return shot.has_value();
  }
  std::string selected() {
    return "[...document.querySelectorAll('.qx-grid > .qx-card[aria-selected=true]')].map((c) => c.dataset.key).sort().join(' ')";
  }
};

}  // namespace orlumo_desktop_testing
