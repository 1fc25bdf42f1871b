#include "recorder_core/upload/environment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recorder_core/upload/environment/platform.hpp"
#include "recorder_core/upload/environment/platform/fake.hpp"

namespace recorder_core::upload::environment {
namespace {

namespace json = base::json;

TEST(LanguageTag, CleansOrRefuses) {
  struct Case {
    std::string text;
    std::optional<std::string> tag;
  };
  const std::vector<Case> cases = {
      {"en_US", "en-US"},
      {" de ", "de"},
      {"zh-Hant-TW", "zh-Hant-TW"},
      {"EN-gb", "en-GB"},
      {"es-419", "es-419"},
      {"sr-latn-rs", "sr-latn-RS"},
      {"english", std::nullopt},           // a first subtag of 7 letters
      {"x-private", std::nullopt},         // a first subtag of 1 letter
      {"en-", std::nullopt},               // an empty subtag
      {"e1", std::nullopt},                // a digit in the first subtag
      {"en-toolongsubtag", std::nullopt},  // a subtag of 12
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"en-" + std::string(32, 'a'), std::nullopt},  // 35 characters but a long subtag
      {"en-aaaaaaaa-bbbbbbbb-cccccccc-ddddd", "en-aaaaaaaa-bbbbbbbb-cccccccc-ddddd"},  // 35
      {"en-aaaaaaaa-bbbbbbbb-cccccccc-dddddd", std::nullopt},                          // 36
  };
  for (const Case& c : cases) EXPECT_EQ(language_tag(c.text), c.tag) << '"' << c.text << '"';
}

class WithFakeSystem : public ::testing::Test {
 protected:
  std::shared_ptr<platform::FakeSystemFacts> fake_ = std::make_shared<platform::FakeSystemFacts>();
  platform::FakeSystemFacts* system_ = fake_.get();

 private:
  base::Seam<platform::SystemFacts>::Scoped scoped_ = platform::facts_seam().scoped(fake_);
};

TEST(SystemFactsSeam, WhatAReaderHoldsOutlivesASwap) {
  auto first = std::make_shared<platform::FakeSystemFacts>();
  first->version = {13, 1, 0};
  std::shared_ptr<platform::SystemFacts> held;
  {
    auto scoped = platform::facts_seam().scoped(first);
    held = platform::facts();
  }
  first.reset();
  EXPECT_NE(platform::facts(), held) << "the swap is undone at the end of its scope";
  EXPECT_EQ(held->os_version(), "13.1");
}

TEST_F(WithFakeSystem, SystemLanguagesDropWhatIsNoTag) {
  system_->preferred = {"en-GB", "bogus value", "fr"};
  EXPECT_EQ(system_languages(), (std::vector<std::string>{"en-GB", "fr"}));
}

TEST_F(WithFakeSystem, NowReadsTheMachine) {
  struct Case {
    std::string meaning;
    platform::OsVersion version;
    std::optional<std::string> style;
    std::vector<std::string> languages;
    System expected;
  };
  const std::vector<Case> cases = {
      {"patch 0 is left out", {14, 5, 0}, "Dark", {"en_GB", "fr"}, {"macos", "14.5", Theme::dark, "en-GB"}},
      {"patch 2 is written", {14, 5, 2}, std::nullopt, {"de"}, {"macos", "14.5.2", Theme::light, "de"}},
      {"a negative patch is left out", {15, 0, -1}, "DARK", {}, {"macos", "15.0", Theme::dark, std::nullopt}},
      {"another style is light",
       {14, 5, 0},
       "Light",
       {"bogus value"},
       {"macos", "14.5", Theme::light, std::nullopt}},
  };
  for (const Case& c : cases) {
    system_->version = c.version;
    system_->style = c.style;
    system_->preferred = c.languages;
    EXPECT_EQ(System::now(), c.expected) << c.meaning;
  }
}

TEST_F(WithFakeSystem, NowAlwaysWritesFourKeys) {
  system_->preferred = {};
  auto text = json::write(json::to_ordered(System::now()));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"os":"macos","osVersion":"14.5","theme":"light","language":null})");
}

