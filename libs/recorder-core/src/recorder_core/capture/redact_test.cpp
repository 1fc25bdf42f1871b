#include "recorder_core/capture/redact.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/expected.hpp"

namespace recorder_core::capture::redact {
namespace {

using base::testing::HoldsValue;

using base::testing::HoldsError;

TEST(Marks, KindNamesAndNumbers) {
  struct Case {
    MarkKind kind;
    std::uint8_t value;
    const char* name;
  };
  const std::vector<Case> cases = {
      {MarkKind::email, 0, "email"},       {MarkKind::phone, 1, "phone"},   {MarkKind::card, 2, "card"},
      {MarkKind::iban, 3, "iban"},         {MarkKind::secret, 4, "secret"}, {MarkKind::address, 5, "address"},
      {MarkKind::password, 6, "password"}, {MarkKind::byHand, 7, "byHand"}, {MarkKind::settled, 8, "settled"},
      {MarkKind::other, 9, "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint8_t>(c.kind), c.value) << c.name;
    EXPECT_EQ(code(c.kind), c.name);
    EXPECT_EQ(write_mark_kind(c.kind), base::json::Value(c.name));
  }
}

TEST(Marks, FoundKindsBecomeMarkKinds) {
  using pii::FoundKind;
  EXPECT_EQ(mark_kind_of(FoundKind::Email), MarkKind::email);
  EXPECT_EQ(mark_kind_of(FoundKind::Phone), MarkKind::phone);
  EXPECT_EQ(mark_kind_of(FoundKind::Card), MarkKind::card);
  EXPECT_EQ(mark_kind_of(FoundKind::Iban), MarkKind::iban);
  EXPECT_EQ(mark_kind_of(FoundKind::Secret), MarkKind::secret);
  EXPECT_EQ(mark_kind_of(FoundKind::Address), MarkKind::address);
  EXPECT_EQ(mark_kind_of(FoundKind::Town), MarkKind::address);
}

// Each row is the JSON text holding one mark or kind, read with the strict reader's refuse
// policy; `kind` and `mark` are what it reads as, none when refused.
TEST(Marks, Reading) {
  struct Case {
    const char* meaning;
    const char* json;
    bool is_mark;
    std::optional<MarkKind> kind;
    std::optional<Mark> mark;
  };
  const std::vector<Case> cases = {
      {"an exact name", R"("byHand")", false, MarkKind::byHand, {}},
      {"the name other", R"("other")", false, MarkKind::other, {}},
      {"a name in capitals", R"("EMAIL")", false, MarkKind::other, {}},
      {"a misspelt name", R"("e-mail")", false, MarkKind::other, {}},
      {"a leading space", R"(" email")", false, MarkKind::other, {}},
      {"the empty name", R"("")", false, MarkKind::other, {}},
      {"an object with a null value", R"({"email":null})", false, MarkKind::email, {}},
      {"an object with a value", R"({"email":1})", false, std::nullopt, {}},
      {"an empty object", R"({})", false, std::nullopt, {}},
      {"an object with two keys", R"({"email":null,"card":null})", false, std::nullopt, {}},
      {"a number", R"(3)", false, std::nullopt, {}},
      {"null", R"(null)", false, std::nullopt, {}},
      {"a full mark",
       R"({"kind":"card","x":1,"y":2,"width":3,"height":4})",
       true,
       {},
       Mark{MarkKind::card, 1, 2, 3, 4}},
      {"keys in any order, an extra key",
       R"({"height":4,"note":"x","width":3,"y":2,"x":1,"kind":"iban"})",
       true,
       {},
       Mark{MarkKind::iban, 1, 2, 3, 4}},
      {"no height", R"({"kind":"card","x":1,"y":2,"width":3})", true, {}, std::nullopt},
      {"a repeated key", R"({"kind":"card","x":1,"x":5,"y":2,"width":3,"height":4})", true, {}, std::nullopt},
      {"the largest x",
       R"({"kind":"card","x":4294967295,"y":2,"width":3,"height":4})",
       true,
       {},
       Mark{MarkKind::card, 4294967295u, 2, 3, 4}},
      {"x beyond 32 bits",
       R"({"kind":"card","x":4294967296,"y":2,"width":3,"height":4})",
       true,
       {},
       std::nullopt},
      {"a negative x", R"({"kind":"card","x":-1,"y":2,"width":3,"height":4})", true, {}, std::nullopt},
      {"a fraction", R"({"kind":"card","x":1.5,"y":2,"width":3,"height":4})", true, {}, std::nullopt},
      {"a number as text", R"({"kind":"card","x":"1","y":2,"width":3,"height":4})", true, {}, std::nullopt},
      {"an unknown kind reads as other",
       R"({"kind":"blur","x":1,"y":2,"width":3,"height":4})",
       true,
       {},
       Mark{MarkKind::other, 1, 2, 3, 4}},
      {"the array form", R"(["card",1,2,3,4])", true, {}, Mark{MarkKind::card, 1, 2, 3, 4}},
      {"four elements", R"(["card",1,2,3])", true, {}, std::nullopt},
      {"six elements", R"(["card",1,2,3,4,5])", true, {}, std::nullopt},
      {"a string for a mark", R"("card")", true, {}, std::nullopt},
  };
  base::json::ReadOptions strict;
  strict.duplicates = base::json::Duplicates::refuse;
  for (const auto& c : cases) {
    auto parsed = base::json::parse(c.json, strict);
    if (!c.is_mark) {
      ASSERT_THAT(parsed, HoldsValue()) << c.meaning;
      auto kind = read_mark_kind(*parsed);
      EXPECT_EQ(kind.has_value(), c.kind.has_value()) << c.meaning;
      if (kind && c.kind) {
        EXPECT_EQ(*kind, *c.kind) << c.meaning;
      }
      continue;
    }
    std::optional<Mark> mark;
    std::string why;
    if (parsed) {
      auto read = base::json::read<Mark>(*parsed);
      if (read) {
        mark = *read;
      } else {
        why = read.error().message;
      }
    } else {
      why = parsed.error().message;
    }
    EXPECT_EQ(mark, c.mark) << c.meaning << ": " << why;
  }
}

TEST(Marks, RefusalsUseTheReadersWords) {
  auto says = [](const char* words) {
    return HoldsError(testing::Field(&base::json::Error::message, testing::HasSubstr(words)));
  };
  EXPECT_THAT(base::json::read<Mark>(*base::json::parse(R"({"kind":"card","x":1,"y":2,"width":3})")),
              says("missing field `height`"));
  EXPECT_THAT(base::json::read<Mark>(*base::json::parse(R"(["card",1,2,3])")),
              says("struct Mark with 5 elements"));
  auto repeated = base::json::parse(R"({"kind":"card","x":1,"x":5})");
  EXPECT_THAT(repeated, HoldsError(testing::Field(&base::json::ReadError::message,
                                                  testing::HasSubstr("duplicate field"))));
}

TEST(Marks, Writing) {
  const std::vector<Mark> marks = {{MarkKind::other, 0, 0, 1, 1}, {MarkKind::byHand, 4294967295u, 2, 3, 4}};
  auto text = base::json::write(base::json::to_value(marks));
  ASSERT_THAT(text, HoldsValue());
  EXPECT_EQ(*text, R"([{"height":1,"kind":"other","width":1,"x":0,"y":0},)"
                   R"({"height":4,"kind":"byHand","width":3,"x":4294967295,"y":2}])");
  auto back = base::json::read<std::vector<Mark>>(*base::json::parse(*text));
  ASSERT_THAT(back, HoldsValue());
  EXPECT_EQ(*back, marks);
  EXPECT_FALSE(base::json::read<std::vector<Mark>>(base::json::Value::object()).has_value());
}

}  // namespace
}  // namespace recorder_core::capture::redact
