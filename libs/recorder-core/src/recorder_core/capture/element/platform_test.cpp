#include "recorder_core/capture/element/platform.hpp"

#include <gtest/gtest.h>

#include "recorder_core/capture/element/platform/fake_desk.hpp"

namespace recorder_core::capture::element::platform {
namespace {

TEST(ElementRead, DecodesEveryRawKindTheSameByEitherPath) {
  for (auto batch : {FakeDesk::Batch::answers, FakeDesk::Batch::fails, FakeDesk::Batch::miscounts}) {
    auto fake = std::make_shared<FakeDesk>();
    auto scoped = desk_seam().scoped(fake);
    auto child = fake->add({});
    RawList hundred;
    for (int i = 0; i < 100; ++i) {
      if (i % 10 == 3) {
        hundred.items.push_back(std::nullopt);  // a non-element value
      } else {
        hundred.items.push_back(fake->add({}));
      }
    }
    auto node = fake->add({.pid = 7,
                           .attributes = {{"AXTitle", std::string("Save")},
                                          {"AXValue", true},
                                          {"AXMinValue", RawNumber{-2.5}},
                                          {"AXOdd", RawNumber{std::nullopt}},
                                          {"AXPosition", RawPoint{3, 4}},
                                          {"AXSize", RawSize{5, 6}},
                                          {"AXFrame", RawRect{1, 2, 3, 4}},
                                          {"AXSelectedTextRange", RawRange{0, 3}},
                                          {"AXChildren", hundred},
                                          {"AXParent", child},
                                          {"AXURL", RawOther{}}}});
    fake->batch(batch);
    const std::array<std::string_view, 13> names = {"AXTitle", "AXUnsupported", "AXValue", "AXMinValue",
                                                    "AXOdd", "AXPosition", "AXSize", "AXFrame",
                                                    "AXSelectedTextRange", "AXChildren", "AXParent", "AXURL",
                                                    "AXHelp"};
    auto got = ask(node, names);
    const auto why = static_cast<int>(batch);
    EXPECT_EQ(got[0], Answer(std::string("Save"))) << why;
    EXPECT_EQ(got[1], Answer(Missing{})) << "unsupported keeps its place " << why;
    EXPECT_EQ(got[2], Answer(1.0)) << "true is 1.0 " << why;
    EXPECT_EQ(got[3], Answer(-2.5)) << why;
    EXPECT_EQ(got[4], Answer(Missing{})) << "a number that is no float " << why;
    EXPECT_EQ(got[5], Answer(Point{3, 4})) << why;
    EXPECT_EQ(got[6], Answer(Size{5, 6})) << why;
    EXPECT_EQ(got[7], Answer(Missing{})) << "a rectangle " << why;
    EXPECT_EQ(got[8], Answer(Missing{})) << "a range " << why;
    ASSERT_NE(elements_of(got[9]), nullptr) << why;
    // Positions 3, 13, ..., 63 are not elements: 64 positions keep 57 elements.
    const auto& kids = *elements_of(got[9]);
    ASSERT_EQ(kids.size(), 57u) << why;
    EXPECT_TRUE(kids.front() == *hundred.items[0]);
    EXPECT_TRUE(kids.back() == *hundred.items[62]) << "position 63 is not an element";
    EXPECT_EQ(got[10], Answer(child)) << why;
    EXPECT_EQ(got[11], Answer(Missing{})) << why;
    EXPECT_EQ(got[12], Answer(Missing{})) << why;
    EXPECT_EQ(fake->reads(), 1u);
    // A failed or miscounted batch is read again name by name.
    const std::size_t want = batch == FakeDesk::Batch::miscounts ? 2 : 1;
    EXPECT_EQ(fake->asked(node, "AXTitle"), want) << why;
  }
}

TEST(ElementRead, DecodeOfNothingIsMissing) { EXPECT_EQ(decode(std::nullopt), Answer(Missing{})); }

TEST(ElementRead, HandlesCompareByTheBackendsIdentity) {
  auto fake = std::make_shared<FakeDesk>();
  auto a = fake->add({});
  auto b = fake->add({});
  Ax copy = a;
  EXPECT_TRUE(copy == a);
  EXPECT_FALSE(a == b);
}

TEST(ElementHit, HitListFrontToBackAndTheProcessOfTheElement) {
  auto fake = std::make_shared<FakeDesk>();
  auto scoped = desk_seam().scoped(fake);
  auto front = fake->add({.pid = 11});
  auto back = fake->add({.pid = 12});
  fake->hit_list({{Rect{0, 0, 10, 10}, front}, {Rect{0, 0, 100, 100}, back}});
  fake->processes({{12, "  Mail\n"}});
  auto hit = hit_at(5, 5);
  ASSERT_TRUE(hit);
  EXPECT_EQ(pid_of(*hit), 11);
  EXPECT_EQ(pid_of(*hit_at(50, 50)), 12);
  EXPECT_FALSE(hit_at(500, 5));
  EXPECT_EQ(running_name(12), "Mail");
  EXPECT_EQ(running_name(11), std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::element::platform
