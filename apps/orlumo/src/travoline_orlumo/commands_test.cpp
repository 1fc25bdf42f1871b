#include "travoline_orlumo/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>

#include "base/clock.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/commands/policy.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "shell/dialog.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_dialog.hpp"
#include "travoline_orlumo/testing/app.hpp"

namespace travoline_orlumo::commands {
namespace {

using recorder_core::commands::Command;
using shell::Answer;
using shell::Json;
using shell::Rejection;
using shell::platform::Headless;

const std::vector<std::string> kEveryWindow = {"main",     "home",      "flyout",  "overlay",
                                               "settings", "setup",     "library", "viewer",
                                               "update",   "pane-card", "run-card"};

// The shell as start-up builds it: the policy from both tables, the combined handler.
// Bodies run inline on the calling thread, so no task outlives the test.
struct Shell {
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<Headless> headless = Headless::make({});
  std::optional<shell::App> app;
  Shell() {
    auto table = commands();
    shell::Builder b;
    b.permissions(recorder_core::commands::policy({recorder_core::commands::core_table(), table.rows}));
    b.invoke_handler(
        recorder_core::app::Commands::beside(std::move(table), recorder_core::commands::core_handler()));
    shell::Context c;
    for (auto& w : kEveryWindow) {
      shell::WindowConfig config;
      config.label = w;
      config.visible = false;
      c.windows.push_back(config);
    }
    app = *b.build(std::move(c), headless);
    app->manage(std::make_shared<recorder_core::session::readiness::ReadinessLatch>(false));
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  std::optional<Answer> call(const std::string& window, std::string_view name) {
    return headless->invoke(window, std::string(name), Json::object())->answer();
  }
};

TEST(CommandTables, BothTablesAreWholeAndShareNoName) {
  auto core = recorder_core::commands::core_table();
  auto app = table();
  EXPECT_EQ(core.size(), 93u);
  EXPECT_EQ(app.size(), 63u);
  std::set<std::string_view> seen;
  for (auto t : {core, app})
    for (const Command& c : t) EXPECT_TRUE(seen.insert(c.name).second) << c.name << " is listed twice";
  for (const Command& c : app) EXPECT_FALSE(c.module.empty()) << c.name;

  auto listed = commands();
  ASSERT_EQ(listed.names.size(), app.size());
  for (std::size_t i = 0; i < app.size(); ++i) {
    EXPECT_EQ(listed.names[i], std::string(app[i].module) + " :: " + std::string(app[i].name));
    EXPECT_EQ(recorder_core::app::routed_name(listed.names[i]), app[i].name);
  }
}

TEST(CommandTables, EveryApplicationBodyReadsWhatItsRowGives) {
  EXPECT_EQ(bodies()->mismatches(), std::vector<std::string>{});
}

TEST(CommandTables, EveryWindowOutsideACommandsGrantsIsRefusedByTheAcl) {
  Shell s;
  for (auto t : {recorder_core::commands::core_table(), table()})
    for (const Command& c : t) {
      std::set<std::string_view> granted(c.windows.begin(), c.windows.end());
      const std::string acl = "Command " + std::string(c.name) + " not allowed by ACL";
      for (auto& w : kEveryWindow) {
        if (granted.contains(w)) {
          // A granted call reaches a handler (or is unknown while its owner is not built).
          if (auto got = s.call(w, c.name); got && std::holds_alternative<Rejection>(*got)) {
            EXPECT_NE(std::get<Rejection>(*got).value, Json(acl)) << c.name << " from " << w;
          }
          continue;
        }
        EXPECT_EQ(s.call(w, c.name), Answer(Rejection{acl})) << c.name << " from " << w;
      }
    }
}

TEST(CommandTables, SomeNamesAreGrantedToNoWindowAndUnknownNamesAreNotFound) {
  Shell s;
  for (auto& w : kEveryWindow) {
    for (std::string_view name : {"fit_home", "start_run", "step_probe"})
      EXPECT_EQ(s.call(w, name), Answer(Rejection{"Command " + std::string(name) + " not allowed by ACL"}))
          << name << " from " << w;
    EXPECT_EQ(s.call(w, "no_such_command"), Answer(Rejection{"Command no_such_command not found"}));
    EXPECT_EQ(s.call(w, "library :: save_state"),
              Answer(Rejection{"Command library :: save_state not found"}));
  }
  // Granted, but its owner is not built yet: every row without a body.
  const auto core = recorder_core::commands::core_bodies();
  const auto own = bodies();
  for (auto t : {recorder_core::commands::core_table(), table()})
    for (const Command& c : t) {
      if (c.windows.empty() || core->body(c.name) || own->body(c.name)) continue;
      const std::string window(c.windows.front());
      EXPECT_EQ(s.call(window, c.name), Answer(Rejection{"Command " + std::string(c.name) + " not found"})) << c.name;
    }
  EXPECT_EQ(recorder_core::commands::permission_of("remove_step_while_recording"),
            "allow-remove-step-while-recording");
}

// The process's own runtime (two async threads) over both tables, with file panels nobody
// answers and a virtual clock under the recording's count-in.
struct Busy {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("busy-" + base::ids::random_id());
  base::tasks::Runtime runtime{base::tasks::Mode::threaded};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  base::clock::VirtualClock clock;
  base::Seam<base::clock::Clock>::Scoped scoped_clock =
      recorder_core::session::recording::clock_seam().scoped(clock);
  std::shared_ptr<shell::platform::HeadlessDialog> panels = std::make_shared<shell::platform::HeadlessDialog>();
  base::Seam<shell::dialog::Dialog>::Scoped scoped_panels = shell::dialog::dialog_seam().scoped(panels);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;
  std::atomic<bool> counting_in{false};

