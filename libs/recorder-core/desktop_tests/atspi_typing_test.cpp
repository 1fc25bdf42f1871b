// The typing observer over the real accessibility bus: keys typed into the GTK window's entry
// by xdotool come back as its focus and value changes, in order, and only the watched
// application's; and the watcher's burst in a tabbed form outlives the page it was typed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "atspi_fixture.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/element/platform/atspi_bus.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/typing/platform/linux_atspi.hpp"

namespace recorder_core::capture::typing::platform {
namespace {

using element::platform::testing::Child;
using element::platform::testing::hit_in_time;

int xdotool_run(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto child = Child::spawn(args);
  return child ? child->wait() : -1;
}

int click_on(const element::platform::testing::Place& place) {
  return xdotool_run({"mousemove", "--sync", std::to_string(static_cast<int>(place.cx())),
                      std::to_string(static_cast<int>(place.cy())), "click", "1"});
}

class AtspiTyping : public element::platform::testing::OnAtspiDesktop {
 protected:
  void SetUp() override {
    OnAtspiDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    observers = AtspiObservers::open();
    ASSERT_NE(observers, nullptr);
    observer = observers->make();
  }
  // Slices until `enough` holds of what was heard, for at most 15 s of slices.
  template <class F>
  Notes listen(F enough) {
    Notes notes;
    const int most = int(60 * shell::testing::patience());
    for (int slices = 0; slices < most && !enough(notes.list); ++slices) observer->run_slice(notes, kSlice);
    return notes;
  }
  std::shared_ptr<AtspiObservers> observers;
  std::unique_ptr<Observer> observer;
};

std::size_t changes_of(const std::vector<Noted>& list, const Ax& element) {
  std::size_t n = 0;
  for (const auto& noted : list) n += !noted.focus && noted.element == element ? 1 : 0;
  return n;
}

TEST_F(AtspiTyping, TypingIntoTheEntryIsHeardAsItsFocusThenItsValueChanges) {
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  auto entry_place = world->places.at("entry");
  auto entry = hit_in_time(*world->desk, entry_place.cx(), entry_place.cy());
  ASSERT_TRUE(entry.has_value());
  // The focus starts elsewhere, so that the click moves it into the entry.
  ASSERT_EQ(click_on(world->places.at("check")), 0);
  ASSERT_TRUE(observer->attach(world->pid));
  // A read of the window after attaching: the application has heard what it is to send.
  ASSERT_TRUE(hit_in_time(*world->desk, entry_place.cx(), entry_place.cy()).has_value());
  // The check box's own focus may still be on its way on a loaded machine: heard out until a
  // slice is quiet, before the click this case is about.
  for (int slices = 0; slices < 20; ++slices) {
    Notes late;
    observer->run_slice(late, kSlice);
    if (late.list.empty()) break;
  }

  ASSERT_EQ(click_on(entry_place), 0);
  ASSERT_EQ(xdotool_run({"type", "--delay", "30", "abc"}), 0);
  auto notes = listen([&](const std::vector<Noted>& list) { return changes_of(list, *entry) >= 3; });
  // The text as it was, for the other tests.
  EXPECT_EQ(xdotool_run({"key", "--delay", "30", "BackSpace", "BackSpace", "BackSpace"}), 0);

  std::vector<bool> of_entry;  // true for the focus
  for (const auto& noted : notes.list) {
    if (noted.element == *entry) of_entry.push_back(noted.focus);
  }
  ASSERT_FALSE(of_entry.empty());
  // The toolkit may tell of the focus more than once, but all before the first change.
  EXPECT_TRUE(of_entry.front()) << "a change came before the focus";
  EXPECT_TRUE(std::is_partitioned(of_entry.begin(), of_entry.end(), [](bool focus) { return focus; }));
  EXPECT_GE(changes_of(notes.list, *entry), 3U);
  // The check box losing the focus tells nothing.
  for (const auto& noted : notes.list) EXPECT_TRUE(!noted.focus || noted.element == *entry);
}

TEST_F(AtspiTyping, APasswordsChangesAreHeardWithoutItsTextBeingAsked) {
  element::platform::testing::SentLog sent(*world->desk);
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  auto place = world->places.at("password");
  auto password = hit_in_time(*world->desk, place.cx(), place.cy());
  ASSERT_TRUE(password.has_value());
  ASSERT_TRUE(observer->attach(world->pid));
  ASSERT_TRUE(hit_in_time(*world->desk, place.cx(), place.cy()).has_value());

  ASSERT_EQ(click_on(place), 0);
  ASSERT_EQ(xdotool_run({"type", "--delay", "30", "zz"}), 0);
  auto notes = listen([&](const std::vector<Noted>& list) { return changes_of(list, *password) >= 2; });
  EXPECT_EQ(xdotool_run({"key", "--delay", "30", "BackSpace", "BackSpace"}), 0);
  // Back in the entry, where the other tests expect the focus.
  EXPECT_EQ(click_on(world->places.at("entry")), 0);

  EXPECT_GE(changes_of(notes.list, *password), 2U);
  for (const auto& s : sent.all()) EXPECT_NE(s.interface, "org.a11y.atspi.Text") << s.path;
}

TEST_F(AtspiTyping, EachObserverHearsOnlyTheAppItWatches) {
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  auto opened = element::platform::testing::open_window();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  std::optional<element::platform::testing::Opened> other(std::move(*opened));
  ASSERT_TRUE(element::platform::testing::eventually(
      [&] { return world->desk->application(other->pid).has_value(); }));
  auto other_bus = element::platform::bus::name_of(*world->desk->application(other->pid));
  auto own_bus = element::platform::bus::name_of(*world->desk->application(world->pid));
  ASSERT_TRUE(other_bus && own_bus);
  auto watching_other = observers->make();
  ASSERT_TRUE(observer->attach(world->pid));
  ASSERT_TRUE(watching_other->attach(other->pid));
  ASSERT_TRUE(world->desk->application(other->pid).has_value());
  ASSERT_TRUE(hit_in_time(*world->desk, world->places.at("entry").cx(), world->places.at("entry").cy()).has_value());

  auto& other_entry = other->places.at("entry");
  ASSERT_EQ(click_on(other_entry), 0);
  ASSERT_EQ(xdotool_run({"type", "--delay", "30", "abc"}), 0);
  Notes heard_there;
  for (int slices = 0; slices < int(60 * shell::testing::patience()) && heard_there.list.size() < 3; ++slices)
    watching_other->run_slice(heard_there, kSlice);
  other.reset();
  // A mark typed in the watched app: what came from the other app would come before it.
  auto entry_place = world->places.at("entry");
  auto entry = hit_in_time(*world->desk, entry_place.cx(), entry_place.cy());
  ASSERT_TRUE(entry.has_value());
  ASSERT_EQ(click_on(entry_place), 0);
  ASSERT_EQ(xdotool_run({"type", "x"}), 0);
  auto notes = listen([&](const std::vector<Noted>& list) { return changes_of(list, *entry) >= 1; });
  EXPECT_EQ(xdotool_run({"key", "BackSpace"}), 0);

  EXPECT_GE(heard_there.list.size(), 3U);
  for (const auto& noted : heard_there.list)
    EXPECT_EQ(element::platform::bus::name_of(noted.element), other_bus);
  EXPECT_EQ(changes_of(notes.list, *entry), 1U);
  for (const auto& noted : notes.list) EXPECT_EQ(element::platform::bus::name_of(noted.element), own_bus);
}

TEST_F(AtspiTyping, AnAppNotOnTheBusIsNotAttachedAndADetachedObserverIsDry) {
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  // This test program has no accessible application of its own.
  EXPECT_FALSE(observer->attach(static_cast<std::int32_t>(getpid())));
  Notes notes;
  EXPECT_EQ(observer->run_slice(notes, kSlice), Slice::dry);
  ASSERT_TRUE(observer->attach(world->pid));
  observer->detach();
  EXPECT_EQ(observer->run_slice(notes, kSlice), Slice::dry);
  EXPECT_TRUE(notes.list.empty());
}

TEST_F(AtspiTyping, AQuietSliceListensForTheLengthItIsGiven) {
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  ASSERT_TRUE(observer->attach(world->pid));
  // A slice that hears something late from the window's start is not timed: another is run.
  auto quiet = [&](std::chrono::milliseconds length) -> std::optional<std::chrono::steady_clock::duration> {
    for (int tries = 0; tries < 20; ++tries) {
      Notes notes;
      const auto start = std::chrono::steady_clock::now();
      if (observer->run_slice(notes, length) == Slice::timed_out) return std::chrono::steady_clock::now() - start;
    }
    return std::nullopt;
  };
  const auto short_slice = quiet(std::chrono::milliseconds(100));
  const auto long_slice = quiet(std::chrono::milliseconds(400));
  ASSERT_TRUE(short_slice && long_slice);
  EXPECT_GE(*short_slice, std::chrono::milliseconds(100));
  EXPECT_GE(*long_slice, std::chrono::milliseconds(400));
  EXPECT_LT(*short_slice, *long_slice);
}

// Typing into the first page of a tabbed form and then pressing its "Next" button: the burst
// closes with the page turned away, and its field, no longer showing, must still place the
// step where it was typed.
TEST_F(AtspiTyping, ABurstEndedByTurningThePageKeepsItsFieldsPlace) {
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  auto opened = element::platform::testing::open_program(ORLUMO_ATSPI_NOTEBOOK_FORM, 2);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  std::optional<element::platform::testing::Opened> form(std::move(*opened));
  ASSERT_TRUE(element::platform::testing::eventually(
      [&] { return world->desk->application(form->pid).has_value(); }));
  // Hits land in the form for this test, in the window of the others after it.
  world->desk->pid_at([pid = form->pid](double, double) { return std::optional<std::int32_t>(pid); });
  struct Restored {
    element::platform::testing::World* world;
    ~Restored() {
      world->desk->pid_at([pid = world->pid](double, double) { return std::optional<std::int32_t>(pid); });
      KEYBOARD.store(0);
      std::lock_guard lock(BURSTS);
      (void)STATE.stop();
    }
  } restored{world};
  auto asking = std::make_shared<Asking>(*asking_seam().get());
  asking->touch = [](std::int32_t, assist::TypingHint) { return std::optional<base::clock::Duration>(); };
  auto scoped_asking = asking_seam().scoped(asking);

  const auto name = form->places.at("name");
  std::vector<TypedBurst> handed;
  Watcher watcher(*observer, [&](TypedBurst burst) { handed.push_back(std::move(burst)); });
  watcher.watch(form->pid);
  ASSERT_EQ(watcher.attached(), form->pid);
  ASSERT_TRUE(hit_in_time(*world->desk, name.cx(), name.cy()).has_value());

  // The entry is the field that the click into the name gives the focus.
  std::optional<Field> entry;
  const auto open_in_entry = [&] {
    std::lock_guard lock(BURSTS);
    return STATE.open && STATE.open->field == *entry;
  };
  // What the event tap tells the watcher of the clicks and keys, as it sees them first.
  const auto tapped_click = [&] {
    return on_click([&](std::optional<TypedBurst> burst) {
      if (burst) handed.push_back(std::move(*burst));
      return true;
    });
  };
  const auto focused_field = [&] {
    std::lock_guard lock(BURSTS);
    return STATE.focused;
  };
  tapped_click();
  ASSERT_EQ(click_on(name), 0);
  for (int slices = 0; slices < 60 && !focused_field(); ++slices) (void)watcher.slice();
  entry = focused_field();
  ASSERT_TRUE(entry && entry->first_read && entry->first_read->place) << "the name took no focus";
  const element::Rect at_focus = *entry->first_read->place;
  EXPECT_NEAR(at_focus.x, name.x, 2);
  EXPECT_NEAR(at_focus.y, name.y, 2);
  EXPECT_NEAR(at_focus.width, name.width, 2);
  // Changes this soon after a click are the click's own; typing starts after them.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  on_key();
  ASSERT_EQ(xdotool_run({"type", "--delay", "30", "Ada"}), 0);
  for (int slices = 0; slices < 60 && !open_in_entry(); ++slices) (void)watcher.slice();
  ASSERT_TRUE(open_in_entry()) << "typing into the name opened no burst";

  tapped_click();
  ASSERT_EQ(click_on(form->places.at("next")), 0);
  ASSERT_EQ(handed.size(), 1u) << "the click closed no burst";
  const Field& field = handed[0].field;
  EXPECT_TRUE(field == *entry);
  EXPECT_TRUE(field.since.has_value());

  // The field reader answers where the field is now, and its place at focus when it is nowhere.
  EXPECT_TRUE(element::platform::testing::eventually([&] { return !element::place_of(field.element); }))
      << "a field on a page turned away is on no screen, not at the least integer";
  ASSERT_TRUE(field.first_read && field.first_read->place);
  EXPECT_EQ(*field.first_read->place, at_focus) << "its place at focus stands in";
  const element::Read described = describe_field(field);
  ASSERT_TRUE(described.found) << "the field is hidden, not gone";
  EXPECT_EQ(described.found->info.role, "AXTextField");
  EXPECT_FALSE(described.found->info.bounds && described.found->info.bounds->x < -1e6)
      << "its bounds are none, not the least integer";
}

}  // namespace
}  // namespace recorder_core::capture::typing::platform
