#include "shell/plugins.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/testing/expected.hpp"
#include "shell/autostart.hpp"
#include "shell/dialog.hpp"
#include "shell/opener.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_opener.hpp"
#include "shell/tray.hpp"
#include "shell/updater.hpp"

namespace shell::plugins {
namespace {

using base::testing::HoldsValue;
using platform::Headless;

App app_with(std::vector<Plugin> plugins) {
  Builder b;
  for (Plugin& p : plugins) b.plugin(std::move(p));
  auto app = b.build(Context{}, Headless::make({}));
  EXPECT_THAT(app, HoldsValue());
  return *app;
}

TEST(Plugins, EachServiceIsReachedOnlyFromAnAppBuiltWithItsPlugin) {
  struct Service {
    const char* plugin;
    std::function<bool(const App&)> reached;
  };
  const Service services[] = {
      {"opener", [](const App& a) { return shell::opener::of(a) != nullptr; }},
      {"dialog", [](const App& a) { return shell::dialog::of(a) != nullptr; }},
      {"updater", [](const App& a) { return shell::updater::of(a) != nullptr; }},
      {"autostart", [](const App& a) { return shell::autostart::of(a) != nullptr; }},
      {"global-shortcut", [](const App& a) { return shell::global_shortcut::of(a) != nullptr; }},
  };
  const std::pair<const char*, std::function<Plugin()>> made[] = {
      {"opener", [] { return opener(); }},
      {"dialog", [] { return dialog(); }},
      {"updater", [] { return updater(); }},
      {"autostart", [] { return autostart("com.example.app", {"--at-login"}); }},
      {"global-shortcut", [] { return global_shortcut([](App&, std::string_view) {}); }},
  };
  for (const auto& [name, make] : made) {
    Plugin plugin = make();
    EXPECT_EQ(plugin.name, name);
    EXPECT_FALSE(plugin.init_script) << name << " runs nothing in the pages";
    App app = app_with({std::move(plugin)});
    for (const Service& s : services)
      EXPECT_EQ(s.reached(app), std::string_view(s.plugin) == name)
          << "an app with " << name << ", " << s.plugin;
    EXPECT_NE(shell::tray::of(app), nullptr) << "every app has the tray";
  }
  App bare = app_with({});
  for (const Service& s : services) EXPECT_FALSE(s.reached(bare)) << s.plugin;
  EXPECT_EQ(shell::autostart::item_of(bare), std::nullopt);
}

// The app reaches whatever backend is in use at the call, so a backend swapped in after the
// app was built is the one it talks to, and the earlier one comes back after.
TEST(Plugins, AServiceIsTheBackendInUseAtEachCall) {
  App app = app_with({opener()});
  auto before = shell::opener::of(app);
  platform::HeadlessOpener fake;
  {
    auto scoped = shell::opener::opener_seam().scoped(fake);
    EXPECT_EQ(shell::opener::of(app).get(), &fake);
    EXPECT_THAT(shell::opener::of(app)->open_url("https://example.com/"), HoldsValue());
  }
  EXPECT_EQ(shell::opener::of(app), before);
  EXPECT_EQ(fake.requests().size(), 1u);
}

}  // namespace
}  // namespace shell::plugins
