#include "recorder_core/capture/title.hpp"

#include <gtest/gtest.h>

namespace recorder_core::capture::title {
namespace {

TEST(WordingJson, FourKeysFlatIntoTheStep) {
  struct Case {
    const char* why;
    Wording words;
    std::string want;
  };
  Wording full;
  full.action = Action::type;
  full.title = "Type into the Name field";
  full.detail = "before the outcome";
  full.description = "Your name.";
  full.app = StepApp{"Notes", "com.example.notes", "4.2"};
  full.opened = outcome::Outcome::dialog;
  Wording key;
  key.action = Action::key;
  key.title = "Press ⇧⌘S";
  const std::vector<Case> cases = {
      {"only the title, the app's name and the description are written", full,
       R"({"index":0,"action":"type","title":"Type into the Name field","description":"Your name.","app":"Notes"})"},
      {"no description and no app are null", key,
       R"({"index":0,"action":"key","title":"Press ⇧⌘S","description":null,"app":null})"},
  };
  for (const auto& c : cases) {
    base::json::Ordered step = base::json::Ordered::object();
    step["index"] = 0u;
    write_flat(c.words, step);
    EXPECT_EQ(base::json::write(step).value(), c.want) << c.why;
  }
}

}  // namespace
}  // namespace recorder_core::capture::title
