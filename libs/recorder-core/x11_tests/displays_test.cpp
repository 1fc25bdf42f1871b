// Displays over RandR on the virtual server, and the EDID reading that names real monitors.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/displays/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"
#include "x11_desktop.hpp"

namespace recorder_core::capture::displays::platform::x11 {
namespace {

using windows::platform::x11::Connection;

using X11Displays = x11_testing::X11Test;

TEST_F(X11Displays, TheVirtualScreenIsOneDisplayWithItsBoundsAndAStableUuid) {
  auto report = make_report(connection);
  auto online = report->online();
  auto active = report->active();
  ASSERT_TRUE(online && active);
  ASSERT_EQ(online->size(), 1u);
  EXPECT_EQ(*active, *online);
  const std::uint32_t number = online->front();
  EXPECT_EQ(report->bounds(number), (DisplayBounds{0, 0, 1920, 1080}));
  EXPECT_EQ(report->mirrors(number), 0u);
  EXPECT_FALSE(report->built_in(number)) << "a virtual screen is plugged in";
  EXPECT_EQ(report->width_mm(number), 0) << "Xvfb's output tells no physical size";
  auto uuid = report->uuid(number);
  ASSERT_TRUE(uuid);
  // No EDID under Xvfb: the output's name makes the identity, the same on every reading.
  EXPECT_EQ(*uuid, uuid_of("output:screen"));
  EXPECT_EQ(uuid_text(*uuid), uuid_text(*make_report(Connection::open())->uuid(number)));
  auto names = report->names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.front(), (std::pair<std::uint32_t, std::string>{number, "screen"}));
}

TEST(X11Connectors, APanelsConnectorMakesItBuiltIn) {
  for (auto [name, built_in] : std::initializer_list<std::pair<const char*, bool>>{
           {"eDP-1", true}, {"LVDS1", true}, {"DSI-1", true}, {"HDMI-1", false}, {"DP-2", false}, {"screen", false}})
    EXPECT_EQ(built_in_connector(name), built_in) << name;
}

TEST_F(X11Displays, AnAddedModeReachesTheFollower) {
  auto report = make_report(connection);
  int notices = 0;
  auto token = report->on_change([&] {
    EXPECT_TRUE(report->on_main_thread());
    ++notices;
  });
  ASSERT_NE(token, nullptr);
  ASSERT_EQ(x11_testing::run({"xrandr", "--newmode", "orlumo-test", "10", "800", "801", "802", "803", "600", "601",
                              "602", "603"}),
            0);
  ASSERT_EQ(x11_testing::run({"xrandr", "--addmode", "screen", "orlumo-test"}), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (notices == 0 && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  EXPECT_GT(notices, 0);
  // Dropping the token stops the notices, even those already posted.
  token.reset();
  notices = 0;
  ASSERT_EQ(x11_testing::run({"xrandr", "--delmode", "screen", "orlumo-test"}), 0);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(notices, 0);
}

std::vector<std::uint8_t> edid(std::string_view vendor, std::uint16_t product, std::uint32_t serial,
                               std::string_view name) {
  std::vector<std::uint8_t> b(128, 0);
  const std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  std::copy(std::begin(header), std::end(header), b.begin());
  const unsigned packed = unsigned(vendor[0] - 'A' + 1) << 10 | unsigned(vendor[1] - 'A' + 1) << 5 |
                          unsigned(vendor[2] - 'A' + 1);
  b[8] = std::uint8_t(packed >> 8);
  b[9] = std::uint8_t(packed);
  b[10] = std::uint8_t(product);
  b[11] = std::uint8_t(product >> 8);
  for (int i = 0; i < 4; ++i) b[12 + std::size_t(i)] = std::uint8_t(serial >> (8 * i));
  if (!name.empty()) {
    // The second descriptor names the monitor, ended by a line feed and padded with spaces.
    const std::size_t at = 72;
    b[at + 3] = 0xfc;
    std::string text(name);
    text += '\n';
    text.resize(13, ' ');
    std::copy(text.begin(), text.end(), b.begin() + long(at + 5));
  }
  return b;
}

TEST(X11Edid, ReadsVendorProductSerialAndName) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> identity;
    std::optional<std::string> name;
  };
  std::vector<Case> cases = {
      {edid("DEL", 0xa0b1, 0x01020304, "DELL U2720Q"), "DEL-a0b1-01020304", "DELL U2720Q"},
      {edid("GSM", 0x5b09, 0, ""), "GSM-5b09-00000000", std::nullopt},
      {std::vector<std::uint8_t>(128, 0), std::nullopt, std::nullopt},  // no header
      {std::vector<std::uint8_t>(20, 0), std::nullopt, std::nullopt},   // cut short
  };
  for (const Case& c : cases) {
    auto read = read_edid(c.bytes);
    ASSERT_EQ(read.has_value(), c.identity.has_value());
    if (!read) continue;
    EXPECT_EQ(read->identity, *c.identity);
    EXPECT_EQ(read->name, c.name);
  }
  // Two monitors of one model and serial share a UUID; another serial does not.
  EXPECT_EQ(uuid_of("edid:DEL-a0b1-01020304"), uuid_of("edid:DEL-a0b1-01020304"));
  EXPECT_NE(uuid_of("edid:DEL-a0b1-01020304"), uuid_of("edid:DEL-a0b1-01020305"));
}

// Time that moves by as much as is slept, at once.
class SteppingClock final : public base::clock::Clock {
 public:
  base::clock::Instant now() const override { return at_; }
  std::int64_t wall_ms() const override { return 0; }
  void sleep_until(base::clock::Instant when) override {
    if (when > at_) {
      slept.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(when - at_));
      at_ = when;
    }
  }
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, base::clock::Instant deadline) override {
    sleep_until(deadline);
    return false;
  }
  std::vector<std::chrono::milliseconds> slept;

 private:
  base::clock::Instant at_{};
};

TEST(DisplayFollower, AWaitThatKeepsFailingPausesLongerEachTimeAndEndsTheFollower) {
  using W = Waited;
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    std::vector<W> waits;  // then failing for good
    bool connection_lost_at_first_read;
    int made;
    std::vector<milliseconds> slept;
  };
  const std::vector<Case> cases = {
      {"failing from the start", {}, false, kMostFailedWaits, {milliseconds(50), milliseconds(100), milliseconds(200),
                                                               milliseconds(400), milliseconds(800)}},
      {"a notice read between failures starts the pauses over", {W::failed, W::failed, W::ready}, false,
       3 + kMostFailedWaits,
       {milliseconds(50), milliseconds(100), milliseconds(50), milliseconds(100), milliseconds(200),
        milliseconds(400), milliseconds(800)}},
      {"woken to stop", {W::ready, W::failed, W::woken}, false, 3, {milliseconds(50)}},
      {"the connection lost", {W::ready}, true, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SteppingClock clock;
    std::size_t next = 0;
    auto wait = [&] { return next < c.waits.size() ? c.waits[next++] : W::failed; };
    auto read = [&] { return !c.connection_lost_at_first_read; };
    EXPECT_EQ(follow_waits(wait, read, clock), c.made);
    EXPECT_EQ(clock.slept, c.slept);
  }
}

}  // namespace
}  // namespace recorder_core::capture::displays::platform::x11
