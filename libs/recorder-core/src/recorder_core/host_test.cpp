#include "recorder_core/host.hpp"

#include <gtest/gtest.h>

#include "recorder_core/identity.hpp"

namespace recorder_core {
namespace {

TEST(Host, WithoutAHostTheCoreSeesTheDoNothingOne) {
  host::host_seam().reset();
  EXPECT_EQ(host::links()->chooses_surface(), 255);
  EXPECT_EQ(host::links()->close_launch(), 255);
  EXPECT_FALSE(host::links()->armed());
  EXPECT_FALSE(host::links()->take_for_recording());
  EXPECT_EQ(host::links()->take_for_run(), nullptr);
  EXPECT_TRUE(host::host()->is_set_up());
  EXPECT_TRUE(host::host()->app_windows.empty());
  EXPECT_FALSE(host::host()->tray_item);
  EXPECT_FALSE(host::host()->feedback);
  EXPECT_FALSE(host::host()->settings_sections);
}

class Counted : public host::Links {
 public:
  Counted(int& released, std::uint8_t surface) : released_(released), surface_(surface) {}
  ~Counted() override { ++released_; }
  std::uint8_t chooses_surface() override { return surface_; }

 private:
  int& released_;
  std::uint8_t surface_;
};

TEST(Host, ASecondHostIsReleasedAndTheFirstStays) {
  host::host_seam().reset();
  int first_released = 0, second_released = 0;
  host::Host first = host::Host::none();
  first.links = std::make_unique<Counted>(first_released, 1);
  host::Host second = host::Host::none();
  second.links = std::make_unique<Counted>(second_released, 2);
  EXPECT_TRUE(host::install(std::move(first)));
  EXPECT_FALSE(host::install(std::move(second)));
  EXPECT_EQ(second_released, 1);
  EXPECT_EQ(first_released, 0);
  EXPECT_EQ(host::links()->chooses_surface(), 1);
  host::host_seam().reset();
  EXPECT_EQ(first_released, 1);
}

TEST(Host, EmptyHooksOfAnOfferedHostDoNothing) {
  host::host_seam().reset();
  host::install(host::Host{});
  EXPECT_TRUE(host::host()->is_set_up());
  EXPECT_EQ(host::links()->chooses_surface(), 255);
  host::host_seam().reset();
}

TEST(Identity, AskedBeforeInstallKeepsTheFallback) {
  identity::reset_for_tests();
  auto& fallback = identity::identity();
  EXPECT_EQ(fallback.name, "Travoline");
  EXPECT_EQ(fallback.version, "1.5.1");
  EXPECT_EQ(fallback.release, "travoline@1.5.1");
  EXPECT_FALSE(fallback.identifier.empty());
  shell::Context c;
  c.product_name = "Travoline Orlumo";
  c.identifier = "com.example.orlumo";
  c.version = "2.0.0";
  identity::install(c);
  EXPECT_EQ(identity::identity().name, "Travoline");
  identity::reset_for_tests();
  identity::install(c);
  c.product_name = "Other";
  identity::install(c);
  EXPECT_EQ(identity::identity().name, "Travoline Orlumo");
  EXPECT_EQ(identity::identity().release, "travoline-orlumo@2.0.0");
  identity::reset_for_tests();
}

}  // namespace
}  // namespace recorder_core