  Busy() {
    recorder_core::session::recording::reset_for_tests();
    recorder_core::capture::ocr::WARMED = true;  // no real recogniser loaded by the start
    Headless::Options o;
    o.data_dir = dir;
    headless = Headless::make(o);
    app = testing::app_over_both_tables(headless, {"home", "library"}, {shell::dialog::plugin()});
    app->manage(std::make_shared<recorder_core::session::readiness::ReadinessLatch>(false));
    app->listen("session://countdown", [this](const Json&) { counting_in = true; });
  }
  ~Busy() {
    // Every call ends before the runtime joins: the panels cancelled, each count-in run out and
    // its start undone at the tap.
    recorder_core::capture::tap::set_install_answer(recorder_core::capture::tap::StartError::Refused);
    (void)until([&] {
      while (panels->answer(std::nullopt)) {
      }
      if (clock.sleepers() > 0) clock.advance(std::chrono::seconds(3));
      return std::ranges::all_of(calls, [](const auto& c) { return c->answer().has_value(); });
    });
    recorder_core::capture::tap::set_install_answer(std::nullopt);
    recorder_core::capture::ocr::WARMED = false;
    recorder_core::session::recording::reset_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Serves the main thread until `done` holds; false if it never does while a hung pool would show.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      if (done()) return true;
      headless->wait_for_queued(1, std::chrono::milliseconds(1));
      headless->pump();
    }
    return done();
  }
  std::shared_ptr<Headless::Call> invoke(std::string_view window, std::string name) {
    return calls.emplace_back(headless->invoke(window, std::move(name), Json::object()));
  }
  std::vector<std::shared_ptr<Headless::Call>> calls;
};

TEST(CommandTables, CallsStillAnswerWhileTwoPanelsWaitAndACountInRuns) {
  Busy b;
  auto first = b.invoke("library", "read_import");
  auto second = b.invoke("library", "read_import");
  ASSERT_TRUE(b.until([&] { return b.panels->waiting().size() == 2; }));
  auto start = b.invoke("home", "start_session");
  ASSERT_TRUE(b.until([&] { return b.counting_in && b.clock.sleepers() == 1; })) << "the start is counting in";

  for (std::string_view name : {"stop_session", "session_state"}) {
    auto call = b.invoke("home", std::string(name));
    ASSERT_TRUE(b.until([&] { return call->answer().has_value(); })) << name << " is answered";
    EXPECT_TRUE(std::holds_alternative<shell::OrderedJson>(*call->answer())) << name;
  }
  EXPECT_EQ(b.panels->waiting().size(), 2u) << "while both panels still wait";
  EXPECT_FALSE(first->answer() || second->answer() || start->answer()) << "and the count-in still runs";
}

}  // namespace
}  // namespace travoline_orlumo::commands
