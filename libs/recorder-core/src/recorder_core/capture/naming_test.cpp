#include "recorder_core/capture/naming.hpp"

#include <gtest/gtest.h>

namespace recorder_core::capture::naming {
namespace {

constexpr std::int32_t kApp = 42;
constexpr std::uint32_t kWindow = 7;

ocr::Line line(std::string text, double x, double y, double w, double h) {
  return {.text = std::move(text), .bounds = {x, y, w, h}, .tile = {0, 0, 1280, 800}};
}

windows::Listed window(std::uint32_t number, std::int32_t pid, frame::DisplayBounds b, std::int64_t layer = 0) {
  return {.number = number, .pid = pid, .layer = layer, .bounds = b};
}

// One window of the pressed app filling the picture; the lines as given, in points (scale 1).
Seen seen_of(std::vector<ocr::Line> lines, secure::Fields walk = {.complete = true}) {
  redact::Text text{.lines = std::move(lines),
                    .shown = {window(kWindow, kApp, {0, 0, 800, 600})},
                    .shown_around = {window(kWindow, kApp, {0, 0, 800, 600})},
                    .regular = [](std::int32_t) { return false; },
                    .bounds = {0, 0, 800, 600}};
  return Seen::of(std::move(text), walk, {});
}

Around boxed(double x, double y, Rect element) { return {Around::Boxed{kApp, x, y, element}}; }
Around point(double x, double y) { return {Around::Point{kApp, x, y}}; }

element::Found control(std::string role, std::optional<Rect> bounds, bool boxed = false,
                       std::optional<std::string> subrole = std::nullopt, bool secure = false) {
  element::Found f;
  f.info.role = std::move(role);
  f.info.bounds = bounds;
  f.info.secure = secure;
  f.subrole = std::move(subrole);
  f.boxed = boxed;
  return f;
}

TEST(Press, ClassifiesTheControl) {
  const Rect r{10, 10, 100, 20};
  struct Case {
    std::optional<element::Found> control;
    Around want;
    const char* meaning;
  };
  const std::vector<Case> cases{
      {std::nullopt, point(5, 6), "nothing read: the point"},
      {control("AXGroup", r), point(5, 6), "a container: the point"},
      {control("AXButton", r, true), boxed(5, 6, r), "a boxed control: its box"},
      {control("AXButton", r, false), {Around::Nothing{}}, "a control that is not boxed"},
      {control("AXButton", std::nullopt, true), {Around::Nothing{}}, "a boxed control without bounds"},
      {control("AXTextField", r), {Around::Field{kApp, r}}, "a text field"},
      {control("AXComboBox", r), {Around::Field{kApp, r}}, "a combo box"},
      {control("AXTextArea", r), {Around::Nothing{}}, "a text area is never named"},
      {control("AXTextField", std::nullopt), {Around::Nothing{}}, "a field without bounds"},
      {control("AXGroup", r, false, "AXSecureTextField"), {Around::Field{kApp, r}}, "a secure subrole"},
      {control("AXCheckBox", r, true, std::nullopt, true), {Around::Nothing{}}, "another secure control"},
  };
  for (const auto& c : cases) EXPECT_EQ(Around::press(kApp, c.control, 5, 6), c.want) << c.meaning;
}

TEST(Label, PressedBoxNamesItselfWithOnePointOfSlack) {
  const auto seen = seen_of({line("Compose", 100, 100, 60, 20)});
  const Rect button{95, 95, 70, 30};
  EXPECT_EQ(label(seen, boxed(120, 110, button)), "Compose");
  EXPECT_EQ(seen.at_press(161, 110), (std::vector<std::size_t>{0}));  // 1 point right of the box
  EXPECT_TRUE(seen.at_press(161.5, 110).empty());
  EXPECT_TRUE(seen.at_press(130, 98.5).empty());
  EXPECT_EQ(seen.at_press(130, 99), (std::vector<std::size_t>{0}));
}

TEST(Label, NearestBoxBesideAnIcon) {
  // An icon at x 100..120 with its caption just right of it, inside the control's box.
  const auto seen = seen_of({line("Far away", 300, 100, 50, 10), line("Print", 125, 100, 30, 10),
                             line("Print", 124, 101, 31, 10)});
  const Rect control{98, 96, 60, 18};
  EXPECT_EQ(label(seen, boxed(110, 105, control)), "Print");
  // Without the control's box the caption is still the nearest under the point's row.
  EXPECT_EQ(label(seen, point(110, 105)), "Print");
  EXPECT_EQ(label(seen, point(110, 140)), std::nullopt);  // no box on the point's row
}

TEST(Label, FieldTakesTheCloserLabelAndLeftOnATie) {
  const Rect field{200, 200, 150, 20};
  secure::Fields walk{.fields = {field}, .complete = true};
  struct Case {
    double left_gap, above_gap;
    const char* want;
  };
  for (const Case c : {Case{20, 10, "Above"}, Case{10, 10, "Left"}, Case{5, 10, "Left"}}) {
    const auto seen = seen_of({line("Above", 210, 200 - c.above_gap - 10, 40, 10),
                               line("Left", 200 - c.left_gap - 40, 205, 40, 10)},
                              walk);
    EXPECT_EQ(label(seen, {Around::Field{kApp, field}}), c.want) << c.left_gap << " / " << c.above_gap;
  }
}

TEST(Label, FieldNeedsACompleteWalkThatFoundIt) {
  const Rect field{200, 200, 150, 20};
  const std::vector<ocr::Line> lines{line("Name:", 150, 205, 40, 10)};
  const Around around{Around::Field{kApp, field}};
  EXPECT_EQ(label(seen_of(lines, {.fields = {field}, .complete = true}), around), "Name");
  EXPECT_EQ(label(seen_of(lines, {.fields = {{200.5, 199.2, 150.3, 20.5}}, .complete = true}), around), "Name");
  EXPECT_EQ(label(seen_of(lines, {.fields = {field}, .complete = false}), around), std::nullopt);
  EXPECT_EQ(label(seen_of(lines, {.complete = true}), around), std::nullopt);
  EXPECT_EQ(label(seen_of(lines, {.fields = {{200, 230, 150, 20}}, .complete = true}), around), std::nullopt);
}

TEST(Take, RefusesWhatThePictureHidesAndWhatIsNoName) {
  const Rect box{100, 100, 60, 20};
  struct Case {
    std::string text;
    std::function<void(Seen&)> change;
    std::optional<std::string> want;
    const char* meaning;
  };
  const std::vector<Case> cases{
      {"Compose", {}, "Compose", "a plain word"},
      {"Country *", {}, "Country", "a trailing asterisk goes"},
      {"Name :", {}, "Name", "a trailing colon goes"},
      {"  Two   words ", {}, "Two words", "white space collapsed"},
      {"one two three four five six seven", {}, std::nullopt, "seven words"},
      {std::string(61, 'a'), {}, std::nullopt, "61 characters"},
      {std::string(60, 'a'), {}, std::string(60, 'a'), "60 characters"},
      {"12:45", {}, std::nullopt, "a value"},
      {"*** 42", {}, std::nullopt, "no letter"},
      {"mail jo@example.com", {}, std::nullopt, "blurred information"},
      {"Compose", [](Seen& s) { s.text.lines[0].alternatives = {{"jo@example.com", {}}}; }, std::nullopt,
       "blurred information in an alternative"},
      {"Compose", [](Seen& s) { s.marks = {{150, 110, 30, 30}}; }, std::nullopt, "under a mark"},
      {"Compose", [](Seen& s) { s.marks = {{159.5, 100, 30, 30}}; }, "Compose", "touching a mark by half a point"},
      {"Compose", [](Seen& s) { s.passwords = {{90, 90, 20, 20}}; }, std::nullopt, "over a password field"},
      {"Compose", [](Seen& s) { s.inputs = {{120, 115, 10, 10}}; }, std::nullopt, "over an input"},
      {"Compose", [](Seen& s) { s.text.lines[0].text = "Com\npose"; }, std::nullopt, "a line feed"},
      {"Compose", [](Seen& s) { s.text.shown_around.insert(s.text.shown_around.begin(), window(9, 5, {50, 90, 400, 300})); },
       std::nullopt, "in the front window's title band"},
      {"Compose",
       [](Seen& s) {
         s.text.shown_around = {window(9, 5, {0, 0, 800, 115}), window(kWindow, kApp, {0, 95, 800, 500})};
       },
       "Compose", "a back window's band covered by a front window at the normal level"},
      {"Compose",
       [](Seen& s) {
         s.text.shown_around = {window(9, 5, {0, 0, 800, 115}, 3), window(kWindow, kApp, {0, 95, 800, 500})};
       },
       std::nullopt, "a back window's band under a floating window"},
      {"Compose", [](Seen& s) { s.text.shown.insert(s.text.shown.begin(), window(9, kApp, {120, 100, 300, 300})); },
       std::nullopt, "its centre in another window of the app"},
      {"Compose", [](Seen& s) { s.text.shown.clear(); }, std::nullopt, "no window listed"},
  };
  for (const auto& c : cases) {
    auto seen = seen_of({line(c.text, box.x, box.y, box.width, box.height)});
    seen.text.shown_around.front().bounds = {0, 60, 800, 540};  // its title band clear of the line
    if (c.change) c.change(seen);
    const std::size_t only = 0;
    EXPECT_EQ(seen.take({&only, 1}, std::nullopt, kWindow, kApp), c.want) << c.meaning;
  }
}

TEST(Take, LimitAndWidestTwin) {
  // The same caption read in two overlapping tiles: the wider copy gives the text.
  auto seen = seen_of({line("Expor", 100, 100, 50, 20), line("Export", 100, 101, 60, 20)});
  const std::vector<std::size_t> both{0, 1};
  EXPECT_EQ(twins(seen.boxes(), 0), both);
  EXPECT_EQ(seen.at_press(120, 110), both);
  EXPECT_EQ(seen.take(both, std::nullopt, kWindow, kApp), "Export");
  EXPECT_EQ(seen.take(both, Rect{95, 95, 70, 30}, kWindow, kApp), "Export");
  EXPECT_EQ(seen.take(both, Rect{100, 100, 50, 20}, kWindow, kApp), std::nullopt);  // 10 points past its limit
  EXPECT_EQ(seen.take(both, std::nullopt, kWindow + 1, kApp), std::nullopt);       // not the pressed window
}

TEST(Take, TwinsNeedHalfTheSmallerHeight) {
  const std::vector<Rect> boxes{{0, 0, 50, 20}, {40, 10, 50, 20}, {40, 11, 50, 20}, {50, 0, 50, 20}};
  EXPECT_EQ(twins(boxes, 0), (std::vector<std::size_t>{0, 1}));
}

TEST(Label, WindowTestAtTheAnchor) {
  auto seen = seen_of({line("Compose", 100, 100, 60, 20)});
  seen.text.shown.insert(seen.text.shown.begin(), window(9, 5, {0, 0, 50, 50}));
  EXPECT_EQ(label(seen, boxed(120, 110, {95, 95, 70, 30})), "Compose");
  seen.text.regular = [](std::int32_t pid) { return pid == 5; };
  seen.text.shown.front().bounds = {0, 0, 400, 400};  // a regular app's window in front
  EXPECT_EQ(label(seen, boxed(120, 110, {95, 95, 70, 30})), std::nullopt);
  // Without a known app the window in front is the pressed one, and the text lies in it.
  EXPECT_EQ(label(seen, {Around::Point{std::nullopt, 120, 110}}), "Compose");
}

TEST(Label, PixelsBecomePointsThroughOriginAndScale) {
  auto seen = seen_of({line("Compose", 200, 200, 120, 40)});
  seen.text.bounds = {-400, 10, 800, 600};
  seen.text.scale = 2;
  seen.text.shown = {window(kWindow, kApp, {-400, 0, 800, 600})};
  EXPECT_EQ(seen.boxes(), (std::vector<Rect>{{-300, 110, 60, 20}}));
  EXPECT_EQ(label(seen, point(-280, 120)), "Compose");
  seen.text.scale = std::numeric_limits<double>::quiet_NaN();  // taken as 1
  EXPECT_EQ(seen.boxes(), (std::vector<Rect>{{-200, 210, 120, 40}}));
}

TEST(Alphabet, HomoglyphsFollowTheirWord) {
  struct Case {
    std::string text;
    Letters window;
    std::string want;
    const char* meaning;
  };
  const std::vector<Case> cases{
      {"S\u0430ve", {}, "Save", "a Cyrillic a among Latin letters"},
      {"\u0414\u043Em", {}, "\u0414\u043E\u0442", "a Latin m among Cyrillic letters"},
      {"\u0441\u0430\u0440 Close", {}, "cap Close", "a word of look-alikes only follows the text"},
      {"\u0441\u0430\u0440 \u0414\u0430", {}, "\u0441\u0430\u0440 \u0414\u0430", "...Cyrillic when the text is"},
      {"\u0441\u0430\u0440", {3, 1}, "cap", "a tie goes to the window's letters"},
      {"\u0441\u0430\u0440", {1, 3}, "\u0441\u0430\u0440", "...Cyrillic there"},
      {"\u0441\u0430\u0440", {2, 2}, "cap", "...and Latin on a tie"},
      {"Gr\u00FC\u00DF \u0416ab", {}, "Gr\u00FC\u00DF \u0416ab", "a word of both alphabets stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(in_one_alphabet(c.text, [&] { return c.window; }), c.want) << c.meaning;
  EXPECT_EQ(letters_alone("Gr\u00FC\u00DF \u0416\u0430b1"), (Letters{5, 1}));
}

TEST(Label, TakeWritesLookAlikesInTheWordsAlphabet) {
  const auto seen = seen_of({line("S\u0430v\u0435 \u0430s", 100, 100, 60, 20)});
  EXPECT_EQ(label(seen, point(120, 110)), "Save as");
}

TEST(Renamed, OnlyAStepThatNamesNothingTakesAName) {
  const auto seen = seen_of({line("Compose", 100, 100, 60, 20)});
  title::Wording unnamed{.names_nothing = true};
  auto named = renamed(unnamed, seen, point(120, 110));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->named_text, "Compose");
  EXPECT_EQ(renamed(title::Wording{}, seen, point(120, 110)), std::nullopt);
  EXPECT_EQ(renamed(*named, seen, point(120, 110)), std::nullopt);
  EXPECT_EQ(renamed(unnamed, std::nullopt, point(120, 110)), std::nullopt);
  EXPECT_EQ(renamed(unnamed, seen, {Around::Nothing{}}), std::nullopt);
  EXPECT_EQ(renamed(unnamed, seen, point(400, 400)), std::nullopt);
}

}  // namespace
}  // namespace recorder_core::capture::naming
