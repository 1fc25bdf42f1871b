// The desk over a real accessibility bus: a private session bus, a virtual display with a
// window manager, the bus launcher and a small GTK window read through it.
#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <expected>
#include <thread>
#include <vector>

#include "atspi_fixture.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/element/reading.hpp"
#include "recorder_core/capture/permissions/platform/grants.hpp"
#include "recorder_core/capture/title.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::element::platform {
namespace {

using namespace std::chrono_literals;
using shell::testing::Child;
using testing::eventually;
using testing::hit_in_time;
using testing::read_in_time;
using testing::Place;
using testing::World;

class Atspi : public testing::OnAtspiDesktop {
 protected:
  Place at(const std::string& control) { return world->places.at(control); }
};

std::string text_of(const std::optional<Raw>& raw) {
  const auto* s = raw ? std::get_if<std::string>(&*raw) : nullptr;
  return s != nullptr ? *s : "(none)";
}

TEST_F(Atspi, TheButtonUnderThePointIsReadAndWorded) {
  auto scoped = desk_seam().scoped(world->desk);
  auto button = at("button");
  auto read = read_in_time(world->pid, button.cx(), button.cy());
  ASSERT_TRUE(read.found.has_value());
  EXPECT_EQ(read.found->info.role, "AXButton");
  EXPECT_EQ(read.found->info.name, "Save draft");
  ASSERT_TRUE(read.found->info.bounds.has_value());
  EXPECT_NEAR(read.found->info.bounds->x, button.x, 1);
  EXPECT_NEAR(read.found->info.bounds->width, button.width, 1);
  EXPECT_EQ(read.pid, world->pid);
  auto words = title::Wording::said(title::Gesture::click(title::ClickKind{}), read.found->subject, read.app,
                                    false, std::nullopt, {}, language::Language::en);
  EXPECT_EQ(words.title, "Click Save draft");
}

TEST_F(Atspi, ControlsReadAsTheirRoles) {
  struct Case {
    const char* control;
    const char* role;
    std::optional<std::string> subrole;
  };
  const Case cases[] = {
      {"button", "AXButton", {}},         {"entry", "AXTextField", {}}, {"password", "AXSecureTextField", {}},
      {"check", "AXCheckBox", {}},        {"combo", "AXComboBox", {}},  {"menu", "AXMenuBarItem", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    auto hit = hit_in_time(*world->desk, at(c.control).cx(), at(c.control).cy());
    ASSERT_TRUE(hit.has_value());
    std::array<std::string_view, 2> names{"AXRole", "AXSubrole"};
    auto values = world->desk->copy_many(*hit, names);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(std::get<std::string>((*values)[0]), c.role);
  }
  // The window itself: a standard window.
  auto window = world->desk->copy_one(*hit_in_time(*world->desk, at("button").cx(), at("button").cy()), "AXParent");
  ASSERT_TRUE(window.has_value());
}

TEST_F(Atspi, AnOpenMenusItemIsHitThoughItsPopupIsNoWindowOfTheApp) {
  auto file = at("menu");
  auto click = Child::spawn({"xdotool", "mousemove", std::to_string(int(file.cx())), std::to_string(int(file.cy())),
                             "click", "1"});
  if (!click) GTEST_SKIP() << click.error();
  ASSERT_EQ(click->wait(), 0);
  // "Open", the menu's first item, just below the bar.
  const double x = file.x + 12, y = file.y + file.height + 12;
  std::string role, title;
  EXPECT_TRUE(eventually([&] {
    auto hit = world->desk->hit(x, y);
    if (!hit) return false;
    role = text_of(world->desk->copy_one(*hit, "AXRole"));
    title = text_of(world->desk->copy_one(*hit, "AXTitle"));
    return role == "AXMenuItem";
  })) << "hit " << role << " " << title;
  EXPECT_EQ(title, "Open");
  auto escape = Child::spawn({"xdotool", "key", "Escape"});
  ASSERT_TRUE(escape.has_value());
  EXPECT_EQ(escape->wait(), 0);
  // Closed again, the point is the window's content once more.
  EXPECT_TRUE(eventually([&] {
    auto hit = world->desk->hit(x, y);
    return hit && text_of(world->desk->copy_one(*hit, "AXRole")) != "AXMenuItem";
  }));
}

TEST_F(Atspi, APasswordReadsAsSecureAndItsTextIsNeverAsked) {
  testing::SentLog log(*world->desk);
  auto scoped = desk_seam().scoped(world->desk);
  auto password = at("password");
  auto read = read_in_time(world->pid, password.cx(), password.cy());
  auto hit = hit_in_time(*world->desk, password.cx(), password.cy());
  ASSERT_TRUE(hit.has_value());
  auto field = read_field(*hit);
  const std::size_t before = log.all().size();
  world->desk->copy_one(*hit, "AXRole");
  std::string password_path;
  {
    auto sent = log.all();
    ASSERT_GT(sent.size(), before);
    password_path = sent[before].path;
  }
  std::array<std::string_view, 2> names{"AXValue", "AXRole"};
  auto values = world->desk->copy_many(*hit, names);
  auto alone = world->desk->copy_one(*hit, "AXValue");
  // The watch sees text being asked for where it may be.
  auto entry = hit_in_time(*world->desk, at("entry").cx(), at("entry").cy());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(text_of(world->desk->copy_one(*entry, "AXValue")), "Quarterly report");

  ASSERT_TRUE(read.found.has_value());
  EXPECT_TRUE(read.found->info.secure);
  EXPECT_EQ(read.found->info.role, "AXSecureTextField");
  ASSERT_TRUE(field.found.has_value());
  EXPECT_TRUE(field.found->info.secure);
  ASSERT_TRUE(values.has_value());
  EXPECT_TRUE(std::holds_alternative<RawError>((*values)[0]));
  EXPECT_FALSE(alone.has_value());
  auto sent = log.all();
  ASSERT_FALSE(sent.empty());
  std::size_t text_asks = 0;
  for (const auto& s : sent) {
    if (s.interface != "org.a11y.atspi.Text" && s.interface != "org.a11y.atspi.EditableText") continue;
    ++text_asks;
    EXPECT_NE(s.path, password_path) << s.method;
  }
  EXPECT_EQ(text_asks, 1U);
}

TEST_F(Atspi, TheEntrysValueAndLabelAreRead) {
  auto entry = at("entry");
  auto hit = hit_in_time(*world->desk, entry.cx(), entry.cy());
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(text_of(world->desk->copy_one(*hit, "AXValue")), "Quarterly report");
  auto label = world->desk->copy_one(*hit, "AXTitleUIElement");
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(text_of(world->desk->copy_one(std::get<Ax>(*label), "AXTitle")), "Subject");
  // Both reads name the same element.
  EXPECT_TRUE(*hit == *hit_in_time(*world->desk, entry.cx(), entry.cy()));
  EXPECT_FALSE(*hit == *hit_in_time(*world->desk, at("password").cx(), at("password").cy()));
}

TEST_F(Atspi, ACheckBoxAndAComboBoxAnswerTheirValues) {
  auto check = hit_in_time(*world->desk, at("check").cx(), at("check").cy());
  ASSERT_TRUE(check.has_value());
  auto on = world->desk->copy_one(*check, "AXValue");
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(std::get<RawNumber>(*on).value, 1.0);
  EXPECT_EQ(text_of(world->desk->copy_one(*check, "AXTitle")), "Remember me");
  auto combo = hit_in_time(*world->desk, at("combo").cx(), at("combo").cy());
  ASSERT_TRUE(combo.has_value());
  EXPECT_EQ(text_of(world->desk->copy_one(*combo, "AXValue")), "Normal priority");
}

TEST_F(Atspi, TheFocusIsTheEntry) {
  auto scoped = desk_seam().scoped(world->desk);
  EXPECT_TRUE(eventually([&] { return assist::platform::focused_app() == world->pid; }));
  auto app = world->desk->application(world->pid);
  ASSERT_TRUE(app.has_value());
  auto focused = assist::platform::focused_element(*app);
  ASSERT_TRUE(focused.has_value());
  EXPECT_EQ(text_of(world->desk->copy_one(*focused, "AXRole")), "AXTextField");
  EXPECT_TRUE(assist::platform::focus_is_typing(world->pid));
}

TEST_F(Atspi, TheAppSwitchIsTheSessionsOneSwitch) {
  auto scoped = desk_seam().scoped(world->desk);
  assist::platform::AxSwitches switches;
  EXPECT_EQ(switches.is_on(world->pid, assist::kManual), assist::On::on);
  EXPECT_TRUE(switches.set(world->pid, assist::kManual, false));
  EXPECT_EQ(accessibility_enabled(), false);
  EXPECT_EQ(switches.is_on(world->pid, assist::kManual), assist::On::off);
  EXPECT_TRUE(switches.set(world->pid, assist::kManual, true));
  EXPECT_EQ(accessibility_enabled(), true);
  EXPECT_FALSE(switches.set(world->pid, assist::kEnhanced, true));
  EXPECT_FALSE(switches.is_chromium(world->pid));
}

TEST_F(Atspi, AStoppedAppCostsAtMostTheTimeOut) {
  auto entry = at("entry");
  auto before = world->desk->hit(entry.cx(), entry.cy());
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(world->app->signal(SIGSTOP));
  struct Resume {
    World* world;
    ~Resume() { world->app->signal(SIGCONT); }
  } resume{world};

  auto started = std::chrono::steady_clock::now();
  auto hit = world->desk->hit(entry.cx(), entry.cy());
  auto hit_took = std::chrono::steady_clock::now() - started;
  started = std::chrono::steady_clock::now();
  std::array<std::string_view, 3> names{"AXRole", "AXTitle", "AXPosition"};
  auto values = world->desk->copy_many(*before, names);
  auto read_took = std::chrono::steady_clock::now() - started;

  ASSERT_FALSE(hit.has_value());
  EXPECT_EQ(hit.error(), Failure::timed_out);
  ASSERT_TRUE(values.has_value());
  for (const auto& v : *values) EXPECT_TRUE(std::holds_alternative<RawError>(v));
  // The time-out, with room for a loaded machine; far below the bus's own 25 s default.
  EXPECT_LT(hit_took, AtspiDesk::kTimeout + 400ms);
  EXPECT_LT(read_took, AtspiDesk::kTimeout + 400ms);
}

TEST_F(Atspi, AHitThatRunsOutOfTimeOnTheWayDownAnswersTimedOutNotWhereItStood) {
  // The app answers until the descent begins, then too late: the window it stands on is no
  // answer for the button under the point.
  bool descending = false;
  world->desk->on_send([&](const Sent& s) {
    if (descending) std::this_thread::sleep_for(AtspiDesk::kTimeout + 50ms);
    if (s.method == "GetAccessibleAtPoint") descending = true;
  });
  struct Quiet {
    AtspiDesk& desk;
    ~Quiet() { desk.on_send(nullptr); }
  } quiet{*world->desk};
  auto hit = world->desk->hit(at("button").cx(), at("button").cy());
  ASSERT_TRUE(descending) << "the hit never went down from the window";
  ASSERT_FALSE(hit.has_value());
  EXPECT_EQ(hit.error(), Failure::timed_out);
}


// The window server's own list of the test display, front to back, while this lives.
class ServerListing {
 public:
  ServerListing()
      : display_(windows::platform::x11::Connection::open()),
        scoped_(windows::platform::server_seam().scoped(windows::platform::x11::make_server(display_))) {}
  bool open() const { return display_ != nullptr; }
  const std::shared_ptr<windows::platform::x11::Connection>& display() const { return display_; }

 private:
  std::shared_ptr<windows::platform::x11::Connection> display_;
  base::Seam<windows::platform::WindowServer>::Scoped scoped_;
};

struct Expected {
  const char* control;
  const char* role;
  std::optional<std::string> name;
  bool secure = false;
};

void expect_read(const Read& read, const Expected& c) {
  ASSERT_TRUE(read.found.has_value());
  EXPECT_EQ(read.found->info.role, c.role);
  EXPECT_EQ(read.found->info.name, c.name);
  EXPECT_EQ(read.found->info.secure, c.secure);
}

TEST_F(Atspi, ControlsOnATabbedPageAndItsTabsAreReadAsThemselves) {
  auto scoped = desk_seam().scoped(world->desk);
  const Expected cases[] = {
      // The page's controls hang under its tab, where the toolkit's own hit test answers nothing.
      {"street", "AXTextField", "Street"},
      // A password field is named only by a label of its own, and never read.
      {"passcode", "AXSecureTextField", std::nullopt, true},
      {"service", "AXComboBox", "Service"},
      // A tab is itself, not the row of every tab.
      {"tab_address", "AXRadioButton", "Address"},
      {"tab_parcel", "AXRadioButton", "Parcel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    expect_read(read_in_time(world->pid, at(c.control).cx(), at(c.control).cy()), c);
  }
  // Every element the descent passes lies under the click.
  auto hit = hit_in_time(*world->desk, at("tab_parcel").cx(), at("tab_parcel").cy());
  ASSERT_TRUE(hit.has_value());
  auto place = world->desk->copy_many(*hit, std::array<std::string_view, 2>{"AXPosition", "AXSize"});
  ASSERT_TRUE(place.has_value());
  const auto p = std::get<RawPoint>((*place)[0]);
  const auto size = std::get<RawSize>((*place)[1]);
  EXPECT_LE(p.x, at("tab_parcel").cx());
  EXPECT_GE(p.x + size.width, at("tab_parcel").cx());
}

TEST_F(Atspi, TypedTextIsNeverALabelAndTablesAnswerTheirRows) {
  auto scoped = desk_seam().scoped(world->desk);
  auto notes = hit_in_time(*world->desk, at("notes").x + 4, at("notes").cy());
  ASSERT_TRUE(notes.has_value());
  auto read = read_in_time(world->pid, at("notes").x + 4, at("notes").cy());
  ASSERT_TRUE(read.found.has_value());
  EXPECT_EQ(read.found->info.role, "AXTextArea");
  EXPECT_EQ(read.found->info.name, std::nullopt);

  struct Case {
    const char* control;
    bool inside_typed_text;
  };
  const Case editable[] = {{"fragile", true}, {"button", false}, {"street", false}};
  for (const auto& c : editable) {
    SCOPED_TRACE(c.control);
    std::expected<Ax, Failure> hit = std::unexpected(Failure::nothing);
    std::optional<Raw> above;
    // A read the app was too busy to answer in time reads as no ancestor: read again.
    eventually([&] {
      hit = world->desk->hit(at(c.control).cx(), at(c.control).cy());
      above = hit ? world->desk->copy_one(*hit, "AXEditableAncestor") : std::nullopt;
      return hit && above.has_value() == c.inside_typed_text;
    });
    ASSERT_TRUE(hit.has_value());
    ASSERT_EQ(above.has_value(), c.inside_typed_text);
    if (c.inside_typed_text) {
      EXPECT_TRUE(std::get<Ax>(*above) == *notes);
    }
    auto label = read_field(*hit);
    ASSERT_TRUE(label.found.has_value());
    EXPECT_FALSE(label.found->boxed && c.inside_typed_text);
  }

  // The list's tooltip is its description, not its help.
  auto rows = hit_in_time(*world->desk, at("rows").cx(), at("rows").y + 2);
  ASSERT_TRUE(rows.has_value());
  std::optional<Ax> table = *rows;
  for (int up = 0; up < 3 && table; ++up) {
    auto role = text_of(world->desk->copy_one(*table, "AXRole"));
    if (role == "AXTable" || role == "AXOutline") break;
    auto parent = world->desk->copy_one(*table, "AXParent");
    table = parent ? std::optional(std::get<Ax>(*parent)) : std::nullopt;
  }
  ASSERT_TRUE(table.has_value());
  std::array<std::string_view, 3> names{"AXDescription", "AXHelp", "AXVisibleRows"};
  auto values = world->desk->copy_many(*table, names);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(text_of((*values)[0]), "Parcels waiting");
  EXPECT_TRUE(std::holds_alternative<RawError>((*values)[1]));
  EXPECT_TRUE(std::holds_alternative<RawList>((*values)[2]));
  auto cell = read_in_time(world->pid, at("rows").cx(), at("rows").y + at("rows").height / 8);
  ASSERT_TRUE(cell.found.has_value());
  EXPECT_NE(cell.found->info.name, std::nullopt);
}

TEST_F(Atspi, TheWindowInFrontIsReadThoughAnotherIsActive) {
  ServerListing listing;
  if (!listing.open()) GTEST_SKIP() << "the display does not answer";
  auto scoped = desk_seam().scoped(world->desk);
  const Expected cases[] = {
      {"overlay", "AXButton", "Signed for"},
      {"button", "AXButton", "Save draft"},
      {"tab_parcel", "AXRadioButton", "Parcel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    expect_read(read_in_time(world->pid, at(c.control).cx(), at(c.control).cy()), c);
  }
}

TEST_F(Atspi, APressThatOpensAComboBoxReadsTheComboBox) {
  ServerListing listing;
  if (!listing.open()) GTEST_SKIP() << "the display does not answer";
  auto scoped = desk_seam().scoped(world->desk);
  const auto service = at("service");
  const auto before = windows::on_screen();
  auto click = Child::spawn({"xdotool", "mousemove", std::to_string(int(service.cx())),
                             std::to_string(int(service.cy())), "click", "1"});
  if (!click) GTEST_SKIP() << click.error();
  ASSERT_EQ(click->wait(), 0);
  struct Close {
    ~Close() {
      if (auto escape = Child::spawn({"xdotool", "key", "Escape"})) escape->wait();
    }
  } close;
  ASSERT_TRUE(eventually([&] { return windows::on_screen().size() > before.size(); }))
      << "the combo box opened no popup";
  // While the popup builds, the app may not answer the bus in time: a read then finds nothing,
  // and is made again.
  Read read;
  eventually([&] {
    AsPressed as_pressed(before);
    read = element_at(world->pid, service.cx(), service.cy());
    return read.found.has_value();
  });
  expect_read(read, {"service", "AXComboBox", "Service"});
}

TEST_F(Atspi, OnXTheAccessibilityGrantIsTheSessionsSwitch) {
  auto display = windows::platform::x11::Connection::open();
  if (!display) GTEST_SKIP() << "the display does not answer";
  auto grants = permissions::platform::x11_grants(display);
  struct Restore {
    ~Restore() { enable_accessibility(true); }
  } restore;
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    // The bus launcher keeps the switch in the session's settings, which may be slow to answer.
    ASSERT_TRUE(eventually([&] { return enable_accessibility(on); }));
    EXPECT_EQ(grants->accessibility(), on);
  }
  ASSERT_TRUE(eventually([] { return enable_accessibility(false); }));
  grants->prompt_accessibility();
  EXPECT_EQ(accessibility_enabled(), true);
  EXPECT_TRUE(grants->screen_recording());
}
}  // namespace
}  // namespace recorder_core::capture::element::platform

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
