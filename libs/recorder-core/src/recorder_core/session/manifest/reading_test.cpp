#include <gtest/gtest.h>

#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/manifest/internal/test_fixture.hpp"

namespace recorder_core::session::manifest {
namespace {

using testing::edited;
using testing::json;
using testing::kStep;
using testing::manifest_text;

constexpr std::optional<Unreadable> kReads = std::nullopt;

std::optional<Unreadable> outcome(const std::string& bytes) {
  auto r = parse(bytes);
  if (r) return std::nullopt;
  return r.error();
}

TEST(ManifestParse, Outcomes) {
  const std::string covered =
      edited(manifest_text(), "/steps/0/frame/file", R"("step-000001-covered-1.webp")");
  const std::string by_hand_box = R"([{"kind": "byHand", "x": 1, "y": 1, "width": 2, "height": 2}])";
  const std::string covered_v2 = edited(edited(covered, "/v", "2"), "/steps/0/redactions", by_hand_box);
  const std::string second = edited(std::string(kStep), "/seq", "2");
  struct Case {
    std::string meaning;
    std::string bytes;
    std::optional<Unreadable> expected;
  };
  const std::vector<Case> cases = {
      {"version 1", manifest_text(), kReads},
      {"version 4", manifest_text(kStep, "4"), Unreadable::newer},
      {"version 1000", manifest_text(kStep, "1000"), Unreadable::newer},
      {"version 0", manifest_text(kStep, "0"), Unreadable::damaged},
      {"version -1", manifest_text(kStep, "-1"), Unreadable::damaged},
      {"version 1.0", manifest_text(kStep, "1.0"), Unreadable::damaged},
      {"version as text", manifest_text(kStep, R"("1")"), Unreadable::damaged},
      {"version 2^64", manifest_text(kStep, "18446744073709551616"), Unreadable::damaged},
      {"no version", edited(manifest_text(), "/v", std::nullopt), Unreadable::damaged},
      {"an array", "[1, 2]", Unreadable::damaged},
      {"not JSON", "{\"v\": 1", Unreadable::damaged},
      {"a record refused", edited(manifest_text(), "/steps/0/title", "null"), Unreadable::damaged},
      {"covering in version 1", covered, Unreadable::damaged},
      {"covering in version 2 with a box by hand", edited(covered_v2, "/steps/0/redacted", "true"), kReads},
      {"covering without redacted", covered_v2, Unreadable::damaged},
      {"covering without a box by hand", edited(edited(covered, "/v", "2"), "/steps/0/redacted", "true"),
       Unreadable::damaged},
      {"base frame with a box by hand", edited(manifest_text(), "/steps/0/redactions", by_hand_box),
       Unreadable::damaged},
      {"not a frame name in version 2",
       edited(edited(manifest_text(), "/v", "2"), "/steps/0/frame/file", R"("a.png")"), Unreadable::damaged},
      {"two steps with one seq", manifest_text(std::string(kStep) + ", " + std::string(kStep)),
       Unreadable::damaged},
      {"two steps", manifest_text(std::string(kStep) + ", " + second), kReads},
      {"text step sharing a seq",
       edited(manifest_text(), "/steps/0/after", R"([{"seq": 1, "title": "Then"}])"), Unreadable::damaged},
      {"removed sharing a seq", edited(manifest_text(), "/removed", "[1]"), Unreadable::damaged},
      {"key step in version 2", edited(edited(manifest_text(), "/v", "2"), "/steps/0/action", R"("key")"),
       Unreadable::damaged},
      {"key step in version 3", edited(edited(manifest_text(), "/v", "3"), "/steps/0/action", R"("key")"),
       kReads},
      {"a repeated key counts with its later value", R"({"v": 9, )" + manifest_text().substr(1), kReads},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.bytes), c.expected) << c.meaning;
}

// The file of a guide as the library left it: unknown keys, uids, a repair and top-level keys.
std::string previous_file() {
  std::string t = manifest_text();
  t = edited(t, "/collection", R"("Team")");
  t = edited(t, "/translation", R"({"language": "German", "from": "Guide"})");
  t = edited(t, "/extra", R"({"a": 1})");
  t = edited(t, "/recording/dataMasking", "true");
  t = edited(t, "/recording/end", R"({"how": "stopped", "because": "paused", "note": "kept"})");
  t = edited(t, "/recording/linked",
             R"({"server": "s", "workspace": "w", "workspaceName": "W", "guideId": "g", "guideTitle": "t",
                 "guideKind": "k"})");
  t = edited(t, "/recording/accounting/droppedBy/future", R"("p3")");
  t = edited(t, "/upload", R"({"addedTo": "Space", "future": true})");
  t = edited(t, "/steps/0/uid", R"("0123456789abcdef0123456789abcdef")");
  t = edited(t, "/steps/0/repair", R"({"by": "run"})");
  t = edited(t, "/steps/0/frame/future", "1");
  t = edited(t, "/steps/0/notes", R"([{"kind": "tip", "text": "Old"}])");
  t = edited(t, "/steps/0/annotations",
             R"([{"type": "callout", "id": "a", "number": 1, "x": 1, "y": 1, "label": ""}])");
  t = edited(t, "/steps/0/after",
             R"([{"seq": 7, "title": "Then", "uid": "fedcba9876543210fedcba9876543210"}])");
  return t;
}

