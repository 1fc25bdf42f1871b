#include "shell/tray.hpp"

#include <gtest/gtest.h>

#include "base/testing/expected.hpp"
#include "shell/platform/headless_tray.hpp"

namespace shell::tray {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::HeadlessTray;

Entry plain(std::string id, bool enabled = true) {
  Entry e;
  e.id = id;
  e.label = "Label " + id;
  e.enabled = enabled;
  return e;
}

TEST(Tray, AnIconKeepsItsLookAndMenuEntriesByIndex) {
  HeadlessTray tray;
  const Icon icon{"travoline", Image{2, 1, Bytes(8, '\xff'), true}, "3", "Travoline"};
  EXPECT_THAT(tray.add(icon, {}), HoldsValue());
  EXPECT_THAT(tray.add(icon, {}),
              HoldsError(std::string("a tray icon with the id `travoline` is already shown")));
  Icon counting = icon;
  counting.title = "4";
  EXPECT_TRUE(tray.update(counting));
  EXPECT_EQ(tray.icon("travoline"), counting);
  EXPECT_FALSE(tray.update(Icon{"other", std::nullopt, "", ""}));

  EXPECT_FALSE(tray.insert_entry("travoline", 0, plain("a"))) << "no menu attached";
  EXPECT_TRUE(
      tray.set_menu("travoline", TrayMenu{plain("status", false), Entry::separator(), plain("quit")}));
  struct Step {
    const char* meaning;
    std::function<bool()> change;
    bool done;
  };
  for (const Step& s : std::vector<Step>{
           {"insert before the end", [&] { return tray.insert_entry("travoline", 1, plain("record")); },
            true},
           {"insert at the end", [&] { return tray.insert_entry("travoline", 4, plain("last")); }, true},
           {"insert beyond the end", [&] { return tray.insert_entry("travoline", 9, plain("x")); }, false},
           {"replace one", [&] { return tray.set_entry("travoline", 1, plain("record-again")); }, true},
           {"remove the last", [&] { return tray.remove_entry("travoline", 4); }, true},
           {"remove beyond the end", [&] { return tray.remove_entry("travoline", 4); }, false},
       })
    EXPECT_EQ(s.change(), s.done) << s.meaning;
  EXPECT_EQ(tray.menu("travoline"),
            (TrayMenu{plain("status", false), plain("record-again"), Entry::separator(), plain("quit")}));

  EXPECT_TRUE(tray.set_menu("travoline", std::nullopt));
  EXPECT_EQ(tray.menu("travoline"), std::nullopt);
  EXPECT_TRUE(tray.remove("travoline"));
  EXPECT_FALSE(tray.icon("travoline"));
}

TEST(Tray, PointerEventsCarryTheIconsPlaceAndOnlyOfferedEntriesAreChosen) {
  HeadlessTray tray;
  std::vector<Event> heard;
  ASSERT_THAT(tray.add(Icon{"travoline", std::nullopt, "", ""},
                       [&](const Event& e) {
                         heard.push_back(e);
                         // A listener may change its own menu.
                         if (e.kind == Event::Kind::chosen) tray.set_entry("travoline", 0, plain("pause"));
                       }),
              HoldsValue());
  EXPECT_EQ(tray.rect("travoline"), std::nullopt);
  const Rect where{1200, 0, 24, 22};
  EXPECT_TRUE(tray.place("travoline", where));
  EXPECT_EQ(tray.rect("travoline"), where);

  Event press;
  press.icon = "travoline";
  press.button = Button::right;
  EXPECT_TRUE(tray.fire(press));
  press.icon = "gone";
  EXPECT_FALSE(tray.fire(press));

  ASSERT_TRUE(
      tray.set_menu("travoline", TrayMenu{plain("record"), plain("reveal", false), Entry::separator()}));
  EXPECT_FALSE(tray.choose("travoline", "reveal")) << "disabled";
  EXPECT_FALSE(tray.choose("travoline", "")) << "a separator";
  EXPECT_FALSE(tray.choose("travoline", "nothing"));
  EXPECT_TRUE(tray.choose("travoline", "record"));

  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].kind, Event::Kind::pressed);
  EXPECT_EQ(heard[0].button, Button::right);
  EXPECT_EQ(heard[0].rect, where);
  EXPECT_EQ(heard[1].kind, Event::Kind::chosen);
  EXPECT_EQ(heard[1].entry, "record");
  EXPECT_EQ(tray.menu("travoline")->at(0).id, "pause");

  EXPECT_TRUE(tray.show_menu("travoline"));
  EXPECT_FALSE(tray.show_menu("gone"));
  ASSERT_TRUE(tray.set_menu("travoline", std::nullopt));
  EXPECT_FALSE(tray.show_menu("travoline")) << "no menu to open";
  EXPECT_EQ(tray.menus_shown("travoline"), 1);
}

TEST(Tray, ShowingTheMenuDeliversTheQueuedChoicesWhileItIsOpen) {
  HeadlessTray tray;
  std::vector<std::string> heard;
  bool open = false;
  ASSERT_THAT(tray.add(Icon{"travoline", std::nullopt, "", ""},
                       [&](const Event& e) {
                         if (e.kind == Event::Kind::chosen) heard.push_back((open ? "open " : "closed ") + e.entry);
                         if (e.kind == Event::Kind::menu_opened) heard.push_back("opened");
                         if (e.kind == Event::Kind::menu_closed) heard.push_back("closed");
                       }),
              HoldsValue());
  EXPECT_FALSE(tray.menu_opens_itself());
  ASSERT_TRUE(tray.set_menu("travoline", TrayMenu{plain("record"), plain("quit"), plain("off", false)}));
  tray.queue_choices("travoline", {"record", "off", "quit"}, [&] { open = true; });
  EXPECT_TRUE(tray.show_menu("travoline"));
  EXPECT_EQ(heard, (std::vector<std::string>{"open record", "open quit"})) << "a disabled entry is not chosen";
  heard.clear();
  EXPECT_TRUE(tray.show_menu("travoline"));
  EXPECT_TRUE(heard.empty()) << "the queue is used once";

  // An indicator: the system opens the attached menu by itself and says so.
  tray.set_menu_opens_itself(true);
  EXPECT_TRUE(tray.menu_opens_itself());
  EXPECT_FALSE(tray.show_menu("travoline"));
  EXPECT_TRUE(tray.system_opens_menu("travoline", true));
  EXPECT_TRUE(tray.system_opens_menu("travoline", false));
  EXPECT_FALSE(tray.system_opens_menu("gone", true));
  EXPECT_EQ(heard, (std::vector<std::string>{"opened", "closed"}));
  ASSERT_TRUE(tray.set_menu("travoline", std::nullopt));
  EXPECT_FALSE(tray.system_opens_menu("travoline", true)) << "no menu to open";
}

}  // namespace
}  // namespace shell::tray
