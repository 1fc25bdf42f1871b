#include "recorder_core/app.hpp"

#include <gtest/gtest.h>

#include "shell/platform/headless.hpp"

namespace recorder_core::app {
namespace {

using shell::platform::Headless;

TEST(Commands, RoutingTriesTheApplicationsNamesFirstThenTheCore) {
  static const std::vector<std::string_view> kNames = {
      "library :: save_state",   "server ::   padded  \t",    "odd:::piece", "bare_name",
      "ai ::\u00a0set_ai\u3000", "shadow :: permission_state"};
  struct Case {
    std::string meaning;
    std::string command;
    std::string taken_by;  // "app", "core" or "" (not taken)
  };
  const std::vector<Case> cases = {
      {"an application name by its bare name", "save_state", "app"},
      {"its module form matches nothing", "library :: save_state", ""},
      {"extra white space after \"::\" and at the end", "padded", "app"},
      {"a page name with a leading space", " save_state", ""},
      {"a page name with a trailing space", "save_state ", ""},
      {"split at every \"::\" from the left", ":piece", "app"},
      {"not at the last \"::\"", "piece", ""},
      {"a name without \"::\" is taken whole", "bare_name", "app"},
      {"Unicode white space is trimmed", "set_ai", "app"},
      {"case counts", "Save_state", ""},
      {"the application wins over a core name", "permission_state", "app"},
      {"any other name goes to the core", "session_state", "core"},
  };
  std::string taken_by;
  Commands table{kNames, [&](shell::App&, shell::Invocation&) { return taken_by = "app", true; }, {}};
  auto core = [&](shell::App&, shell::Invocation& call) {
    if (call.command != "session_state") return false;
    return taken_by = "core", true;
  };
  auto combined = Commands::beside(std::move(table), core);
  auto only_core = Commands::beside(Commands::none(), core);
  shell::App app(Headless::make({}));
  for (const auto& c : cases) {
    taken_by.clear();
    shell::Invocation call{c.command, shell::Json::object(), "main", shell::Responder(nullptr), {}};
    EXPECT_EQ(combined(app, call), !c.taken_by.empty()) << c.meaning;
    EXPECT_EQ(taken_by, c.taken_by) << c.meaning;

    taken_by.clear();
    bool core_takes = c.command == "session_state";
    EXPECT_EQ(only_core(app, call), core_takes) << c.meaning << ", with no application commands";
    EXPECT_EQ(taken_by, core_takes ? "core" : "") << c.meaning << ", with no application commands";
  }
}

TEST(Commands, NoneTakesNothingAndTheBuilderStepReplacesTheTable) {
  shell::App app(Headless::make({}));
  shell::Invocation call{"save_state", shell::Json::object(), "main", shell::Responder(nullptr), {}};
  auto none = Commands::none();
  EXPECT_TRUE(none.names.empty());
  EXPECT_FALSE(none.handler(app, call));

  auto released = std::make_shared<int>(0);
  std::weak_ptr<int> watch = released;
  App a;
  a = std::move(a).commands(
      Commands{{"x :: y"}, [held = std::move(released)](auto&, auto&) { return true; }, {}});
  EXPECT_FALSE(watch.expired());
  a = std::move(a).commands(Commands::none());
  EXPECT_TRUE(watch.expired()) << "the old table's handler is released";
  EXPECT_TRUE(a.table.names.empty());
}

}  // namespace
}  // namespace recorder_core::app
