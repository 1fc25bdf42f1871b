#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/screen_capture_kit/platform/fake.hpp"
#include "recorder_core/capture/target/internal/test_support.hpp"
#include "recorder_core/capture/thumbnail.hpp"

namespace recorder_core::capture::thumbnail {
namespace {

using screen_capture_kit::platform::FakeContentSystem;
using screen_capture_kit::platform::ShareableContent;
using target::testing::Shown;

constexpr std::int32_t kMail = 7;
constexpr std::int32_t kAgent = 9;  // runs without a regular app: its windows are not offered

// Mail's windows 1 to 50 and the agent's window 70 on screen, and the capture system in memory.
class Previews : public target::testing::TargetTest {
 protected:
  void SetUp() override {
    TargetTest::SetUp();
    reset_for_tests();
    permissions::set_permission_state({.screen_recording = true, .accessibility = true});
    live_.processes({{kMail, {.name = "Mail", .bundle = "b.mail"}},
                     {kAgent, {.name = "Agent", .bundle = "b.agent", .regular = false}}});
    std::vector<Shown> shown;
    ShareableContent content;
    for (std::uint32_t n = 1; n <= 50; ++n) {
      shown.push_back({target::testing::listed(n, kMail), std::nullopt});
      content.windows.push_back({n, kMail, {0, 0, 800, 600}});
    }
    shown.push_back({target::testing::listed(70, kAgent), std::nullopt});
    content.windows.push_back({70, kAgent, {0, 0, 800, 600}});
    content.applications = {{kMail, "b.mail"}, {kAgent, "b.agent"}};
    content.displays = {{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1920, 1080}}};
    live_.windows(shown);
    system_->set_content(std::move(content));
  }
  void TearDown() override {
    permissions::set_permission_state({.screen_recording = true, .accessibility = true});
    reset_for_tests();
    TargetTest::TearDown();
  }

  std::vector<shell::Json> sent(std::uint64_t channel) const { return headless_->channel_messages("home", channel); }
  shell::Response load(const std::string& url) { return serve(*app_, shell::Request{.url = url}); }
  static shell::Json on(std::uint64_t channel) { return {{"__channel__", channel}}; }

  std::shared_ptr<FakeContentSystem> system_ = std::make_shared<FakeContentSystem>();
  base::Seam<screen_capture_kit::platform::ContentSystem>::Scoped scoped_system_ =
      screen_capture_kit::platform::system_seam().scoped(system_);
};

TEST_F(Previews, AtMostFortyOfferedWindowsEachOnce) {
  shell::Json windows = shell::Json::array();
  for (std::uint32_t n : {3u, 3u, 70u, 99u}) windows.push_back(n);
  for (std::uint32_t n = 1; n <= 50; ++n) windows.push_back(n);
  EXPECT_EQ(call("window_previews", {{"windows", windows}, {"onPicture", on(1)}}), "null");

  const auto messages = sent(1);
  // 3 first, then 1, 2 and 4 to 40: the agent's window and an unknown number are passed over.
  std::vector<std::uint32_t> want = {3, 1, 2};
  for (std::uint32_t n = 4; n <= 40; ++n) want.push_back(n);
  std::vector<std::uint32_t> got;
  std::set<std::string> urls;
  for (const auto& m : messages) {
    got.push_back(m.at("id").get<std::uint32_t>());
    urls.insert(m.at("url").get<std::string>());
    EXPECT_EQ(m.size(), 2u);
  }
  std::ranges::sort(got, [&](std::uint32_t a, std::uint32_t b) {
    return std::ranges::find(want, a) < std::ranges::find(want, b);
  });
  EXPECT_EQ(got, want);
  EXPECT_EQ(urls.size(), 40u);
  EXPECT_EQ(system_->screenshots_asked(), 40u);
  EXPECT_EQ(load(*urls.begin()).status, 200);
  EXPECT_EQ(load(*urls.begin()).status, 404);
}

TEST_F(Previews, WithoutScreenRecordingNothingIsTakenOrSent) {
  permissions::set_permission_state({.screen_recording = false, .accessibility = true});
  EXPECT_EQ(call("window_previews", {{"windows", {1u, 2u}}, {"onPicture", on(1)}}), "null");
  EXPECT_EQ(call("display_previews", {{"onPicture", on(2)}}), "null");
  EXPECT_TRUE(sent(1).empty());
  EXPECT_TRUE(sent(2).empty());
  EXPECT_EQ(system_->listings_asked(), 0u);
}

TEST_F(Previews, ATileUrlOnlyWithSeveralDisplays) {
  live_.displays({{.number = 1, .uuid = target::testing::uuid(1), .bounds = {0, 0, 1440, 900}}});
  EXPECT_EQ(call("display_previews", {{"onPicture", on(1)}}), "null");
  const auto one = sent(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].at("display"), displays::key_of(target::testing::identity(1)));
  EXPECT_TRUE(one[0].at("tile").is_null());

  live_.displays({{.number = 1, .uuid = target::testing::uuid(1), .bounds = {0, 0, 1440, 900}},
                  {.number = 2, .uuid = target::testing::uuid(2), .bounds = {1440, 0, 1920, 1080}}});
  EXPECT_EQ(call("display_previews", {{"onPicture", on(2)}}), "null");
  const auto two = sent(2);
  ASSERT_EQ(two.size(), 2u);
  for (const auto& m : two) {
    const auto url = m.at("url").get<std::string>();
    const auto tile = m.at("tile").get<std::string>();
    EXPECT_NE(url, tile);
    const auto a = load(url);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(load(tile).body, a.body);
  }
  EXPECT_EQ(load(one[0].at("url").get<std::string>()).status, 404) << "dropped by the newer read";
}

TEST_F(Previews, PicturesOfAnOlderReadNeverReachThePage) {
  base::clock::VirtualClock clock;
  auto slow = std::make_shared<FakeContentSystem>(clock);
  auto scoped = screen_capture_kit::platform::system_seam().scoped(slow);
  ShareableContent content;
  content.windows = {{1, kMail, {0, 0, 800, 600}}, {2, kMail, {0, 0, 800, 600}}};
  content.applications = {{kMail, "b.mail"}};
  slow->set_content(content);
  slow->set_window_shot(2, {.after = std::chrono::milliseconds(500)});
  const shell::Channel channel(headless_->weak_from_this(), "home", 3);

  std::thread first([&] { previews_now({1, 2}, channel, clock); });
  while (sent(3).empty()) std::this_thread::yield();  // window 1 is held and sent
  const auto held_before = [&] {
    std::lock_guard lock(HELD.mutex);
    return HELD.entries.size();
  }();
  (void)begin_read(Read::window);  // a newer read begins
  clock.advance(std::chrono::milliseconds(500));  // window 2 comes, for the older read
  first.join();

  ASSERT_EQ(sent(3).size(), 1u);
  EXPECT_EQ(sent(3)[0].at("id"), 1);
  EXPECT_EQ(held_before, 1u);
  std::lock_guard lock(HELD.mutex);
  EXPECT_TRUE(HELD.entries.empty()) << "the older preview went with the newer read, the late one was never held";
}

}  // namespace
}  // namespace recorder_core::capture::thumbnail
