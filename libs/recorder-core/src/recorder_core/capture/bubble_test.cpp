#include "recorder_core/capture/bubble.hpp"

#include <gtest/gtest.h>

#include "base/unicode.hpp"

namespace recorder_core::capture::bubble {
namespace {

using unblurred::Unblurred;

// Marks every text that holds an "@" as one e-mail hit; nothing else.
class AtSigns final : public unblurred::Detector {
 public:
  pii::Finding<std::vector<pii::Found>> find(std::string_view text) const override {
    const auto at = text.find('@');
    if (at == std::string_view::npos) return std::vector<pii::Found>{};
    return std::vector<pii::Found>{{{0, text.size()}, pii::FoundKind::Email}};
  }
  pii::Finding<std::vector<pii::Found>> tried(std::string_view text) const override { return find(text); }
};

class Withholding final : public unblurred::Detector {
 public:
  pii::Finding<std::vector<pii::Found>> find(std::string_view) const override {
    return std::unexpected(pii::Withheld::search_limit);
  }
  pii::Finding<std::vector<pii::Found>> tried(std::string_view text) const override { return find(text); }
};

const AtSigns AT;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Paragraph, CollapsesWhiteSpace) {
  const auto p = Richtext::paragraph("  Open\n the  menu ");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (Richtext{Richtext::Kind::paragraph, {Richtext::text_node("Open the menu")}, {}, {}}));
  EXPECT_FALSE(Richtext::paragraph(""));
  EXPECT_FALSE(Richtext::paragraph(" \u00A0\t\n"));
}

TEST(Richtext, ValueHasSortedKeysAndNoNull) {
  auto p = Richtext::paragraph("Save often");
  ASSERT_TRUE(p);
  const Richtext doc = Richtext::doc({*p, Richtext::infobox_group({Richtext::infobox(
                                              InfoboxAttrs::warning(), {*Richtext::paragraph("Careful")})})});
  const auto text = base::json::write(value_of(doc));
  ASSERT_TRUE(text);
  EXPECT_EQ(
      *text,
      R"({"content":[{"content":[{"text":"Save often","type":"text"}],"type":"paragraph"},)"
      R"({"content":[{"attrs":{"icon":"⚠️","variant":"warning"},"content":[{"content":)"
      R"([{"text":"Careful","type":"text"}],"type":"paragraph"}],"type":"infobox"}],"type":"infoboxGroup"}],)"
      R"("type":"doc"})");
  EXPECT_EQ(text->find("null"), std::string::npos);
  EXPECT_EQ(base::json::write(value_of(Richtext::infobox(InfoboxAttrs::tip(), {}))).value(),
            R"({"attrs":{"icon":"💡","variant":"tip"},"content":[],"type":"infobox"})")
      << "an infobox always has attrs and content";
}

TEST(DescribedTo, DashesBecomeCommas) {
  struct Case {
    const char* text;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"Open the menu \u2014 then choose Save", "Open the menu, then choose Save"},
      {"Done! \u2014 next", "Done! next"},
      {"\u2014 Start", "Start"},
      {"a\u2014b", "a, b"},
      {"a\u2015b", "a, b"},
      {"a -- b", "a, b"},
      {"a \u2013 b", "a, b"},
      {"a --- b", "a --- b"},
      {"a\u2013b", "a\u2013b"},
      {"a \u2014 \u2014 -- b", "a, b"},
      {"a \u2014", "a"},
      {"Wait\u2026 \u2014 go", "Wait\u2026 go"},
      {"  Open\tthe\n menu ", "Open the menu"},
  };
  for (const auto& c : cases) EXPECT_EQ(described_to(c.text, Unblurred{}, 160, AT), c.want) << c.text;
}

TEST(DescribedTo, CutsAndWithholds) {
  EXPECT_EQ(described_to(std::nullopt, Unblurred{}, 160, AT), std::nullopt);
  EXPECT_EQ(described_to(" \u2014 ", Unblurred{}, 160, AT), std::nullopt);
  EXPECT_EQ(described_to("Choose the largest size", Unblurred{}, 10, AT), "Choose th\u2026");
  EXPECT_EQ(described_to("Choose", Unblurred{}, 0, AT), "\u2026");
  EXPECT_EQ(described_to("Write to a@b.example", Unblurred{}, 160, AT), std::nullopt);
  const Unblurred email = Unblurred{}.with(redact::MarkKind::email, false);
  EXPECT_EQ(described_to("Write to a@b.example", email, 160, AT), "Write to a@b.example");
  const Withholding withholding;
  EXPECT_EQ(described_to("Open the menu", email, 160, withholding), std::nullopt) << "a withheld search";
}

TEST(DescribedTo, AsksTheDetectorsByDefault) {
  EXPECT_EQ(described_to("Mail jane.doe@example.com", Unblurred{}, 160), std::nullopt);
  EXPECT_EQ(described_to("Mail jane.doe@example.com", Unblurred{}.with(redact::MarkKind::email, false), 160),
            "Mail jane.doe@example.com");
}

TEST(DescribeAfter, RoomRule) {
  const std::string long_text = repeat("word ", 60);
  EXPECT_EQ(describe_after(std::nullopt, "Then save.", Unblurred{}, AT), "Then save.");
  EXPECT_EQ(describe_after("Open the menu", std::nullopt, Unblurred{}, AT), "Open the menu");
  EXPECT_EQ(base::unicode::count_code_points(*describe_after(long_text, std::nullopt, Unblurred{}, AT)),
            160u);
  EXPECT_EQ(describe_after("Open the menu", "Then save.", Unblurred{}, AT), "Open the menu Then save.");
  EXPECT_EQ(describe_after("a@b.example", "Then save.", Unblurred{}, AT), "Then save.")
      << "a withheld description leaves the sentence alone";

  // A sentence of 159 characters or more leaves no room: the description shrinks to "…".
  for (std::size_t n : {159u, 170u}) {
    const std::string sentence = repeat("s", n);
    EXPECT_EQ(describe_after("Open", sentence, Unblurred{}, AT), "\u2026 " + sentence) << n;
  }
  // Never over 160 characters for sentences of up to 158.
  for (std::size_t n = 0; n <= 158; ++n) {
    const std::string sentence = repeat("\u00e9", n);
    const auto got = describe_after(long_text, sentence, Unblurred{}, AT);
    ASSERT_TRUE(got);
    EXPECT_LE(base::unicode::count_code_points(*got), 160u) << n;
    EXPECT_TRUE(got->ends_with(" " + sentence)) << n;
  }
}

}  // namespace
}  // namespace recorder_core::capture::bubble