TEST(ManifestToBytes, KeepsWhatThisVersionDoesNotWrite) {
  auto loaded = parse(previous_file());
  ASSERT_TRUE(loaded);
  Manifest m = loaded->manifest;
  m.recording.dataMasking = false;
  m.recording.linked.reset();
  m.upload.addedTo.reset();
  m.steps[0].notes.clear();
  m.steps[0].annotations.clear();
  // The text step keeps its uid as a field; the previous "after" does not come back.
  ASSERT_EQ(m.steps[0].after.size(), 1u);
  m.steps[0].after[0].title = "Now";
  auto v = json(*m.to_bytes(loaded->json));
  ASSERT_TRUE(v.is_object()) << *m.to_bytes(loaded->json);
  EXPECT_EQ(v["collection"], "Team");
  EXPECT_EQ(v["translation"]["language"], "German");
  EXPECT_EQ(v["extra"]["a"], 1);
  EXPECT_EQ(v["recording"]["dataMasking"], true);
  EXPECT_EQ(v["recording"]["end"], json(R"({"how": "stopped", "because": "paused", "note": "kept"})"));
  EXPECT_FALSE(v["recording"].contains("linked"));
  EXPECT_EQ(v["recording"]["accounting"]["droppedBy"]["future"], "p3");
  // Arrays are never merged: a display is written as this version knows it.
  EXPECT_FALSE(v["upload"].contains("addedTo"));
  EXPECT_EQ(v["upload"]["future"], true);
  auto& step = v["steps"][0];
  EXPECT_EQ(step["uid"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(step["repair"]["by"], "run");
  EXPECT_EQ(step["frame"]["future"], 1);
  EXPECT_FALSE(step.contains("notes"));
  EXPECT_FALSE(step.contains("annotations"));
  EXPECT_EQ(step["after"][0]["title"], "Now");
  EXPECT_EQ(step["after"][0]["uid"], "fedcba9876543210fedcba9876543210");
}

TEST(ManifestToBytes, EndsOverThePreviousFile) {
  const std::string finished = edited(manifest_text(), "/recording/end", R"({"how": "finished"})");
  auto other = parse(finished)->manifest;
  other.recording.end = End{End::How::stopped, recording::EndReason::other};
  // An "other" stop keeps the previous end, or writes none when there was none.
  EXPECT_EQ(json(*other.to_bytes(json(finished)))["recording"]["end"], json(R"({"how": "finished"})"));
  const std::string no_end = edited(manifest_text(), "/recording/end", std::nullopt);
  EXPECT_FALSE(json(*other.to_bytes(json(no_end)))["recording"].contains("end"));
  // Any other end is written whatever the previous file held.
  auto disk = other;
  disk.recording.end = End{End::How::stopped, recording::EndReason::diskFull};
  EXPECT_EQ(json(*disk.to_bytes(json(finished)))["recording"]["end"]["because"], "diskFull");
  auto none = other;
  none.recording.end.reset();
  EXPECT_TRUE(json(*none.to_bytes(json(finished)))["recording"]["end"].is_null());
}

TEST(ManifestToBytes, StepsPairBySeqAndUnpairedOnesGo) {
  std::string before = edited(manifest_text(), "/steps/0/uid", R"("aa")");
  auto m = parse(before)->manifest;
  m.steps[0].seq = 2;
  m.steps[0].frame.file = "step-000002.webp";
  const auto v = json(*m.to_bytes(json(before)));
  EXPECT_FALSE(v["steps"][0].contains("uid"));
  EXPECT_EQ(v["steps"].size(), 1u);
}

TEST(ManifestUids, GivenKeptAndFound) {
  const std::string two = manifest_text(std::string(kStep) + ", " + edited(std::string(kStep), "/seq", "2"));
  const std::string all = edited(edited(two, "/steps/0/uid", R"("a")"), "/steps/1/uid", R"("b")");
  EXPECT_FALSE(uided(all, {}));
  EXPECT_FALSE(uided("not json", {}));
  EXPECT_FALSE(uided(manifest_text(kStep, "4"), {}));

  const std::string numeric = edited(all, "/steps/1/uid", "5");
  auto given = uided(numeric, {{2, "first"}, {2, "second"}});
  ASSERT_TRUE(given);
  EXPECT_EQ(uids(*given), (std::vector<std::pair<std::uint64_t, std::string>>{{1, "a"}, {2, "first"}}));

  auto fresh = uided(edited(two, "/steps/0/after", R"([{"seq": 9, "title": "Then"}])"), {});
  ASSERT_TRUE(fresh);
  const auto found = uids(*fresh);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[1].first, 9u);
  for (const auto& [seq, uid] : found) EXPECT_EQ(uid.size(), 32u) << seq;
  EXPECT_TRUE(uids("[").empty());
}

TEST(ManifestRepairs, OfStepsThatCarryOne) {
  const std::string two = manifest_text(std::string(kStep) + ", " + edited(std::string(kStep), "/seq", "2"));
  const std::string with = edited(edited(two, "/steps/1/repair", R"({"by": "run"})"), "/steps/0/repair", "3");
  const auto found = repairs(with);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 2u);
  EXPECT_EQ(found[0].second["by"], "run");
  EXPECT_TRUE(repairs("nope").empty());
}

TEST(ManifestCollections, NamesAndKept) {
  struct Case {
    std::string meaning;
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"runs of white space", " \t Team \n\n  Two\t", "Team Two"},
      {"white space only", " \t\n", std::nullopt},
      {"64 letters", std::string(64, 'a'), std::string(64, 'a')},
      {"65 letters", std::string(65, 'a'), std::string(63, 'a') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(collection_name(c.in), c.out) << c.meaning;
  EXPECT_EQ(Kept::collection(json(R"({"collection": "  A  B "})")), "A B");
  EXPECT_FALSE(Kept::collection(json(R"({"collection": 5})")));
  EXPECT_FALSE(Kept::collection(json("{}")));
  EXPECT_EQ(Kept::translation(json(R"({"translation": ["German", "Guide"]})")),
            (Translated{"German", "Guide"}));
  EXPECT_FALSE(Kept::translation(json(R"({"translation": {"language": "German"}})")));
}

}  // namespace
}  // namespace recorder_core::session::manifest
