// The keys held on the virtual server, pressed and let go by xdotool through XTEST, as a run
// reads them for a chord its step wants.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "recorder_core/capture/tap/platform/x11_keys.hpp"
#include "recorder_core/journey/keys.hpp"
#include "recorder_core/journey/keys/platform/linux_x11.hpp"
#include "webdriver.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::journey::keys {
namespace {

using x11_testing::xdotool;

class X11Held : public x11_testing::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scoped_.emplace(platform::keyboard_seam().scoped(platform::x11::make_keyboard(connection)));
  }
  void TearDown() override {
    // Nothing stays down for the next test, whatever this one did.
    if (scoped_) (void)xdotool({"keyup", "ctrl+shift+s"});
    scoped_.reset();
  }
  std::optional<base::Seam<platform::Keyboard>::Scoped> scoped_;
};

TEST_F(X11Held, AChordHeldDownIsHeldUntilItsKeysGoUp) {
  const Wanted control_shift_s{"S", true, false, true, false, 1, language::Language::en};
  const Wanted command_shift_s{"S", false, false, true, true, 1, language::Language::en};
  ASSERT_EQ(held(control_shift_s), Held{});

  ASSERT_EQ(xdotool({"keydown", "ctrl+shift+s"}), 0);
  EXPECT_TRUE(shell::testing::within(std::chrono::seconds(10), [&] { return held(control_shift_s).all; }));
  EXPECT_EQ(held(control_shift_s), (Held{{"⌃", "⇧", "S"}, true}));
  // Control is not Command: that chord lacks its modifier.
  EXPECT_EQ(held(command_shift_s), (Held{{"⇧", "S"}, false}));

  ASSERT_EQ(xdotool({"keyup", "ctrl+shift+s"}), 0);
  EXPECT_TRUE(shell::testing::within(std::chrono::seconds(10), [&] { return held(control_shift_s).names.empty(); }));
  EXPECT_EQ(held(control_shift_s), Held{});
}

TEST(X11KeyCodes, EveryKeyCodeLeadsBackToItsXKeyCode) {
  for (const auto& [x_keycode, key_code] : capture::tap::platform::x11::kKeys) {
    EXPECT_EQ(capture::tap::platform::x11::x_keycode_of(key_code), x_keycode) << key_code;
  }
  EXPECT_EQ(capture::tap::platform::x11::x_keycode_of(10), std::nullopt);  // the ISO key beside Shift
}

}  // namespace
}  // namespace recorder_core::journey::keys
