#pragma once
// The finder's desktop for one test: the accessibility tests' desktop with the capture's X11
// backends, the accessibility desk in the desk seam, and the find window opened in front.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "atspi_fixture.hpp"
#include "find_world.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/journey/find/platform.hpp"

namespace recorder_core::journey::find::testing {

class OnFindDesktop : public capture::element::platform::testing::OnAtspiDesktop {
 protected:
  void SetUp() override {
    OnAtspiDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!capture::install_system_backends()) GTEST_SKIP() << "the X display does not serve the capture's backends";
    scoped_.emplace(capture::element::platform::desk_seam().scoped(world->desk));
  }
  void TearDown() override { scoped_.reset(); }

  std::unique_ptr<FindWindow> open(const std::string& kind = "controls") {
    auto window = FindWindow::open(kind);
    if (!window) {
      ADD_FAILURE() << window.error();
      return nullptr;
    }
    // Mapped and focused by the window manager: the front app.
    EXPECT_TRUE(capture::element::platform::testing::eventually([&] { return desk.frontmost() == (*window)->pid(); }))
        << "the window never came in front";
    return std::move(*window);
  }
  static bool click(const Place& p) {
    return run({"xdotool", "mousemove", std::to_string(int(p.cx())), std::to_string(int(p.cy())), "click", "1"});
  }
  static std::string window_id(std::int32_t pid) {
    FILE* out = popen(("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name 'Parcel desk'").c_str(), "r");
    if (out == nullptr) return {};
    char line[64] = {};
    std::string id = fgets(line, sizeof line, out) != nullptr ? line : "";
    pclose(out);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }

  platform::System desk;

 private:
  std::optional<base::Seam<capture::element::platform::Desk>::Scoped> scoped_;
};

}  // namespace recorder_core::journey::find::testing
