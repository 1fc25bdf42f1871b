// The secure-field walker over the real accessibility bus: the GTK window's password field is
// found from its focused window and from a press on the window.
#include <gtest/gtest.h>

#include "atspi_fixture.hpp"
#include "base/clock.hpp"
#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/secure.hpp"
#include "recorder_core/capture/secure/platform.hpp"

namespace recorder_core::capture::secure {
namespace {

using element::platform::testing::Place;

using AtspiSecure = element::platform::testing::OnAtspiDesktop;

bool covers(const std::vector<element::Rect>& rects, const Place& place) {
  for (const auto& r : rects) {
    if (std::abs(r.x - place.x) <= 1 && std::abs(r.y - place.y) <= 1 &&
        std::abs(r.width - place.width) <= 1 && std::abs(r.height - place.height) <= 1)
      return true;
  }
  return false;
}

TEST_F(AtspiSecure, TheScreenGivesTheAppsWindowAndItsFocusedOne) {
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  platform::System screen;
  // Each read waits 250 ms for the app, which a loaded machine can pass: ask until it answers.
  std::vector<Ax> windows;
  std::optional<Ax> focused;
  ASSERT_TRUE(element::platform::testing::eventually([&] {
    windows = screen.windows(world->pid);
    focused = screen.focused_window(world->pid);
    return !windows.empty() && focused.has_value();
  }));
  EXPECT_TRUE(std::ranges::any_of(windows, [&](const Ax& w) { return w == *focused; }));
  auto button = world->places.at("button");
  EXPECT_TRUE(lies_under(*focused, button.cx(), button.cy()));
  EXPECT_TRUE(screen.windows(static_cast<std::int32_t>(getpid())).empty());
  EXPECT_FALSE(screen.focused_window(static_cast<std::int32_t>(getpid())).has_value());
}

TEST_F(AtspiSecure, TheWalkFindsThePasswordFieldAndTheTextFields) {
  auto scoped = element::platform::desk_seam().scoped(world->desk);
  auto button = world->places.at("button");
  struct Case {
    const char* name;
    WalkTarget target;
  };
  const Case cases[] = {
      {"the focused app", FocusedApp{world->pid}},
      {"a press on the window", AtPress{std::nullopt, world->pid, button.cx(), button.cy()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A walk has 150 ms a window, which a loaded machine can pass: a clock that stands still
    // judges what a whole walk finds.
    base::clock::VirtualClock still;
    auto found = fields_at(c.target, Sight{*screen_seam().get(), world->desk->own_pid(),
                                           assist::platform::focused_app, still});
    ASSERT_TRUE(found.complete);
    // The window's own password field and the one on the tabbed page.
    ASSERT_EQ(found.secure.size(), 2U);
    EXPECT_TRUE(covers(found.secure, world->places.at("password")));
    EXPECT_TRUE(covers(found.secure, world->places.at("passcode")));
    EXPECT_TRUE(covers(found.fields, world->places.at("password")));
    EXPECT_TRUE(covers(found.fields, world->places.at("entry")));
  }
}

}  // namespace
}  // namespace recorder_core::capture::secure
