#include "pqz/contract.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/testing/expected.hpp"
#include "pqz/contract_text.hpp"

namespace pqz::contract {
namespace {

std::string embedded_text() { return std::string(embedded::find("pqz.json")->bytes); }

// The embedded text with `from` replaced by `to` (which must occur once).
std::string edited(std::string_view from, std::string_view to) {
  std::string text = embedded_text();
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Contract, HoldsTheFormatsValues) {
  const Contract& c = contract();
  EXPECT_EQ(c.format, "travoline.pqz");
  EXPECT_EQ(c.format_version, 1u);
  EXPECT_EQ(c.mimetype, "application/vnd.travoline.pqz+zip");
  EXPECT_EQ(c.schema_version, 3u);
  EXPECT_EQ(c.entries.mimetype.name, "mimetype");
  EXPECT_EQ(c.entries.envelope.name, "pqz.json");
  EXPECT_EQ(c.entries.guide.prefix, "guides/");
  EXPECT_EQ(c.entries.guide.id, IdKind::guideId);
  EXPECT_EQ(c.entries.guide.suffix, "/guide.json");
  EXPECT_EQ(c.entries.media.prefix, "media/");
  EXPECT_EQ(c.entries.media.id, IdKind::sha256);
  EXPECT_EQ(c.entries.media.suffix, ".webp");
  EXPECT_EQ(c.entries.cover.prefix, "covers/");
  EXPECT_EQ(c.entries.cover.id, IdKind::guideId);
  EXPECT_EQ(c.ids.guide_id.lowercase_hex_digits, 32u);
  EXPECT_EQ(c.ids.sha256.lowercase_hex_digits, 64u);
  EXPECT_EQ(c.media_types, std::vector<std::string>{"image/webp"});
  EXPECT_EQ(c.guide_kinds, (std::vector<std::string>{"STANDARD", "PROCESS", "CASE", "QA_TEST", "RUNBOOK",
                                                     "SLIDESHOW", "KNOWLEDGE"}));
  EXPECT_EQ(c.step_types, (std::vector<std::string>{"STANDARD", "TIP", "WARNING", "DECISION"}));
  EXPECT_EQ(c.visibilities, (std::vector<std::string>{"private", "org", "public"}));
  EXPECT_EQ(c.annotation_types, (std::vector<std::string>{"callout", "rectangle", "arrow"}));
  EXPECT_EQ(c.rectangle_variants, std::vector<std::string>{"outline"});
  EXPECT_EQ(c.link_prefixes, (std::vector<std::string>{"http://", "https://"}));
  const Caps& k = c.caps;
  EXPECT_EQ(k.entries, 10000u);
  EXPECT_EQ(k.total_bytes, 2147483648u);
  EXPECT_EQ(k.compression_ratio, 100u);
  EXPECT_EQ(k.envelope_bytes, 4194304u);
  EXPECT_EQ(k.guide_json_bytes, 67108864u);
  EXPECT_EQ(k.guides, 1000u);
  EXPECT_EQ(k.steps_per_guide, 500u);
  EXPECT_EQ(k.guide_title_chars, 200u);
  EXPECT_EQ(k.guide_description_chars, 2000u);
  EXPECT_EQ(k.step_title_chars, 120u);
  EXPECT_EQ(k.step_description_chars, 2000u);
  EXPECT_EQ(k.guide_metadata_bytes, 16384u);
  EXPECT_EQ(k.step_metadata_bytes, 65536u);
  EXPECT_EQ(k.annotations_per_media, 100u);
  EXPECT_EQ(k.annotation_label_chars, 200u);
  EXPECT_EQ(k.created_by_chars, 80u);
  EXPECT_EQ(k.frame_side, 16383u);
  EXPECT_EQ(k.frame_pixels, 25000000u);
}

TEST(Contract, IsBuiltOnceUnderConcurrentFirstUse) {
  // Each test runs in its own process under ctest, so this is the first use.
  std::vector<const Contract*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &contract(); });
  for (auto& t : threads) t.join();
  for (const Contract* c : seen) EXPECT_EQ(c, &contract());
}

TEST(Contract, ParseFailures) {
  struct Case {
    const char* meaning;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no caps", edited(R"("caps": {)", R"("capz": {)")},
      {"a cap missing", edited(R"("guides": 1000,)", "")},
      {"a cap twice", edited(R"("guides": 1000,)", R"("guides": 1000, "guides": 1000,)")},
      {"an id kind in another case", edited(R"("id": "sha256")", R"("id": "SHA256")")},
      {"an id kind unknown", edited(R"("id": "sha256")", R"("id": "GUIDEID")")},
      {"a cap with a fraction", edited(R"("compressionRatio": 100,)", R"("compressionRatio": 100.0,)")},
      {"a negative cap", edited(R"("compressionRatio": 100,)", R"("compressionRatio": -1,)")},
      {"a cap as a string", edited(R"("compressionRatio": 100,)", R"("compressionRatio": "100",)")},
      {"a 32-bit value past its range", edited(R"("frameSide": 16383)", R"("frameSide": 4294967296)")},
      {"a 32-bit version past its range", edited(R"("formatVersion": 1)", R"("formatVersion": 4294967296)")},
      {"a list of numbers", edited(R"(["image/webp"])", "[1]")},
      {"trailing bytes", embedded_text() + "x"},
      {"not JSON", "{"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(parse_contract(c.text), base::testing::HoldsError(::testing::_)) << c.meaning;
  }
}

TEST(Contract, SkipsUndeclaredMembersAtEveryLevelAndTakesWideValues) {
  struct Case {
    const char* meaning;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"the embedded text", embedded_text()},
      {"an unknown top-level member", edited(R"("format": )", R"("extra": {"a": [1, null]}, "format": )")},
      {"an unknown member in entries", edited(R"("mimetype": { "name")", R"("x": 1, "mimetype": { "name")")},
      {"an unknown member in a shape",
       edited(R"("prefix": "media/")", R"("$comment": 1, "prefix": "media/")")},
      {"an unknown member in ids", edited(R"("guideId": { "lower)", R"("uuid": 3, "guideId": { "lower)")},
      {"an unknown member in caps", edited(R"("guides": 1000,)", R"("guides": 1000, "chapters": -1.5,)")},
      {"a 64-bit cap past 32 bits", edited(R"("framePixels": 25000000)", R"("framePixels": 4294967296)")},
  };
  for (const Case& c : cases) {
    auto parsed = parse_contract(c.text);
    ASSERT_THAT(parsed, base::testing::HoldsValue()) << c.meaning;
    EXPECT_EQ(parsed->caps.guides, 1000u) << c.meaning;
  }
  EXPECT_EQ(parse_contract(cases.back().text)->caps.frame_pixels, 4294967296u);
}

TEST(ContractDeathTest, AnUnreadableContractStopsWithItsMessage) {
  EXPECT_DEATH(parse_or_abort(edited(R"("caps": {)", R"("capz": {)")),
               "wire-contracts' pqz.json reads: .*caps");
}

}  // namespace
}  // namespace pqz::contract
