// The real program's library page on a virtual desktop with a window manager, worked as a user
// would through xdotool: five guides in two collections are listed with their counts, searched,
// picked with Ctrl, renamed, moved and duplicated from the card menu, each change read back from
// the manifests on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orlumo_desktop_testing::on_path;
using orlumo_desktop_testing::run;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::TopWindow;
using shell::testing::within;

namespace guides = recorder_core::session::testing;

Json manifest_in(const fs::path& folder) {
  std::ifstream in(folder / "manifest.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return Json::parse(text.str(), nullptr, false);
}

// The guide folders of a library: 32 hex digits holding a manifest (a copy being made is not one yet).
std::set<std::string> guide_folders(const fs::path& root) {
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

class LibraryPage : public ::testing::Test {
 protected:
  orlumo_testing::KeptEnvironment kept;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<shell::testing::Session> session;
  fs::path root;
  TopWindow window;
  const std::vector<guides::Guide> filed = {
      {.id = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", .title = "Send the monthly invoice", .started_at = 1700000000000, .collection = "Invoices"},
      {.id = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2", .title = "Correct an invoice", .started_at = 1700000100000, .collection = "Invoices"},
      {.id = "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3", .title = "Add a customer", .started_at = 1700000200000, .collection = "Customers"},
      {.id = "d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4", .title = "Merge two customers", .started_at = 1700000300000, .collection = "Customers"},
      {.id = "e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5", .title = "Print the shipping labels", .started_at = 1700000400000},
  };

  void SetUp() override {
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    auto opened = Desktop::open({.screen = "1280x800x24", .window_manager = true});
    if (!opened) GTEST_SKIP() << "the desktop cannot start here: " << opened.error();
    desktop = std::move(*opened);
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data_home);
    root = fs::path(data_home) / "com.travoline.orlumo" / "library.noindex";
    for (auto g : filed) {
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
    ASSERT_TRUE(within(30s, [&] {
      xdotool({"windowactivate", "--sync", std::to_string(window.id)});
      return within(3s, [&] { return !home().has_value(); });
    })) << "the home panel stays";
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

TEST_F(LibraryPage, AUserSearchesPicksRenamesMovesAndDuplicatesGuides) {
  ASSERT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card img').length === 5 && "
                    "[...document.querySelectorAll('.qx-grid > .qx-card img')].every((i) => i.complete && i.naturalWidth === 1440)"))
      << "the five guides and their covers do not show";
  EXPECT_EQ(ask("[...document.querySelectorAll('.qx-side-row')].map((r) => r.textContent)"),
            Json({"All guides5", "On this Mac5", "Customers", "Invoices"}));
  EXPECT_EQ(ask("[...document.querySelectorAll('.qx-group-name')].map((g) => g.textContent)"),
            Json({"Customers", "Invoices", "No collection"}));
  picture("library-grid");

  // A typed search shows its count line; Escape in the field clears it.
  click(".qx-search-field");
  type("invoice");
  EXPECT_TRUE(until("document.querySelector('.qx-count')?.textContent === '2 guides match \"invoice\"'"));
  EXPECT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card').length === 2"));
  key("Escape");
  EXPECT_TRUE(until("!document.querySelector('.qx-count') && document.querySelectorAll('.qx-grid > .qx-card').length === 5"));

  // Ctrl-click picks a second card.
  click(card(filed[0].id) + " .qx-card-title");
  click(card(filed[2].id) + " .qx-card-title", "1", "ctrl");
  EXPECT_TRUE(until("document.querySelector('.qx-footer-title')?.textContent === '2 guides selected'"));
  EXPECT_EQ(ask(selected()), Json("local:" + filed[0].id + " local:" + filed[2].id));

  // Rename from the card's menu: typed, Enter.
  click(card(filed[4].id) + " .qx-card-title", "3");
  choose("Rename");
  ASSERT_TRUE(until("document.activeElement?.classList.contains('qx-rename')"));
  type("Print the labels twice");
  key("Return");
  EXPECT_TRUE(on_disk(filed[4].id, [](const Json& m) {
    return m["recording"].value("title", "") == "Print the labels twice";
  })) << "the rename did not reach the manifest";
  EXPECT_TRUE(until("document.querySelector('" + card(filed[4].id) + " .qx-card-title')?.textContent === 'Print the labels twice'"));

  // Move to collection, from the submenu.
  click(card(filed[4].id) + " .qx-card-title", "3");
  ASSERT_TRUE(until(entry("Move to collection")));
  ASSERT_TRUE(ask("(" + entry("Move to collection") + ").dataset.pick = 'move', true") == Json(true));
  hover("[data-pick=move]");
  ASSERT_TRUE(until("document.querySelector('.qx-submenu [role=menuitemradio]')")) << "the submenu does not open";
  picture("library-menu-and-submenu");
  choose("Invoices");
  EXPECT_TRUE(on_disk(filed[4].id, [](const Json& m) { return m.value("collection", "") == "Invoices"; }))
      << "the move did not reach the manifest";
  EXPECT_TRUE(until("[...document.querySelectorAll('.qx-group-name')].map((g) => g.textContent).join() === 'Customers,Invoices'"));

  // Duplicate adds a folder whose card is selected once the page has reloaded.
  const std::set<std::string> before = guide_folders(root);
  click(card(filed[1].id) + " .qx-card-title", "3");
  choose("Duplicate");
  std::string copy;
  ASSERT_TRUE(within(20s, [&] {
    for (const auto& f : guide_folders(root))
      if (!before.contains(f)) copy = f;
    return !copy.empty();
  })) << "no copy was filed";
  EXPECT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card').length === 6 && " + selected() + " === 'local:" + copy + "'"))
      << "the copy's card is not the selection";
  EXPECT_TRUE(on_disk(copy, [](const Json& m) { return m["recording"].value("title", "") == "Copy of Correct an invoice"; }));

  // Select, two cards, Escape: selection mode is left.
  click(".qx-bar .qx-button");
  EXPECT_TRUE(until("document.querySelector('.qx-bar .qx-button')?.textContent === 'Done'"));
  click(card(filed[0].id) + " .qx-card-title");
  click(card(filed[3].id) + " .qx-card-title");
  EXPECT_TRUE(until(selected() + " === 'local:" + filed[0].id + " local:" + filed[3].id + "'"));
  key("Escape");
  EXPECT_TRUE(until(selected() + " === '' && document.querySelector('.qx-bar .qx-button')?.textContent === 'Select'"));
}

}  // namespace
