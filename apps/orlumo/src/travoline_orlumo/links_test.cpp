#include "travoline_orlumo/links.hpp"

#include <gtest/gtest.h>

#include "shell/platform/headless.hpp"
#include "travoline_orlumo/context.hpp"

namespace travoline_orlumo::links {
namespace {

TEST(OrlumoLinks, KeepsFilesAndTheAppsLinksInAnyLetterCase) {
  auto headless = shell::platform::Headless::make({});
  shell::Context context;
  context.link_scheme = std::string(kLinkScheme);
  auto app = shell::Builder{}.build(std::move(context), headless);
  ASSERT_TRUE(app);
  OrlumoLinks links;
  links.opened(*app, {"file:///tmp/a.pqz", "Travoline-Orlumo://join?c=1", "travoline-orlumo:x",
                      "https://example.com/", "travoline:other"});
  EXPECT_EQ(links.waiting(),
            (std::vector<std::string>{"file:///tmp/a.pqz", "Travoline-Orlumo://join?c=1", "travoline-orlumo:x"}));
}

}  // namespace
}  // namespace travoline_orlumo::links
