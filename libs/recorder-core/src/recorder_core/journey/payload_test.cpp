#include "recorder_core/journey/payload.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"

namespace recorder_core::journey::payload {
namespace {

using json = base::json::Value;
using capture::step_check::Identifier;
using capture::step_check::Label;

const std::string kId = "0123456789abcdef0123456789abcdef";

json click_step(std::string id = "1") {
  return json{{"id", id}, {"title", "Click Save"}, {"action", "click"}, {"app", {{"key", "com.example.App"}, {"name", "Example"}}}};
}

std::string body_of(json steps, std::string guide_id = kId, json title = "Onboarding") {
  return json{{"data", {{"guideId", guide_id}, {"title", title}, {"steps", std::move(steps)}}}}.dump();
}

// "data:image/png;base64," and so on, over the bytes in padded base64.
std::string url_of(std::string_view prefix, std::string_view bytes) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out(prefix);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\0", 12);
const std::string kGif = "GIF89a\x01\x00\x01\x00";

TEST(RunPayload, ReadsABodyOrSaysWhyNot) {
  struct Case {
    std::string what;
    std::string body;
    std::optional<Problem> problem;  // none: read
  };
  json told_key{{"id", "2"}, {"title", "Press ⌘S"}, {"action", "key"}};
  json told_any = json{{"id", "3"}, {"title", "Look"}, {"action", "wave"}, {"told", true}};
  json told_string = json{{"id", "3"}, {"title", "Look"}, {"action", "wave"}, {"told", "true"}};
  json click_no_app{{"id", "2"}, {"title", "Click"}, {"action", "click"}};
  json type_no_app{{"id", "2"}, {"title", "Type"}, {"action", "type"}};
  json told_no_action{{"id", "2"}, {"title", "Look"}, {"told", true}};
  json blank_title = click_step();
  blank_title["title"] = " \t";
  json app_without_name = click_step();
  app_without_name["app"].erase("name");
  json told_app_without_name = told_key;
  told_app_without_name["app"] = {{"key", "com.example.App"}};
  const std::vector<Case> cases = {
      {"a click step", body_of({click_step()}), std::nullopt},
      {"a guide id with spaces around it", body_of({click_step()}, "  " + kId + "\n"), std::nullopt},
      {"a guide id in other case", body_of({click_step()}, "0123456789ABCDEF0123456789abcdef"), Problem::unreadable},
      {"another guide id", body_of({click_step()}, "f123456789abcdef0123456789abcdef"), Problem::unreadable},
      {"a blank guide title", body_of({click_step()}, kId, " "), Problem::unreadable},
      {"a title that is no string", body_of({click_step()}, kId, 3), Problem::unreadable},
      {"a key step without app", body_of({told_key}), std::nullopt},
      {"a key step whose app lacks a name", body_of({told_app_without_name}), std::nullopt},
      {"a click step without app", body_of({click_no_app}), Problem::unreadable},
      {"a type step without app", body_of({type_no_app}), Problem::unreadable},
      {"a click step whose app lacks a name", body_of({app_without_name}), Problem::unreadable},
      {"told with any action", body_of({told_any}), std::nullopt},
      {"told given as a string", body_of({told_string}), Problem::unreadable},
      {"told without action", body_of({told_no_action}), Problem::unreadable},
      {"a step title that trims to nothing", body_of({blank_title}), Problem::unreadable},
      {"empty steps", body_of(json::array()), Problem::notRunnable},
      {"steps that are no array", body_of(json::object()), Problem::unreadable},
      {"no data", R"({"guideId":"x"})", Problem::unreadable},
      {"not JSON", "{", Problem::unreadable},
      {"a repeated key", R"({"data":{"guideId":")" + kId + R"(","title":"a","title":"b","steps":[]}})",
       Problem::unreadable},
  };
  for (const Case& c : cases) {
    auto read = read_body(c.body, kId);
    if (c.problem) {
      ASSERT_FALSE(read) << c.what;
      EXPECT_EQ(read.error(), *c.problem) << c.what;
    } else {
      ASSERT_TRUE(read) << c.what << ": " << code(read.error());
      EXPECT_EQ((*read)->id, kId) << c.what;
      EXPECT_EQ((*read)->title, "Onboarding") << c.what;
    }
  }
}

TEST(RunPayload, ReadsEachStepKeyAsItsRulesSay) {
  json step = click_step("7");
  step["description"] = "  Saves it. ";
  step["targetRole"] = "AXButton";
  step["targetIdentifier"] = " save ";
  step["targetLabel"] = "  Save  NOW ";
  step["surface"] = "dialog";
  step["outcome"] = "window";
  step["targetState"] = "on";
  step["screenshotUrl"] = " step-000007.webp ";
  step["context"] = {{"section", " General "}, {"siblings", {"", 3, "a ", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}, {"near", " "}};
  step["targetSize"] = {{"width", 12}, {"height", 3.5}};
  step["targetRect"] = {{"x", 1}, {"y", -2}, {"width", 30.5}, {"height", 4}};
  step["clickX"] = 10u;
  step["clickY"] = 20.25;
  auto read = read_body(body_of({step}), kId);
  ASSERT_TRUE(read);
  const Step& s = (*read)->steps.at(0);
  EXPECT_EQ(s.kind, StepKind::click);
  EXPECT_EQ(s.app_key, "com.example.App");
  EXPECT_EQ(s.app_name, "Example");
  EXPECT_EQ(s.id, "7");
  EXPECT_EQ(s.description, "Saves it.");
  EXPECT_EQ(s.by, By(Identifier{"AXButton", "save"}));
  EXPECT_EQ(s.by_label, By(Label{"AXButton", "save now"}));
  EXPECT_EQ(s.typing_role, std::nullopt);
  EXPECT_EQ(s.surface, Surface::dialog);
  EXPECT_EQ(s.outcome, capture::outcome::Outcome::window);
  EXPECT_EQ(s.target_state, TargetState::on);
  EXPECT_EQ(s.screenshot, "step-000007.webp");
  EXPECT_EQ(s.context.section, "General");
  EXPECT_EQ(s.context.siblings, (std::vector<std::string>{"a ", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(s.context.near, std::nullopt);
  EXPECT_EQ(s.target_size, (Size{12, 3.5}));
  EXPECT_EQ(s.target_rect, (capture::element::Rect{1, -2, 30.5, 4}));
  EXPECT_EQ(s.click, (Point{10, 20.25}));
  EXPECT_EQ(s.wanted, std::nullopt);
}

TEST(RunPayload, DropsOnlyTheItemThatDoesNotRead) {
  struct Case {
    std::string what;
    json extra;
    std::function<bool(const Step&)> holds;
  };
  const std::vector<Case> cases = {
      {"a zero width", {{"targetSize", {{"width", 0}, {"height", 3}}}}, [](const Step& s) { return !s.target_size; }},
      {"a rect without y", {{"targetRect", {{"x", 1}, {"width", 2}, {"height", 3}}}},
       [](const Step& s) { return !s.target_rect; }},
      {"a click without y", {{"clickX", 3}}, [](const Step& s) { return !s.click; }},
      {"an unknown surface", {{"surface", "sheet"}}, [](const Step& s) { return !s.surface; }},
      {"an unknown outcome", {{"outcome", "popover"}}, [](const Step& s) { return !s.outcome; }},
      {"an unreadable repair", {{"repair", {{"role", "AXButton"}}}}, [](const Step& s) { return !s.repair; }},
      {"a text field role alone", {{"targetRole", "AXTextField"}},
       [](const Step& s) { return !s.by && s.typing_role == "AXTextField"; }},
      {"a button role alone", {{"targetRole", "AXButton"}}, [](const Step& s) { return !s.by && !s.typing_role; }},
      {"a text field role after a space", {{"targetRole", " AXTextField"}},
       [](const Step& s) { return !s.by && !s.typing_role; }},
      {"a label with a text field role", {{"targetRole", "AXTextField"}, {"targetLabel", "Name"}},
       [](const Step& s) { return s.by == By(Label{"AXTextField", "name"}) && !s.typing_role && !s.by_label; }},
      {"an identifier without role", {{"targetIdentifier", "x"}, {"targetLabel", "Name"}},
       [](const Step& s) { return s.by == By(Label{std::nullopt, "name"}); }},
  };
  for (const Case& c : cases) {
    json step = click_step();
    for (const auto& [key, value] : c.extra.items()) step[key] = value;
    auto read = read_body(body_of({step}), kId);
    ASSERT_TRUE(read) << c.what;
    EXPECT_TRUE(c.holds((*read)->steps.at(0))) << c.what;
  }
}

TEST(RunPayload, KeepsOnlyIconsThatArePictures) {
  struct Case {
    std::string what;
    std::string url;
    std::optional<std::string_view> type;  // none: no icon
  };
  const std::string prefix = "data:image/png;base64,";
  // 22 prefix characters and four per three bytes: 23,998 and 24,002 characters.
  const std::string within = url_of(prefix, kPng + std::string(17982 - kPng.size(), '\0'));
  const std::string over = url_of(prefix, kPng + std::string(17985 - kPng.size(), '\0'));
  const std::vector<Case> cases = {
      {"a PNG", url_of(prefix, kPng), "image/png"},
      {"a GIF behind a PNG prefix", url_of(prefix, kGif), "image/gif"},
      {"a WebP prefix over PNG bytes", url_of("data:image/webp;base64,", kPng), "image/png"},
      {"a GIF prefix", url_of("data:image/gif;base64,", kGif), std::nullopt},
      {"bytes that are no picture", url_of(prefix, "hello"), std::nullopt},
      {"padding that is not canonical", prefix + "iVBORw0KGgoAAAAAAAB=", std::nullopt},
      {"23,998 bytes", within, "image/png"},
      {"24,002 bytes", over, std::nullopt},
  };
  for (const Case& c : cases) {
    json step = click_step();
    step["app"]["icon"] = c.url;
    auto read = read_body(body_of({step}), kId);
    ASSERT_TRUE(read) << c.what;
    const auto& icon = (*read)->steps.at(0).icon;
    EXPECT_EQ(icon ? std::optional(icon->media_type) : std::nullopt, c.type) << c.what;
  }
}

TEST(RunPayload, SharesAnAppsIconWithItsOtherSteps) {
  json first = click_step("1");
  first["app"]["icon"] = url_of("data:image/png;base64,", kPng);
  json second = click_step("2");
  json other = click_step("3");
  other["app"] = {{"key", "org.other.App"}, {"name", "Other"}};
  json later = click_step("4");
  auto read = read_body(body_of({first, second, other, later}), kId);
  ASSERT_TRUE(read);
  const auto& steps = (*read)->steps;
  ASSERT_TRUE(steps[0].icon);
  EXPECT_EQ(steps[0].icon->bytes, kPng);
  EXPECT_EQ(steps[1].icon.get(), steps[0].icon.get());
  EXPECT_EQ(steps[3].icon.get(), steps[0].icon.get());
  EXPECT_EQ(steps[2].icon, nullptr);
}

TEST(RunPayload, ReadsARepairsFirstFourRevealClicks) {
  json reveal = json::array();
  for (int i = 1; i <= 6; ++i)
    reveal.push_back({{"role", "AXMenuItem"}, {"name", " Item " + std::to_string(i) + " "}, {"opens", "menu"}});
  reveal.insert(reveal.begin() + 1, json{{"role", "AXGroup"}});  // names nothing: skipped
  json step = click_step();
  step["repair"] = {{"role", "AXButton"},
                    {"identifier", "save"},
                    {"name", "Save"},
                    {"size", {{"width", 40}, {"height", 20}}},
                    {"context", {{"near", "Total"}}},
                    {"reveal", reveal}};
  auto read = read_body(body_of({step}), kId);
  ASSERT_TRUE(read);
  const auto& repair = (*read)->steps.at(0).repair;
  ASSERT_TRUE(repair);
  EXPECT_EQ(repair->by, By(Identifier{"AXButton", "save"}));
  EXPECT_EQ(repair->by_label, By(Label{"AXButton", "save"}));
  EXPECT_EQ(repair->size, (Size{40, 20}));
  EXPECT_EQ(repair->context.near, "Total");
  ASSERT_EQ(repair->reveal.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(repair->reveal[i].name, "Item " + std::to_string(i + 1));
    EXPECT_EQ(repair->reveal[i].by, By(Label{"AXMenuItem", "item " + std::to_string(i + 1)}));
  }
}

ElementInfo element(std::string role, std::optional<std::string> name, bool secure = false) {
  ElementInfo e;
  e.role = std::move(role);
  e.name = std::move(name);
  e.secure = secure;
  return e;
}

TEST(RunPayload, AFixKeepsTheLastFourClicksAndNoSecureField) {
  ElementInfo control = element(" AXButton ", " Save ");
  control.identifier = "save-button";
  control.bounds = capture::element::Rect{1, 2, 40, 20};
  control.context.siblings = {"Cancel"};
  std::vector<std::pair<ElementInfo, std::string>> path;
  for (int i = 1; i <= 6; ++i) path.emplace_back(element("AXMenuItem", "Item " + std::to_string(i)), i == 6 ? "sheet" : "menu");
  path.insert(path.begin() + 5, {element("AXSecureTextField", "Password", true), "menu"});
  auto fix = fix_of(control, path);
  ASSERT_TRUE(fix);
  const json expected_reveal = json::array({
      {{"role", "AXMenuItem"}, {"name", "Item 3"}, {"opens", "menu"}},
      {{"role", "AXMenuItem"}, {"name", "Item 4"}, {"opens", "menu"}},
      {{"role", "AXMenuItem"}, {"name", "Item 5"}, {"opens", "menu"}},
      {{"role", "AXMenuItem"}, {"name", "Item 6"}},
  });
  EXPECT_EQ(*fix, (json{{"role", "AXButton"},
                        {"name", "Save"},
                        {"identifier", "save-button"},
                        {"context", {{"siblings", {"Cancel"}}}},
                        {"size", {{"width", 40.0}, {"height", 20.0}}},
                        {"reveal", expected_reveal}}));

  EXPECT_EQ(fix_of(element("AXSecureTextField", "Password", true), {}), std::nullopt) << "a secure field";
  EXPECT_EQ(fix_of(element(" ", "Save"), {}), std::nullopt) << "no role";
  EXPECT_EQ(fix_of(element("AXButton", " "), {}), std::nullopt) << "nothing to name it by";
  EXPECT_EQ(fix_of(element("AXButton", "Save"), {}), (json{{"role", "AXButton"}, {"name", "Save"}}))
      << "no path, no reveal";

  // What a fix writes reads back as its repair.
  json step = click_step();
  step["repair"] = *fix;
  auto read = read_body(body_of({step}), kId);
  ASSERT_TRUE(read);
  ASSERT_TRUE((*read)->steps[0].repair);
  EXPECT_EQ((*read)->steps[0].repair->reveal.size(), 4u);
}

TEST(RunPayload, TellsPicturesByTheirFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string_view> type;
  };
  const std::vector<Case> cases = {
      {kPng.substr(0, 8), "image/png"},
      {kPng.substr(0, 7), std::nullopt},
      {"\xff\xd8\xff", "image/jpeg"},
      {"RIFF\x01\x02\x03\x04WEBPV", "image/webp"},
      {"RIFF\x01\x02\x03\x04WEBP", std::nullopt},
      {"GIF8", "image/gif"},
      {"GIF", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_type(c.bytes), c.type) << c.bytes;
}

TEST(RunPayload, TheContractReadsAndItsFaultsAreNamed) {
  EXPECT_EQ(REVEAL_CONTRACT->max_steps, 4u);
  EXPECT_EQ(REVEAL_CONTRACT->opens, (std::vector<std::string>{"menu", "popup", "tab", "disclosure", "dialog", "window"}));
  EXPECT_EQ(contract_fault("{"), "the contract of a fix's clicks on the way reads");
  EXPECT_EQ(contract_fault(R"({"maxSteps":-1,"opens":[]})"), "the contract says how many clicks a fix keeps");
  EXPECT_EQ(contract_fault(R"({"maxSteps":4.0,"opens":[]})"), "the contract says how many clicks a fix keeps");
  EXPECT_EQ(contract_fault(R"({"maxSteps":4,"opens":{}})"), "the contract lists what a click opens");
}

}  // namespace
}  // namespace recorder_core::journey::payload
