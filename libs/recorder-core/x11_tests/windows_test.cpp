// The X11 window list against a real server: order, titles, owners, a menu's layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::capture::windows::platform::x11 {
namespace {

using x11_testing::open_window;

class X11Windows : public x11_testing::X11Test {
 protected:
  // The listed numbers, front to back, of those among `of`.
  std::vector<std::uint32_t> order_of(const std::vector<std::uint32_t>& of) {
    std::vector<std::uint32_t> out;
    auto listed = connection->on_screen();
    if (!listed) return out;
    for (const Window& w : *listed)
      if (std::ranges::find(of, w.number) != of.end()) out.push_back(w.number);
    return out;
  }
};

TEST_F(X11Windows, ListsTestWindowsFrontToBackWithTitlesPidsAndAMenuLevel) {
  auto back = open_window("Back window", 0x2040ff, {100, 100, 300, 200});
  ASSERT_TRUE(back) << back.error();
  auto front = open_window("Front window", 0xff4020, {200, 150, 300, 200});
  ASSERT_TRUE(front) << front.error();
  auto menu = open_window("A menu", 0x20ff40, {250, 180, 120, 160}, true);
  ASSERT_TRUE(menu) << menu.error();

  auto server = make_server(connection);
  auto entries = server->on_screen();
  ASSERT_TRUE(entries);
  auto find = [&](std::uint32_t number) -> const Entry* {
    for (const Entry& e : *entries)
      if (e.value(kNumber, 0u) == number) return &e;
    return nullptr;
  };
  const Entry* b = find(back->number);
  const Entry* f = find(front->number);
  const Entry* m = find(menu->number);
  ASSERT_TRUE(b && f && m);
  EXPECT_EQ(b->value(kName, ""), "Back window");
  EXPECT_EQ(f->value(kName, ""), "Front window");
  EXPECT_EQ(b->value(kPid, 0), back->process.pid());
  EXPECT_EQ(f->value(kPid, 0), front->process.pid());
  EXPECT_EQ(m->value(kLayer, -1), kMenuLayer);
  EXPECT_EQ(f->value(kLayer, -1), 0);
  EXPECT_DOUBLE_EQ(m->at(kBounds).value("x", 0.0), 250);
  EXPECT_DOUBLE_EQ(m->at(kBounds).value("width", 0.0), 120);
  EXPECT_EQ(order_of({back->number, front->number, menu->number}),
            (std::vector<std::uint32_t>{menu->number, front->number, back->number}));

  // The frame holds the client: its rectangle covers the window that was asked for.
  const auto& bounds = f->at(kBounds);
  EXPECT_LE(bounds.value("x", 1e9), 200);
  EXPECT_GE(bounds.value("x", 0.0) + bounds.value("width", 0.0), 500);

  auto described = server->including(back->number);
  ASSERT_TRUE(described);
  ASSERT_EQ(described->size(), 1u);
  EXPECT_EQ(described->front().value(kName, ""), "Back window");
}

TEST_F(X11Windows, RaisingAWindowReordersTheList) {
  auto one = open_window("One", 0x808080, {50, 50, 200, 200});
  ASSERT_TRUE(one) << one.error();
  auto two = open_window("Two", 0x404040, {100, 100, 200, 200});
  ASSERT_TRUE(two) << two.error();
  // The window manager stacks a new window a moment after it maps.
  const std::vector<std::uint32_t> two_first{two->number, one->number}, one_first{one->number, two->number};
  ASSERT_TRUE(shell::testing::within(std::chrono::seconds(10), [&] { return order_of(one_first) == two_first; }))
      << "the later window never came in front";
  ASSERT_EQ(x11_testing::xdotool({"windowactivate", "--sync", std::to_string(one->number)}), 0);
  EXPECT_TRUE(shell::testing::within(std::chrono::seconds(10), [&] { return order_of(one_first) == one_first; }))
      << "the raised window is not in front";
}

TEST_F(X11Windows, AWindowThatIsGoneIsNotIncluded) {
  std::uint32_t number = 0;
  {
    auto gone = open_window("Gone", 0x101010, {10, 10, 50, 50});
    ASSERT_TRUE(gone) << gone.error();
    number = gone->number;
  }
  // The server drops the window once it sees its program's connection close.
  auto server = make_server(connection);
  std::optional<std::vector<Entry>> described;
  for (int i = 0; i < 200; ++i) {
    described = server->including(number);
    if (!described || described->empty()) break;
    x11_testing::xdotool({"sleep", "0.01"});
  }
  ASSERT_TRUE(described);
  EXPECT_TRUE(described->empty());
}

}  // namespace
}  // namespace recorder_core::capture::windows::platform::x11
