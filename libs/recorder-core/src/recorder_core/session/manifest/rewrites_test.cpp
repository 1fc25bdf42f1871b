#include <gtest/gtest.h>

#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/manifest/internal/test_fixture.hpp"

namespace recorder_core::session::manifest {
namespace {

using testing::edited;
using testing::json;
using testing::kStep;
using testing::manifest_text;

std::string step_with(std::uint64_t seq) {
  std::string s = edited(std::string(kStep), "/seq", std::to_string(seq));
  return edited(
      s, "/frame/file",
      "\"step-" + std::string(6 - std::to_string(seq).size(), '0') + std::to_string(seq) + ".webp\"");
}

std::string steps_from(std::uint64_t first, std::uint64_t last) {
  std::string out;
  for (auto n = first; n <= last; ++n) out += (out.empty() ? "" : ", ") + step_with(n);
  return out;
}

Manifest recording_of(std::string_view text) {
  auto loaded = parse(text);
  EXPECT_TRUE(loaded) << text;
  return loaded ? loaded->manifest : Manifest{};
}

TEST(ManifestAppended, NumbersOnFromTheHighestSeq) {
  const std::string guide = edited(manifest_text(steps_from(1, 5)), "/removed", "[7]");
  auto recording = recording_of(manifest_text(steps_from(1, 2)));
  auto out = appended(guide, recording);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->renames, (std::vector<Rename>{{"step-000001.webp", "step-000008.webp"},
                                               {"step-000002.webp", "step-000009.webp"}}));
  auto v = json(out->bytes);
  EXPECT_EQ(v["steps"][5]["seq"], 8u);
  EXPECT_EQ(v["steps"][5]["index"], 5u);
  EXPECT_EQ(v["steps"][6]["frame"]["file"], "step-000009.webp");
  // Same display: no entry added.
  EXPECT_EQ(v["recording"]["displays"].size(), 1u);
  EXPECT_EQ(v["recording"]["accounting"]["captured"], 3u);
  EXPECT_EQ(v["removed"], json("[7]"));
  EXPECT_TRUE(parse(out->bytes));

  auto empty = appended(edited(manifest_text(), "/steps", "[]"), recording);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->renames.front().second, "step-000001.webp");
}

TEST(ManifestAppended, TextStepsAreNumberedToo) {
  // The guide's highest number is a text step; the appended step's text steps follow it.
  const std::string guide = edited(manifest_text(), "/steps/0/after", R"([{"seq": 6, "title": "Then"}])");
  const std::string rec_text =
      edited(manifest_text(), "/steps/0/after", R"([{"seq": 2, "title": "A"}, {"seq": 3, "title": "B"}])");
  auto out = appended(guide, recording_of(rec_text));
  ASSERT_TRUE(out);
  auto v = json(out->bytes);
  EXPECT_EQ(v["steps"][1]["seq"], 7u);
  EXPECT_EQ(v["steps"][1]["after"][0]["seq"], 8u);
  EXPECT_EQ(v["steps"][1]["after"][1]["seq"], 9u);
  EXPECT_EQ(out->renames.front().second, "step-000007.webp");
  EXPECT_TRUE(parse(out->bytes));
}

TEST(ManifestAppended, DisplaysVersionsAndRefusals) {
  const std::string guide = edited(manifest_text(), "/keep", "true");
  auto other = recording_of(edited(edited(manifest_text(), "/recording/displays/0/scale", "1"), "/v", "3"));
  auto out = appended(guide, other);
  ASSERT_TRUE(out);
  auto v = json(out->bytes);
  EXPECT_EQ(v["recording"]["displays"].size(), 2u);
  EXPECT_EQ(v["steps"][1]["display"], 1u);
  EXPECT_EQ(v["v"], 3u);
  EXPECT_EQ(v["keep"], true);

  auto newer_guide = appended(edited(manifest_text(), "/v", "3"), recording_of(manifest_text()));
  ASSERT_TRUE(newer_guide);
  EXPECT_EQ(json(newer_guide->bytes)["v"], 3u);

  auto covered = recording_of(manifest_text());
  covered.steps[0].frame.file = "step-000001-covered-1.webp";
  EXPECT_FALSE(appended(guide, covered));
  auto outside = recording_of(manifest_text());
  outside.steps[0].display = 4;
  EXPECT_FALSE(appended(guide, outside));
  EXPECT_FALSE(appended(manifest_text(kStep, "4"), recording_of(manifest_text())));
  EXPECT_FALSE(appended("{}", recording_of(manifest_text())));
}

TEST(ManifestRewrites, SingleKeys) {
  const std::string base = edited(edited(manifest_text(), "/extra", "1"), "/steps/0/uid", R"("u")");

  auto once = repaired(base, 1, json(R"({"n": 1})"));
  ASSERT_TRUE(once);
  auto twice = repaired(*once, 1, json(R"({"n": 2})"));
  ASSERT_TRUE(twice);
  EXPECT_EQ(json(*twice)["steps"][0]["repair"], json(R"({"n": 2})"));
  EXPECT_EQ(json(*twice)["steps"][0]["uid"], "u");
  EXPECT_FALSE(repaired(base, 9, json("{}")));

  EXPECT_TRUE(json(*retitled(base, std::nullopt))["recording"]["title"].is_null());
  EXPECT_EQ(json(*retitled(base, "   "))["recording"]["title"], "   ");

  EXPECT_EQ(json(*collected(base, std::string(70, 'x')))["collection"], std::string(63, 'x') + "\u2026");
  const std::string in_team = *collected(base, " Team ");
  EXPECT_EQ(json(in_team)["collection"], "Team");
  EXPECT_FALSE(json(*collected(in_team, "  "))["collection"].is_string());
  EXPECT_FALSE(json(*collected(in_team, std::nullopt)).contains("collection"));
  EXPECT_TRUE(collected(base, std::nullopt));

  const std::string other = edited(base, "/recording/end", R"({"how": "stopped", "because": "paused"})");
  auto gone = discarded(other);
  ASSERT_TRUE(gone);
  EXPECT_EQ(json(*gone)["recording"]["end"], json(R"({"how": "discarded"})"));
  EXPECT_EQ(json(*gone)["extra"], 1);
  EXPECT_TRUE(parse(*gone)->manifest.is_discarded());

  for (const std::string& bad :
       {manifest_text(kStep, "4"), std::string("not json"), manifest_text(kStep, "0")}) {
    EXPECT_FALSE(repaired(bad, 1, json("{}"))) << bad;
    EXPECT_FALSE(retitled(bad, "x")) << bad;
    EXPECT_FALSE(collected(bad, "x")) << bad;
    EXPECT_FALSE(discarded(bad)) << bad;
    EXPECT_FALSE(uided(bad, {})) << bad;
  }
}

}  // namespace
}  // namespace recorder_core::session::manifest