TEST(SystemReader, ReadsObjectsArraysAndNull) {
  struct Case {
    std::string meaning;
    std::string text;
    std::optional<std::optional<System>> read;  // outer none: refused
  };
  const System full{"macos", "14.5", Theme::dark, "en-GB"};
  const std::vector<Case> cases = {
      {"all four keys", R"({"os":"macos","osVersion":"14.5","theme":"dark","language":"en-GB"})", full},
      {"nulls and missing keys are absent", R"({"os":"macos","osVersion":null,"theme":null})",
       System{"macos", std::nullopt, std::nullopt, std::nullopt}},
      {"other keys are skipped", R"({"os":"linux","more":1})", System{"linux", {}, {}, {}}},
      {"null is no system", "null", std::optional<System>{}},
      {"an array of one", R"(["macos"])", System{"macos", {}, {}, {}}},
      {"an array of two", R"(["macos","14.5"])", System{"macos", "14.5", {}, {}}},
      {"an array of three", R"(["macos","14.5","dark"])", System{"macos", "14.5", Theme::dark, {}}},
      {"an array of four", R"(["macos","14.5","dark","en-GB"])", full},
      {"an array of five", R"(["macos","14.5","dark","en-GB","x"])", std::nullopt},
      {"an empty array", "[]", std::nullopt},
      {"missing os", R"({"osVersion":"14.5"})", std::nullopt},
      {"os as a number", R"({"os":1})", std::nullopt},
      {"an unknown theme", R"({"os":"macos","theme":"blue"})", std::nullopt},
      {"a version as a number", R"({"os":"macos","osVersion":14})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.meaning;
    auto r = json::read<std::optional<System>>(*v);
    ASSERT_EQ(r.has_value(), c.read.has_value()) << c.meaning;
    if (r) {
      EXPECT_EQ(*r, *c.read) << c.meaning;
    }
  }
}

TEST(SystemReader, RefusesARepeatedKey) {
  auto v = json::parse(R"({"os":"macos","os":"linux"})");
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().message.find("duplicate field `os`"), std::string::npos) << v.error().message;
}

TEST(SystemReader, WritesWhatItReads) {
  const System s{"macos", std::nullopt, Theme::light, "fr"};
  auto text = json::write(json::to_ordered(s));
  ASSERT_TRUE(text);
  auto back = json::read<std::optional<System>>(*json::parse(*text));
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, s);
}

TEST(EnvironmentOf, KeepsWhatPassesTheContract) {
  struct Case {
    std::string meaning;
    std::optional<System> system;
    capture::element::Rect area;
    std::optional<Environment> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Size window{1440, 900};
  const std::vector<Case> cases = {
      {"no system: the window only", std::nullopt, {0, 0, 1440, 900}, Environment{{}, window, {}, {}}},
      {"a whole system",
       System{"macos", "14.5", Theme::dark, "en_GB"},
       {10, 10, 1440, 900},
       Environment{Os{"macos", "14.5"}, window, Theme::dark, "en-GB"}},
      {"sizes round halves away from zero",
       std::nullopt,
       {0, 0, 1439.5, 900.49},
       Environment{{}, window, {}, {}}},
      {"0.4 wide: no window", std::nullopt, {0, 0, 0.4, 900}, std::nullopt},
      {"20001 high: no window", std::nullopt, {0, 0, 1440, 20001}, std::nullopt},
      {"20000 high still fits", std::nullopt, {0, 0, 1, 20000}, Environment{{}, Size{1, 20000}, {}, {}}},
      {"NaN: no window", std::nullopt, {0, 0, nan, 900}, std::nullopt},
      {"infinite: no window", std::nullopt, {0, 0, 1440, inf}, std::nullopt},
      {"negative: no window", std::nullopt, {0, 0, -1440, 900}, std::nullopt},
      {"plan9 drops os, keeps theme and language",
       System{"plan9", "4", Theme::light, "de"},
       {0, 0, 0, 0},
       Environment{{}, {}, Theme::light, "de"}},
      {"a version of 41 characters is dropped",
       System{"macos", std::string(41, '1'), {}, {}},
       {0, 0, 0, 0},
       Environment{Os{"macos", {}}, {}, {}, {}}},
      {"a version of 40 is kept as stored",
       System{"macos", " " + std::string(39, '1'), {}, {}},
       {0, 0, 0, 0},
       Environment{Os{"macos", " " + std::string(39, '1')}, {}, {}, {}}},
      {"a blank version is dropped",
       System{"macos", " \t", {}, {}},
       {0, 0, 0, 0},
       Environment{Os{"macos", {}}, {}, {}, {}}},
      {"a language that is no tag is dropped",
       System{"linux", {}, {}, "english"},
       {0, 0, 0, 0},
       Environment{Os{"linux", {}}, {}, {}, {}}},
      {"nothing at all", System{"plan9", {}, {}, "bogus"}, {0, 0, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(of(c.system, c.area), c.expected) << c.meaning;
}

TEST(EnvironmentOf, WritesOnlyPresentMembers) {
  EXPECT_EQ(json::write(json::to_value(Environment{{}, Size{1440u, 900u}, {}, {}})).value(),
            R"({"window":{"height":900,"width":1440}})");
  EXPECT_EQ(json::write(json::to_value(Environment{Os{"macos", {}}, {}, Theme::dark, "de"})).value(),
            R"({"language":"de","os":{"name":"macos"},"theme":"dark"})");
}

}  // namespace
}  // namespace recorder_core::upload::environment
