#include "recorder_core/system_settings.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "recorder_core/system_settings/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::system_settings {
namespace {

using platform::Described;
using platform::FakeSystem;
using platform::Running;

SeenWindow seen(WindowKind kind, double width, double height, std::uint32_t number = 1, std::int64_t layer = 0) {
  return {layer, {10, 10, width, height}, number, kind};
}

const SeenWindow kMain = seen(WindowKind::systemSettings, 700, 500, 1);

TEST(SystemSettingsLook, FlagsFromWhatIsOnScreen) {
  using K = WindowKind;
  struct Case {
    const char* meaning;
    Sight sight;
    Flags flags;
  };
  for (const Case& c : std::vector<Case>{
           {"System Settings alone, in front", {{kMain}, 100, true, true}, {false, true, false}},
           {"nothing on screen", {}, {}},
           {"the permission prompt", {{seen(K::accessPrompt, 260, 200), kMain}}, {true, false, true}},
           {"a password window", {{seen(K::authAgent, 300, 200), kMain}}, {false, false, true}},
           {"a privacy window of 40 x 40 does not count", {{seen(K::privacyExtension, 40, 40), kMain}}, {}},
           {"a privacy window of 41 x 41 does", {{seen(K::privacyExtension, 41, 41), kMain}}, {false, false, true}},
           {"a privacy window 41 wide but 40 tall does not", {{seen(K::privacyExtension, 41, 40), kMain}}, {}},
           {"a sheet in front of the main window", {{seen(K::systemSettings, 400, 300, 2), kMain}},
            {false, false, true}},
           {"a sheet behind the main window", {{kMain, seen(K::systemSettings, 400, 300, 2)}}, {}},
           {"a small window in front of it is no sheet", {{seen(K::systemSettings, 40, 40, 2), kMain}}, {}},
           {"a sheet on another layer is none", {{seen(K::systemSettings, 400, 300, 2, 3), kMain}}, {}},
           {"no main window: 320 x 240 never is one, so nothing is in front of it",
            {{seen(K::systemSettings, 100, 100, 2), seen(K::systemSettings, 320, 240, 3)}}, {}},
           {"321 x 241 is the main window", {{seen(K::systemSettings, 100, 100, 2), seen(K::systemSettings, 321, 241, 3)}},
            {false, false, true}},
       })
    EXPECT_EQ(flags_of(c.sight), c.flags) << c.meaning;
}

TEST(SystemSettingsLook, TheMainWindowIsTheLargestTheLaterOfEquals) {
  using K = WindowKind;
  struct Case {
    const char* meaning;
    std::vector<SeenWindow> windows;
    std::optional<std::size_t> main;
  };
  for (const Case& c : std::vector<Case>{
           {"the largest", {seen(K::systemSettings, 400, 300), seen(K::systemSettings, 800, 600)}, 1},
           {"equal sizes: the later", {seen(K::systemSettings, 800, 600, 1), seen(K::systemSettings, 800, 600, 2)}, 1},
           {"only its own normal windows", {seen(K::privacyExtension, 900, 700), seen(K::systemSettings, 900, 700, 2, 8),
                                            seen(K::systemSettings, 400, 300, 3)}, 2},
           {"320 x 240 is never main", {seen(K::systemSettings, 320, 240)}, std::nullopt},
           {"321 x 240 neither", {seen(K::systemSettings, 321, 240)}, std::nullopt},
       })
    EXPECT_EQ(main_window(c.windows), c.main) << c.meaning;
}

TEST(SystemSettingsLook, AWindowsKindComesFromItsOwnerInOrder) {
  const std::vector<std::int64_t> privacy{20, 21}, prompts{30}, agents{40, 41};
  struct Case {
    const char* meaning;
    std::int64_t pid;
    std::optional<std::string_view> name;
    std::optional<std::int64_t> settings;
    std::optional<WindowKind> kind;
  };
  for (const Case& c : std::vector<Case>{
           {"System Settings' first instance", 10, std::nullopt, 10, WindowKind::systemSettings},
           {"System Settings wins over a name", 10, "SecurityAgent", 10, WindowKind::systemSettings},
           {"another instance of it is not listed", 11, std::nullopt, 10, std::nullopt},
           {"the privacy extension", 21, "universalAccessAuthWarn", 10, WindowKind::privacyExtension},
           {"the prompt by process", 30, std::nullopt, std::nullopt, WindowKind::accessPrompt},
           {"the prompt by name", 99, "universalAccessAuthWarn", 10, WindowKind::accessPrompt},
           {"a prompt process before an agent's name", 30, "coreautha", 10, WindowKind::accessPrompt},
           {"an agent by process", 41, std::nullopt, 10, WindowKind::authAgent},
           {"an agent by name", 99, "LocalAuthenticationRemoteService", 10, WindowKind::authAgent},
           {"the other agents' names", 99, "coreautha", std::nullopt, WindowKind::authAgent},
           {"any other program", 99, "Terminal", 10, std::nullopt},
       })
    EXPECT_EQ(owner_of(c.pid, c.name, c.settings, privacy, prompts, agents), c.kind) << c.meaning;
}

struct WithSystem : ::testing::Test {
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  base::Seam<platform::System>::Scoped scoped = platform::system_seam().scoped(system);
};

TEST_F(WithSystem, ALookKeepsTheListedWindowsThatSayWhereTheyAre) {
  const Bounds b{0, 0, 500, 400};
  system->set_running(std::string(kSettingsApp), {{5, 6}, true});
  system->set_running(std::string(kAccessPrompt), {{30}, false});
  system->set_running(std::string(kAgents[2]), {{44}, false});
  system->set_windows({
      {5, "System Settings", 0, 11, b},
      {std::nullopt, "no owner", 0, 12, b},
      {77, "Terminal", 0, 13, b},
      {30, std::nullopt, std::nullopt, 14, b},
      {30, std::nullopt, 0, std::nullopt, b},
      {30, std::nullopt, 0, 15, std::nullopt},
      {44, std::nullopt, 25, 5'000'000'000, b},
      {88, "coreautha", 0, 16, b},
  });
  auto looked = platform::look();
  EXPECT_EQ(looked.sight, (Sight{{{0, b, 11, WindowKind::systemSettings}, {25, b, 0, WindowKind::authAgent},
                                  {0, b, 16, WindowKind::authAgent}},
                                 5, true, true}));
  EXPECT_EQ(looked.owners, (std::vector<std::int64_t>{5, 44, 88}));

  system->set_running(std::string(kSettingsApp), {{5'000'000'000}, false});
  system->set_windows({});
  EXPECT_EQ(platform::look().sight, (Sight{{}, std::nullopt, true, false})) << "a number past 32 bits is left out";
  system->set_running(std::string(kSettingsApp), {});
  EXPECT_EQ(platform::look().sight, Sight{}) << "System Settings does not run";
}

TEST_F(WithSystem, OpeningAndBringingForwardHappenOnTheMainThread) {
  auto headless = shell::platform::Headless::make({});
  auto app = *shell::Builder().build(shell::Context{}, headless);
  shell::run(app, [](shell::App&, const shell::RunEvent&) {});
  const std::string pane = "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";

  EXPECT_TRUE(open(app, pane));
  system->set_opens(false);
  EXPECT_FALSE(open(app, pane)) << "the system's answer";
  EXPECT_FALSE(open(app, "no address")) << "text that is no address is not handed on";
  bool elsewhere = true;
  std::thread([&] { elsewhere = open(app, pane); }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(system->opened(), (std::vector<std::string>{pane, pane}));

  system->show({{seen(WindowKind::accessPrompt, 260, 200, 7), kMain}, 100, true, false});
  EXPECT_FALSE(bring_prompt_forward(app, 8)) << "no such prompt on screen";
  std::thread([&] { elsewhere = bring_prompt_forward(app, 7); }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_TRUE(system->activated().empty());
  EXPECT_TRUE(bring_prompt_forward(app, 7));
  EXPECT_EQ(system->activated(), std::vector<std::int64_t>{FakeSystem::kPromptPid});
}

}  // namespace
}  // namespace recorder_core::system_settings
