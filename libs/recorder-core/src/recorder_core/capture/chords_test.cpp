#include "recorder_core/capture/chords.hpp"

#include <gtest/gtest.h>

#include "recorder_core/session/recording.hpp"
#include "recorder_core/system_settings.hpp"
#include "recorder_core/system_settings/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::chords {
namespace {

namespace rec = session::recording;

TEST(ShortcutStepsPane, OpensInputMonitoringFromTheMainThreadOnlyWhenNothingRecords) {
  struct Case {
    const char* why;
    rec::Phase phase;
    bool counting_in;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"idle", rec::Phase::idle, false, {std::string(kListenEventPane)}},
      {"stopped", rec::Phase::stopped, false, {std::string(kListenEventPane)}},
      {"recording", rec::Phase::recording, false, {}},
      {"counting in", rec::Phase::idle, true, {}},
  };
  auto headless = shell::platform::Headless::make({});
  shell::Builder builder;
  shell::Context context;
  context.identifier = "com.example.orlumo";
  shell::WindowConfig settings;
  settings.label = "settings";
  context.windows = {settings};
  auto app = *builder.build(std::move(context), headless);
  shell::run(app, [](shell::App&, const shell::RunEvent&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto system = std::make_shared<system_settings::platform::FakeSystem>();
    auto scoped = system_settings::platform::system_seam().scoped(system);
    rec::PHASE.store(c.phase);
    rec::COUNTING_IN.store(c.counting_in);
    open_shortcut_steps_pane(app, *app.window("settings"));
    EXPECT_TRUE(system->opened().empty());  // the main thread opens it
    headless->pump();
    EXPECT_EQ(system->opened(), c.want);
  }
  rec::PHASE.store(rec::Phase::idle);
  rec::COUNTING_IN.store(false);
}

}  // namespace
}  // namespace recorder_core::capture::chords
