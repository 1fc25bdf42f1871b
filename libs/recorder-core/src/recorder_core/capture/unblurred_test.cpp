#include "recorder_core/capture/unblurred.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace recorder_core::capture::unblurred {
namespace {

using pii::Found;
using pii::FoundKind;
using redact::MarkKind;

// Finds given by the test, per text; a text without a script holds nothing.
class Scripted final : public Detector {
 public:
  std::map<std::string, std::vector<Found>, std::less<>> finds;
  std::map<std::string, std::vector<Found>, std::less<>> candidates;
  bool withheld = false;

  pii::Finding<std::vector<Found>> find(std::string_view text) const override {
    if (withheld) return std::unexpected(pii::Withheld::search_limit);
    auto it = finds.find(text);
    return it == finds.end() ? std::vector<Found>{} : it->second;
  }
  pii::Finding<std::vector<Found>> tried(std::string_view text) const override {
    auto it = candidates.find(text);
    if (it != candidates.end()) return it->second;
    return find(text);
  }
};

Found hit(std::size_t start, std::size_t end, FoundKind kind) { return Found{{start, end}, kind}; }

const Unblurred EMAIL = Unblurred{}.with(MarkKind::email, false);

TEST(Unblurred, WithSetsOnlySwitchedKinds) {
  EXPECT_EQ(EMAIL.bits, 1u);
  EXPECT_EQ(EMAIL.with(MarkKind::address, false).bits, 0b10001u);
  EXPECT_EQ(EMAIL.with(MarkKind::email, true).bits, 0u);
  EXPECT_EQ(Unblurred{}.with(MarkKind::secret, false).bits, 0u) << "a kind without a switch";
  EXPECT_FALSE(Unblurred{0xFFFF}.leaves(MarkKind::secret)) << "never left unblurred, whatever the bits";
  EXPECT_FALSE(Unblurred{0xFFFF}.leaves(MarkKind::password));
  EXPECT_TRUE(Unblurred{0xFFFF}.leaves(MarkKind::address));
}

TEST(Unblurred, LeavesFoundTable) {
  const Found email = hit(0, 20, FoundKind::Email);
  struct Case {
    const char* why;
    Unblurred set;
    std::vector<Found> tried;
    bool want;
  };
  const std::vector<Case> cases = {
      {"a kind the set blurs", Unblurred{}, {email}, false},
      {"left alone", EMAIL, {email}, true},
      {"a blurred candidate wholly inside", EMAIL, {email, hit(5, 12, FoundKind::Phone)}, true},
      {"a blurred candidate straddling its end", EMAIL, {email, hit(15, 25, FoundKind::Phone)}, false},
      {"touching, not overlapping", EMAIL, {email, hit(20, 30, FoundKind::Phone)}, true},
      {"straddling, but inside another unblurred hit",
       EMAIL,
       {email, hit(15, 25, FoundKind::Phone), hit(14, 30, FoundKind::Email)},
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.set.leaves_found(email, c.tried), c.want) << c.why;
}

TEST(Unblurred, BlursAnyOfTable) {
  Scripted d;
  d.finds["mail"] = {hit(0, 9, FoundKind::Email)};
  d.finds["mail and phone"] = {hit(0, 9, FoundKind::Email), hit(14, 24, FoundKind::Phone)};
  d.finds["town"] = {hit(0, 10, FoundKind::Town)};
  d.finds["secret"] = {hit(0, 10, FoundKind::Secret)};
  d.finds["straddled"] = {hit(0, 9, FoundKind::Email)};
  d.candidates["straddled"] = {hit(0, 9, FoundKind::Email), hit(5, 12, FoundKind::Phone)};
  struct Case {
    const char* why;
    Unblurred set;
    std::string text;
    bool want;
  };
  const std::vector<Case> cases = {
      {"nothing found", Unblurred{}, "plain", false},
      {"an e-mail address, everything blurred", Unblurred{}, "mail", true},
      {"an e-mail address left unblurred", EMAIL, "mail", false},
      {"and a phone number beside it", EMAIL, "mail and phone", true},
      {"a town alone is never withheld", Unblurred{}, "town", false},
      {"a secret has no switch", Unblurred{0xFFFF}, "secret", true},
      {"a blurred candidate straddles the unblurred hit", EMAIL, "straddled", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.set.blurs_any_of(c.text, d), c.want) << c.why;

  d.withheld = true;
  EXPECT_TRUE(EMAIL.blurs_any_of("plain", d)) << "a withheld search holds something";
}

TEST(Unblurred, BlursAnyOfAsksTheDetectorsByDefault) {
  EXPECT_TRUE(Unblurred{}.blurs_any_of("write to jane.doe@example.com"));
  EXPECT_FALSE(EMAIL.blurs_any_of("write to jane.doe@example.com"));
  EXPECT_FALSE(Unblurred{}.blurs_any_of("Open the menu"));
}

TEST(KindsLeft, ReadsBackAsTheStringsTheyAre) {
  struct Case {
    const char* json;
    std::optional<KindsLeft> kinds;
  };
  for (const Case& c : std::vector<Case>{{R"(["email", "fax"])", KindsLeft{"email", "fax"}},
                                         {"[]", KindsLeft{}},
                                         {R"("email")", std::nullopt},
                                         {R"({"email": null})", std::nullopt},
                                         {R"(["email", 3])", std::nullopt},
                                         {"null", std::nullopt}}) {
    auto v = base::json::parse(c.json);
    ASSERT_TRUE(v) << c.json;
    auto got = read_kinds_left(*v);
    ASSERT_EQ(got.has_value(), c.kinds.has_value()) << c.json;
    if (got) {
      EXPECT_EQ(*got, *c.kinds) << c.json;
    }
  }
  EXPECT_EQ(Unblurred::of({redact::MarkKind::address, redact::MarkKind::email}).names(),
            (KindsLeft{"email", "address"}));
}

}  // namespace
}  // namespace recorder_core::capture::unblurred
