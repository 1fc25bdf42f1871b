// The real program's library server block in Settings, on a virtual display with a session bus
// and a keyring of the test's own, against a test library server: joining with a code, inviting,
// leaving, a join link from a second launch, and asking to join until the admin approves. The
// window is pictured at each stage.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "keyring.hpp"
#include "library_client/link.hpp"
#include "library_client/pairing.hpp"
#include "library_client/testing/library_server.hpp"
#include "pictures.hpp"
#include "programs.hpp"
#include "settings_page.hpp"
#include "webdriver.hpp"

namespace {

namespace lc = library_client;
using shell::testing::Desktop;
using shell::testing::Json;
using travoline_orlumo::keychain::testing::Keyring;
using travoline_orlumo::keychain::testing::TempFolder;


using orlumo_testing::eventually;

class Page : public orlumo_testing::SettingsPage {
 public:
  Page(Desktop& desktop, shell::testing::Session& session) : SettingsPage(session), desktop_(desktop) {}

  // The first button within `within` whose words `test` takes (a JavaScript test of `t`).
  bool press_where(const std::string& within, const std::string& test) {
    const std::string find = "[...document.querySelectorAll('" + within + " button')].findIndex((b) => { const t = b.textContent; return " +
                             test + "; })";
    if (!shows(find + " >= 0")) {
      ADD_FAILURE() << "no button where " << test << " in " << within;
      return false;
    }
    const int index = read(find).get<int>();
    // A marker on the one button, so a CSS selector names it alone.
    run("(() => { document.querySelectorAll('[data-test-press]').forEach((b) => b.removeAttribute('data-test-press'));"
        " document.querySelectorAll('" + within + " button')[" + std::to_string(index) +
        "].setAttribute('data-test-press', ''); return true; })()");
    return click("[data-test-press]");
  }
  bool press(const std::string& within, const std::string& text) { return press_where(within, "t === " + Json(text).dump()); }
  // Typed as the page hears typing: the value, then an input event.
  void fill(const std::string& css, const std::string& value) {
    run("(() => { const e = document.querySelector(" + Json(css).dump() + "); e.value = " + Json(value).dump() +
        "; e.dispatchEvent(new Event('input', { bubbles: true })); return true; })()");
  }
  // The sub-page in place, done sliding.
  bool page_open() {
    return shows("document.querySelector('.settings-page.open')?.getAnimations().length === 0 && "
                 "getComputedStyle(document.querySelector('.settings-page.open')).transform === 'none'");
  }
  // The sub-page gone, done sliding away.
  bool page_closed() {
    return shows("!document.querySelector('.settings-page.open') && "
                 "document.querySelector('.settings-page')?.getAnimations().length === 0");
  }
  // The page as the window shows it.
  void picture(const std::string& name) {
    shell::testing::painted(session_);
    auto shot = shell::testing::screenshot(session_, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  }
  // The Settings window itself, as it shows on the screen.
  void window_picture(const std::string& name) {
    shell::testing::painted(session_);
    std::optional<shell::testing::TopWindow> settings;
    for (auto& w : shell::testing::top_windows(desktop_.display()))
      if (w.viewable && w.title == "Settings") settings = w;
    ASSERT_TRUE(settings.has_value()) << "the Settings window does not show";
    auto shot = shell::testing::grab_window(desktop_.display(), settings->id, name);
    EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  }

 private:
  Desktop& desktop_;
};

const std::string kRow = ".server-row";
const std::string kPage = ".settings-page.open";
const std::string kRowLabel = "document.querySelector('.server-row .settings-row-label')?.textContent";

TEST(OrlumoServer, JoinInviteLeaveALinkAndAskToJoinThroughTheRealCommands) {
  TempFolder root("orlumo-server-desktop");
  auto keyring = Keyring::start(root.path);
  if (!keyring) GTEST_SKIP() << "gnome-keyring cannot start here: " << keyring.error();
  // No system bus: discovery asks no daemon, so nothing goes out on the network.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  lc::testing::LibraryServer library;
  const std::string address = library.address().text();

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=settings"});
  ASSERT_TRUE(session.has_value()) << session.error();
  Page page(**desktop, **session);
  ASSERT_TRUE(page.shows("document.querySelector('.settings-nav') !== null"));
  ASSERT_TRUE(page.press_where("nav.settings-sidebar", "t.endsWith('Library')"));
  ASSERT_TRUE(page.shows("!document.getElementById('library').hidden && " + kRowLabel + "?.startsWith('Travoline Library')"));
  page.picture("server-not-joined");

  // Join… with a code: the row names the server, online once the first pass is done.
  const lc::invitation::Invitation code = library.invite();
  ASSERT_TRUE(page.press(kRow, "Join…"));
  ASSERT_TRUE(page.page_open());
  ASSERT_TRUE(page.shows("document.querySelector('#server-device')?.value !== undefined && "
                         "document.querySelector('.settings-page.open')?.textContent.includes('No servers found')"))
      << "the search for servers never ended";
  EXPECT_EQ(page.read("document.querySelector('#server-address').spellcheck"), Json(false));
  page.fill("#server-address", address);
  page.fill("#server-device", "Desk");
  page.fill("#server-code", code.display());
  ASSERT_TRUE(page.shows("document.querySelector('.settings-page.open button.primary')?.textContent === 'Join'"));
  page.picture("server-join-page");
  ASSERT_TRUE(page.press(kPage, "Join"));
  ASSERT_TRUE(page.shows("!document.querySelector('.settings-page.open') && " + kRowLabel + " === 'Test Library'"))
      << page.read("document.querySelector('.server-problem')?.textContent");
  ASSERT_TRUE(page.page_closed());
  ASSERT_TRUE(page.shows("document.querySelector('.server-row .qx-reach-word')?.textContent === 'Online'"))
      << "never online: " << page.read("document.querySelector('.server-row .qx-reach-word')?.textContent");
  EXPECT_EQ(library.device_names(), std::vector<std::string>{"Desk"});
  page.picture("server-joined");

  // Invite…: a code the server takes from another device.
  ASSERT_TRUE(page.press(kRow, "Invite…"));
  ASSERT_TRUE(page.page_open());
  ASSERT_TRUE(page.shows("document.querySelector('.server-invitation-code') !== null"));
  const std::string shown = page.read("document.querySelector('.server-invitation-code').textContent").get<std::string>();
  EXPECT_EQ(page.read("document.querySelectorAll('.server-copied-text')[1]?.textContent"),
            Json(lc::link::join_link(library.address(), lc::invitation::Invitation::parse(shown))));
  page.picture("server-invite");
  auto taken = lc::invitation::Invitation::parse(shown);
  ASSERT_TRUE(taken.has_value()) << shown;
  auto other = lc::pairing::pair(library.address(), lc::tls::Seen{library.fingerprint(), false}, taken->text(), "Laptop");
  EXPECT_TRUE(other.has_value()) << "the server does not take the code shown: " << shown;
  ASSERT_TRUE(page.click(".settings-back"));
  ASSERT_TRUE(page.page_closed());

  // Leave: the dialog, then the row offers Join… again.
  ASSERT_TRUE(page.press(kRow, "Leave"));
  ASSERT_TRUE(page.shows("document.querySelector('.qx-sheet-title')?.textContent === 'Leave \"Test Library\"?' && "
                         "document.querySelector('.qx-sheet')?.getAnimations().every((a) => a.playState === 'finished')"))
      << page.read("[document.querySelector('.qx-sheet-title')?.textContent, document.querySelector('.qx-sheet')?.getAnimations().length, "
                   "[...document.querySelectorAll('.server-row button')].map((b) => b.textContent)]");
  page.picture("server-leave-dialog");
  ASSERT_TRUE(page.press(".qx-sheet", "Leave server"));
  ASSERT_TRUE(page.shows("[...document.querySelectorAll('.server-row button')].some((b) => b.textContent === 'Join…')"));
  EXPECT_EQ(library.device_names(), std::vector<std::string>{"Laptop"}) << "the server was told";

  // A second launch with a join link: the join page, filled in.
  const std::string link = lc::link::join_link(library.address(), lc::invitation::Invitation::parse("ABCD-EFGH-JKMN"));
  auto later = shell::testing::Child::spawn({ORLUMO_BINARY, link});
  ASSERT_TRUE(later.has_value()) << later.error();
  EXPECT_EQ(later->wait(), 0) << "the second launch is handed over and ends";
  ASSERT_TRUE(page.page_open());
  ASSERT_TRUE(page.shows("document.querySelector('#server-address')?.value === " + Json(address).dump() +
                         " && document.querySelector('#server-code')?.value === 'ABCD-EFGH-JKMN'"));
  page.picture("server-join-link");

  // Asking to join from there, without the code: the waiting view shows the server's code.
  page.fill("#server-code", "");
  page.fill("#server-device", "Desk");
  ASSERT_TRUE(page.shows("document.querySelector('.settings-page.open button.primary')?.textContent === 'Ask to join'"));
  ASSERT_TRUE(page.press(kPage, "Ask to join"));
  ASSERT_TRUE(page.shows("document.querySelectorAll('.server-code-digit').length === 6"))
      << page.read("document.querySelector('.server-problem')?.textContent");
  ASSERT_TRUE(eventually([&] { return library.join_requests().size() == 1; }));
  const std::string request = library.join_requests().front();
  ASSERT_TRUE(eventually([&] { return library.join_code(request).has_value(); })) << "no wait reached the server";
  const std::string digits =
      page.read("[...document.querySelectorAll('.server-code-digit')].map((d) => d.textContent).join('')").get<std::string>();
  EXPECT_EQ(digits, *library.join_code(request)) << "the code shown is the server's";
  EXPECT_EQ(page.read("document.querySelector('.server-waiting h2').textContent"), Json("Joining \"Test Library\""));
  page.picture("server-waiting");
  library.approve(request);
  ASSERT_TRUE(page.shows("!document.querySelector('.settings-page.open') && " + kRowLabel + " === 'Test Library'"));
  ASSERT_TRUE(page.page_closed());
  EXPECT_EQ(library.device_names(), (std::vector<std::string>{"Desk", "Laptop"}));
  page.picture("server-approved");
  page.window_picture("server-approved-window");
}

}  // namespace

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
