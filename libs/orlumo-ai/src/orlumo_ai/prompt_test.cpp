#include "orlumo_ai/prompt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlumo_ai::prompt {
namespace {

TEST(Prompt, Fills) {
  struct Case {
    const char* meaning;
    std::string text;
    std::vector<Value> values;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"an unknown name stays", "a{unknown}b", {{"x", "1"}}, "a{unknown}b"},
      {"empty braces stay", "a{}b", {{"", "1"}}, "a{}b"},
      {"a space after the brace", "a{ x}b", {{"x", "1"}}, "a{ x}b"},
      {"unclosed at the end", "{x", {{"x", "1"}}, "{x"},
      {"a non-ASCII letter ends a name", "{t\u00EFtle}", {{"t", "1"}, {"t\u00EFtle", "2"}}, "{t\u00EFtle}"},
      {"only x given", "{x}{y}", {{"x", "1"}}, "1{y}"},
      {"a value is never scanned",
       "## Step {number}: {title} [{stepType}]\n{description}",
       {{"number", "1"}, {"title", "Type {description}"}, {"stepType", "STANDARD"}, {"description", "D"}},
       "## Step 1: Type {description} [STANDARD]\nD"},
      {"the first pair of a name wins", "{a}", {{"a", "1"}, {"a", "2"}}, "1"},
      {"a brace inside a name is looked at again", "{a{b}", {{"b", "2"}}, "{a2"},
      {"names hold digits and underscores", "{a_1}", {{"a_1", "ok"}}, "ok"},
      {"context line with the guide kind",
       "Guide type: {guideKind}",
       {{"guideKind", "SLIDESHOW"}},
       "Guide type: SLIDESHOW"},
      {"a line without names", "# Screen recording", {{"guideKind", "SLIDESHOW"}}, "# Screen recording"},
      {"the empty line", "", {{"guideKind", "SLIDESHOW"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.text, c.values), c.out) << c.meaning;
}

}  // namespace
}  // namespace orlumo_ai::prompt
