#include "recorder_core/upload/environment/platform/linux.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "base/files.hpp"

namespace recorder_core::upload::environment::platform {
namespace {

LinuxSystemFacts::Sources with_env(std::map<std::string, std::string> vars,
                                   std::vector<std::filesystem::path> os_release = {}) {
  LinuxSystemFacts::Sources s;
  s.os_release = std::move(os_release);
  s.getenv = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  return s;
}

TEST(LinuxFacts, LanguagesFromTheLocaleVariables) {
  struct Case {
    std::string meaning;
    std::map<std::string, std::string> vars;
    std::vector<std::string> languages;
  };
  const std::vector<Case> cases = {
      {"LANG with a codeset", {{"LANG", "en_US.UTF-8"}}, {"en_US"}},
      {"LANGUAGE is a colon list", {{"LANGUAGE", "fr:de"}, {"LANG", "en_US.UTF-8"}}, {"fr", "de"}},
      {"a modifier goes", {{"LC_ALL", "sr_RS.UTF-8@latin"}}, {"sr_RS"}},
      {"LC_ALL before LC_MESSAGES before LANG",
       {{"LC_ALL", "it_IT"}, {"LC_MESSAGES", "es"}, {"LANG", "de"}},
       {"it_IT"}},
      {"an empty variable does not count", {{"LC_ALL", ""}, {"LC_MESSAGES", "es_ES"}}, {"es_ES"}},
      {"C is skipped", {{"LANG", "C.UTF-8"}}, {}},
      {"POSIX is skipped", {{"LC_ALL", "POSIX"}}, {}},
      {"C entries of LANGUAGE are skipped", {{"LANGUAGE", "C:pt_BR:"}}, {"pt_BR"}},
      {"nothing set", {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinuxSystemFacts(with_env(c.vars)).preferred_languages(), c.languages) << c.meaning;
}

TEST(LinuxFacts, LanguagesBecomeTags) {
  auto scoped = facts_seam().scoped(std::make_shared<LinuxSystemFacts>(with_env({{"LANG", "en_US.UTF-8"}})));
  EXPECT_EQ(system_languages(), std::vector<std::string>{"en-US"});
  EXPECT_EQ(System::now().language, "en-US");
}

TEST(LinuxFacts, NoBusGivesLight) {
  LinuxSystemFacts facts(with_env({{"XDG_RUNTIME_DIR", "/nonexistent-run-dir"}}));
  EXPECT_EQ(facts.interface_style(), std::nullopt);
  LinuxSystemFacts autolaunch(with_env({{"DBUS_SESSION_BUS_ADDRESS", "autolaunch:"}}));
  EXPECT_EQ(autolaunch.interface_style(), std::nullopt);
}

TEST(LinuxFacts, VersionNumbers) {
  struct Case {
    std::string text;
    std::optional<OsVersion> version;
  };
  const std::vector<Case> cases = {
      {"12", OsVersion{12, 0, 0}},     {"22.04", OsVersion{22, 4, 0}}, {"6.1.0-18-amd64", OsVersion{6, 1, 0}},
      {"1.2.3.4", OsVersion{1, 2, 3}}, {"rolling", std::nullopt},      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(version_numbers(c.text), c.version) << c.text;
}

TEST(LinuxFacts, ReleaseFileThenTheKernel) {
  const auto dir = std::filesystem::temp_directory_path() / ("os-release-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(base::files::write_whole(dir / "first", "NAME=\"Debian\"\nVERSION_ID=\"12.4\"\n"));
  ASSERT_TRUE(base::files::write_whole(dir / "second", "VERSION_ID=11\n"));
  ASSERT_TRUE(base::files::write_whole(dir / "none", "NAME=Arch\n"));
  EXPECT_EQ(LinuxSystemFacts(with_env({}, {dir / "missing", dir / "first"})).os_version(), "12.4");
  EXPECT_EQ(LinuxSystemFacts(with_env({}, {dir / "none", dir / "second"})).os_version(), "11");
  // No release file: the kernel's release, which always starts with a number.
  const auto kernel = LinuxSystemFacts(with_env({}, {dir / "missing"})).os_version();
  ASSERT_TRUE(kernel.has_value());
  EXPECT_TRUE(version_numbers(*kernel).has_value()) << *kernel;
  std::filesystem::remove_all(dir);
}

TEST(LinuxFacts, OddReleaseFilesAreSkippedAtOnce) {
  const auto dir = std::filesystem::temp_directory_path() / ("os-release-odd-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(base::files::write_whole(dir / "second", "VERSION_ID=11\n"));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  // A release line the reader would find, in a file far past any real release file.
  ASSERT_TRUE(base::files::write_whole(dir / "huge", "VERSION_ID=99\n"));
  std::filesystem::resize_file(dir / "huge", 16 * 1024 * 1024);
  for (const char* odd : {"fifo", "zero", "huge"})
    EXPECT_EQ(LinuxSystemFacts(with_env({}, {dir / odd, dir / "second"})).os_version(), "11") << odd;
  std::filesystem::remove_all(dir);
}

TEST(LinuxFacts, TheDistributionsVersionIsTakenAsItsReleaseFileWritesIt) {
  const auto dir = std::filesystem::temp_directory_path() / ("os-release-id-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(base::files::write_whole(dir / "fallback", "VERSION_ID=11\n"));
  struct Case {
    std::string meaning;
    std::string release;
    std::string version;
  };
  const std::vector<Case> cases = {
      {"a bare major", "ID=debian\nVERSION_ID=\"12\"\n", "12"},
      {"a leading zero stays", "ID=ubuntu\nVERSION_ID=\"22.04\"\n", "22.04"},
      {"single quotes", "VERSION_ID='3.19.1'\n", "3.19.1"},
      {"letters and a tilde", "VERSION_ID=2024.1~beta\n", "2024.1~beta"},
      {"an empty id is no version", "VERSION_ID=\"\"\n", "11"},
      {"a space is not taken", "VERSION_ID=\"12 bookworm\"\n", "11"},
      {"a control character is not taken", "VERSION_ID=12\x1b[31m\n", "11"},
      {"an id of 41 characters is not taken", "VERSION_ID=" + std::string(41, '1') + "\n", "11"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(base::files::write_whole(dir / "release", c.release));
    LinuxSystemFacts facts(with_env({}, {dir / "release", dir / "fallback"}));
    EXPECT_EQ(facts.os_version(), c.version) << c.meaning;
    EXPECT_EQ(facts.os_name(), "linux") << c.meaning;
  }
  std::filesystem::remove_all(dir);
}

TEST(LinuxFacts, ARecordingMadeHereSaysLinuxAndTheRelease) {
  const auto dir = std::filesystem::temp_directory_path() / ("os-release-now-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(base::files::write_whole(dir / "release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"));
  auto facts = std::make_shared<LinuxSystemFacts>(with_env({{"LANG", "de_DE.UTF-8"}}, {dir / "release"}));
  auto scoped = facts_seam().scoped(facts);
  const System now = System::now();
  EXPECT_EQ(now.os, "linux");
  EXPECT_EQ(now.osVersion, "12");
  const auto env = of(now, capture::element::Rect{0, 0, 800, 600});
  ASSERT_TRUE(env && env->os);
  EXPECT_EQ(*env->os, (Os{"linux", "12"})) << "the contract knows the system";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace recorder_core::upload::environment::platform
