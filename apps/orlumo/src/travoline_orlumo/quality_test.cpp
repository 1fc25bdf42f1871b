#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/commands/policy.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/commands.hpp"
#include "travoline_orlumo/testing/app.hpp"

namespace travoline_orlumo::commands {
namespace {

using shell::Json;
using shell::Rejection;

// The settings window over both command tables, with a fresh data folder.
struct Settings {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quality-" + base::ids::random_id());
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<shell::platform::Headless> headless;
  std::optional<shell::App> app;

  Settings() {
    recorder_core::preferences::reset_for_tests();
    shell::platform::Headless::Options o;
    o.data_dir = dir;
    headless = shell::platform::Headless::make(o);
    app = travoline_orlumo::testing::app_over_both_tables(headless, {"settings"});
  }
  ~Settings() {
    recorder_core::preferences::reset_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The answer as compact JSON, a rejection as "!" and its JSON.
  std::string call(std::string name, Json args = Json::object()) {
    auto a = headless->invoke("settings", std::move(name), std::move(args))->answer();
    if (!a) return "<no answer>";
    if (auto* r = std::get_if<Rejection>(&*a)) return "!" + r->value.dump();
    if (auto* j = std::get_if<Json>(&*a)) return j->dump();
    return "<other>";
  }
};

TEST(QualityCommands, TheFullResolutionSwitchAnswersWhatWasSaved) {
  Settings s;
  EXPECT_EQ(s.call("full_resolution"), "false");
  EXPECT_EQ(s.call("set_full_resolution", {{"on", true}}), "true");
  EXPECT_EQ(s.call("full_resolution"), "true");
  EXPECT_TRUE(recorder_core::preferences::read(s.dir / "preferences.json").fullResolution);

  base::files::HookedFs failing(
      [](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; });
  {
    auto scoped = base::files::fs_seam().scoped(failing);
    EXPECT_EQ(s.call("set_full_resolution", {{"on", false}}), R"(!"notWritten")");
  }
  EXPECT_EQ(s.call("full_resolution"), "true");
  EXPECT_TRUE(recorder_core::preferences::read(s.dir / "preferences.json").fullResolution);
  // Writing it does not put it in force: only a recording's start does.
  EXPECT_FALSE(recorder_core::capture::resolution::IN_FORCE.load());

  EXPECT_EQ(s.call("set_full_resolution", {{"on", "yes"}}).substr(0, 2), "!\"");
  EXPECT_EQ(s.call("full_resolution"), "true");
}

}  // namespace
}  // namespace travoline_orlumo::commands
