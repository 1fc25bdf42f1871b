#include "recorder_core/session/library.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>

#include "base/testing/scratch.hpp"
#include "base/unicode.hpp"
#include "recorder_core/session/library_run.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace recorder_core::session::library {
namespace {

namespace fsys = std::filesystem;
using base::test_files::plant;
using testing::file_guide;
using testing::Guide;
using testing::manifest_of;

std::string id_of(char c) { return std::string(32, c); }

// Sets a file's modification time to `ms` after the epoch.
void touch(const fsys::path& file, std::uint64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ms / 1000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

shell::Response get(std::string_view url) { return serve(shell::Request{.url = std::string(url)}); }
bool serves(std::string_view url) { return get(url).status == 200; }

class Library : public testing::LibraryRootTest {
 protected:
  void SetUp() override {
    LibraryRootTest::SetUp();
    forget_issued();
    forget_read_manifests();
  }
  void TearDown() override {
    forget_issued();
    forget_read_manifests();
    ScratchTest::TearDown();
  }
  std::vector<GuideCard> cards() { return cards_in({root}).at(0); }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& c : cards()) out.push_back(c.id);
    return out;
  }
};

TEST_F(Library, ListsGuideFoldersOnly) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  file_guide(root, {.id = upper});
  file_guide(root, {.id = id_of('a').substr(1)});
  file_guide(root, {.id = id_of('a') + "a"});
  plant(root / id_of('b'), "a file");
  file_guide(root, {.id = id_of('c')});
  auto hold = store::posix::hold_directory(root / id_of('c') / ".lock");
  ASSERT_TRUE(hold);
  manifest::Manifest discarded = manifest_of({});
  discarded.recording.end = manifest::End{manifest::End::How::discarded, {}};
  file_guide(root, {.id = id_of('d')}, discarded);
  fsys::create_directories(root / id_of('e'));  // no manifest
  EXPECT_EQ(ids(), std::vector<std::string>{upper});
}

TEST_F(Library, UnreadableGuidesListWithTheirSavedAtOnly) {
  struct Case {
    std::string meaning;
    std::string manifest;
  } cases[] = {
      {"damaged", "{"},
      {"newer", R"({"v": 99, "recording": {}, "steps": []})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    forget_read_manifests();  // the fixture rewrites in place, which no writer of a library does
    const fsys::path folder = file_guide(root, {.id = id_of('a'), .collection = "Team"});
    plant(folder / "manifest.json", c.manifest);
    touch(folder / "manifest.json", 1'700'000'123'456);
    auto listed = cards();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (GuideCard{.id = id_of('a'), .savedAt = 1'700'000'123'456, .unreadable = true}));
  }
}

TEST_F(Library, CardsSortBySavedAtThenId) {
  const std::vector<std::pair<char, std::uint64_t>> saved = {
      {'a', 1000}, {'b', 3000}, {'c', 1000}, {'d', 2000}, {'e', 3000}};
  for (const auto& [c, ms] : saved) touch(file_guide(root, {.id = id_of(c)}) / "manifest.json", ms);
  EXPECT_EQ(ids(), (std::vector{id_of('b'), id_of('e'), id_of('d'), id_of('a'), id_of('c')}));
}

TEST_F(Library, ACardCountsStepsAndKeepsItsMarks) {
  const Guide guide{.id = id_of('a'),
                    .steps = {"One", "Two", "Three"},
                    .texts = {"Note 1", "Note 2"},
                    .collection = "  Team   plans ",
                    .translation = manifest::Translated{"French", "English"}};
  touch(file_guide(root, guide) / "manifest.json", 1'700'000'500'000);
  auto listed = cards();
  ASSERT_EQ(listed.size(), 1u);
  GuideCard want{.id = id_of('a'),
                 .title = "Onboarding",
                 .steps = 5,
                 .startedAt = guide.started_at,
                 .savedAt = 1'700'000'500'000,
                 .cover = listed[0].cover,
                 .collection = "Team plans",
                 .runsHere = true,
                 .translation = manifest::Translated{"French", "English"}};
  EXPECT_EQ(listed[0], want);
  ASSERT_TRUE(listed[0].cover);
  EXPECT_TRUE(listed[0].cover->starts_with("qxlib://localhost/"));
  EXPECT_EQ(get(*listed[0].cover).body, testing::webp_2x2(0x41)) << "the first step's frame";
}

TEST_F(Library, TheCoverIsTheFirstRedactedStepsFrame) {
  struct Case {
    std::string meaning;
    std::vector<bool> redacted;
    std::vector<bool> framed;
    std::optional<std::uint8_t> cover;  // the shade of the frame served, none: no cover
  } cases[] = {
      {"the first step", {true, true}, {true, true}, 0x41},
      {"an unredacted first step is passed over", {false, true}, {true, true}, 0x42},
      {"the first redacted step's frame is gone: no cover", {true, true}, {false, true}, std::nullopt},
      {"nothing redacted", {false, false}, {true, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    forget_read_manifests();  // the fixture rewrites in place, which no writer of a library does
    manifest::Manifest m = manifest_of({});
    for (std::size_t i = 0; i < m.steps.size(); ++i) m.steps[i].redacted = c.redacted[i];
    const fsys::path folder = file_guide(root, {.id = id_of('a')}, m);
    for (std::size_t i = 0; i < m.steps.size(); ++i)
      if (!c.framed[i]) fsys::remove(folder / m.steps[i].frame.file);
    auto listed = cards();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].cover.has_value(), c.cover.has_value());
    if (c.cover && listed[0].cover) {
      EXPECT_EQ(get(*listed[0].cover).body, testing::webp_2x2(*c.cover));
    }
    fsys::remove_all(folder);
  }
}

TEST_F(Library, ACoverKeepsItsUrlUntilItsManifestChanges) {
  const fsys::path a = file_guide(root, {.id = id_of('a')});
  file_guide(root, {.id = id_of('b')});
  touch(a / "manifest.json", 1000);
  auto first = cards();
  auto second = cards();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].cover, second[0].cover);
  EXPECT_EQ(first[1].cover, second[1].cover);

  touch(a / "manifest.json", 2000);  // a rename rewrites the manifest
  auto third = cards();
  const auto changed = std::ranges::find(third, id_of('a'), &GuideCard::id);
  const auto kept = std::ranges::find(third, id_of('b'), &GuideCard::id);
  const auto old_a = std::ranges::find(second, id_of('a'), &GuideCard::id);
  ASSERT_TRUE(changed->cover && old_a->cover);
  EXPECT_NE(changed->cover, old_a->cover);
  EXPECT_FALSE(serves(*old_a->cover));
  EXPECT_TRUE(serves(*changed->cover));
  EXPECT_EQ(kept->cover, std::ranges::find(second, id_of('b'), &GuideCard::id)->cover);
}

// A card read again from what an earlier listing kept answers as a fresh read would.
TEST_F(Library, AnEditedManifestIsReadAgain) {
  const fsys::path a = file_guide(root, {.id = id_of('a'), .title = "Before"});
  ASSERT_EQ(cards().at(0).title, "Before");
  const std::uint64_t saved = cards().at(0).savedAt;
  // Written whole and renamed over, as every writer of a manifest does, at the same time.
  plant(a / "manifest.json.new", testing::manifest_bytes({.title = "After!"}, manifest_of({.title = "After!"})));
  fsys::rename(a / "manifest.json.new", a / "manifest.json");
  touch(a / "manifest.json", saved);
  auto again = cards();
  EXPECT_EQ(again.at(0).title, "After!");
  forget_read_manifests();
  EXPECT_EQ(cards(), again) << "the same as a fresh read";
}

TEST_F(Library, RunsHereFollowsTheSystemItWasRecordedOn) {
  struct Case {
    std::string meaning;
    std::optional<std::string> os;
    std::vector<std::optional<std::string>> keys;
    std::optional<std::string> recorded_on;
  } cases[] = {
      {"nothing says", std::nullopt, {std::nullopt, std::nullopt}, std::nullopt},
      {"the recording's system", "macos", {"C:\\Windows\\explorer.exe", std::nullopt}, "macos"},
      {"another system", "windows", {std::nullopt, std::nullopt}, "windows"},
      {"bundle identifiers", std::nullopt, {"com.apple.finder", "Mail"}, "macos"},
      {"a window class", std::nullopt, {"Shell_TrayWnd", "com.apple.finder"}, std::nullopt},
      {"a path", std::nullopt, {"C:\\app.exe", "notepad!x"}, "windows"},
      {"an empty part", std::nullopt, {"com..finder", "a.b_c"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    manifest::Manifest m = manifest_of({.os = c.os});
    for (std::size_t i = 0; i < m.steps.size(); ++i)
      if (c.keys[i]) m.steps[i].app = manifest::StepApp{"App", c.keys[i], std::nullopt};
    EXPECT_EQ(library_run::recorded_on(m), c.recorded_on);
    forget_read_manifests();  // the fixture rewrites in place, which no writer of a library does
    file_guide(root, {.id = id_of('a'), .os = c.os}, m);
    EXPECT_EQ(cards().at(0).runsHere, !c.recorded_on || *c.recorded_on == "macos");
  }
}

// ---- search

class Search : public Library {
 protected:
  const std::string plan = id_of('a');
  const std::string dated = id_of('b');
  const std::string renamed = id_of('c');
  const std::string broken = id_of('d');
  std::string dated_title;

  void SetUp() override {
    Library::SetUp();
    manifest::Manifest a = manifest_of({.title = "Quarterly Plan", .steps = {"Open Finder", "Click Save", "Type total"}});
    a.steps[1].description = "Stores the budget";
    a.steps[1].redacted = false;
    a.steps[2].bubble = "Ouvrir l'ÉCRAN";
    file_guide(root, {.id = plan}, a);
    manifest::Manifest b = manifest_of({.title = std::nullopt, .steps = {"Open Mail"}});
    dated_title = title_of(b);
    file_guide(root, {.id = dated, .title = std::nullopt}, b);
    manifest::Manifest c = manifest_of({.title = "Export Guide", .steps = {"Click Export", "Click Send"}});
    c.steps[1].rename = "Send invoice";
    c.steps[1].description = "Recorded words";
    c.steps[1].bubble = "Mails the bill";
    file_guide(root, {.id = renamed}, c);
    file_guide(root, {.id = broken, .title = "Plan"});
    plant(root / broken / "manifest.json", "{");
  }
};

TEST_F(Search, FindsTitlesThenStepsInListingOrder) {
  struct Case {
    std::string query;
    std::vector<SearchHit> hits;
  };
  const std::vector<Case> cases = {
      {"  PLAN  ", {{plan, std::nullopt}}},
      {"\u3000plan\u00a0", {{plan, std::nullopt}}},
      {"", {}},
      {" \t ", {}},
      {"budget", {{plan, StepHit{2, "Click Save"}}}},
      {"type", {{plan, StepHit{3, "Type total"}}}},
      {"l'écran", {{plan, StepHit{3, "Type total"}}}},
      {"invoice", {{renamed, StepHit{2, "Send invoice"}}}},
      {"click send", {}},
      {"recorded words", {}},
      {"bill", {{renamed, StepHit{2, "Send invoice"}}}},
      {"export", {{renamed, std::nullopt}}},
      {"open", {{plan, StepHit{1, "Open Finder"}}, {dated, StepHit{1, "Open Mail"}}}},
      {base::unicode::to_lower(dated_title), {{dated, std::nullopt}}},
      {"nowhere at all", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search(root, c.query), c.hits) << c.query;
  EXPECT_TRUE(search(dir_ / "missing", "plan").empty());
}

// ---- views

std::map<std::string, int> asked;
std::optional<std::vector<std::uint8_t>> icons(std::string_view key) {
  ++asked[std::string(key)];
  if (key == "com.example.none") return std::nullopt;
  return std::vector<std::uint8_t>{'R', 'I', 'F', 'F', static_cast<std::uint8_t>(key.size())};
}

TEST_F(Library, AViewShowsTheRedactedStepsWithTheirApps) {
  manifest::Manifest m = manifest_of({.title = "Tour", .steps = {"One", "Two", "Three", "Four", "Five"}});
  m.steps[1].redacted = false;
  const manifest::StepApp finder{"Finder", "com.apple.finder", std::nullopt};
  const manifest::StepApp none{"Nothing", "com.example.none", std::nullopt};
  m.steps[0].app = finder;
  m.steps[2].app = finder;
  m.steps[3].app = none;
  m.steps[4].app = none;
  m.recording.zoomEnabled = false;
  const fsys::path folder = file_guide(root, {.id = id_of('a'), .title = "Tour"}, m);
  fsys::remove(folder / m.steps[4].frame.file);
  asked.clear();
  auto v = view(root, id_of('a'), icons);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->id, id_of('a'));
  EXPECT_EQ(v->title, "Tour");
  EXPECT_FALSE(v->zoomEnabled);
  std::vector<std::uint64_t> seqs;
  for (const auto& s : v->steps) seqs.push_back(s.seq);
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{1, 3, 4}));
  EXPECT_EQ(v->steps.at(0).after.size(), 1u) << "text steps go with their step";
  ASSERT_EQ(v->apps.size(), 3u);
  EXPECT_EQ(v->apps[0].icon, v->apps[1].icon) << "one icon per key";
  EXPECT_TRUE(v->apps[0].icon);
  EXPECT_EQ(v->apps[2], (ViewedApp{4, "com.example.none", "Nothing", std::nullopt}));
  EXPECT_EQ(asked, (std::map<std::string, int>{{"com.apple.finder", 1}, {"com.example.none", 1}}));
  EXPECT_EQ(get(*v->apps[0].icon).body, "RIFF\x10");
  EXPECT_EQ(get(v->steps[1].frame.url).body, testing::webp_2x2(0x43));

  const auto json = v->to_json();
  std::vector<std::string> keys;
  for (auto& [k, value] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "zoomEnabled", "steps", "apps"}));
  EXPECT_EQ(json["apps"][2].dump(), R"({"seq":4,"key":"com.example.none","name":"Nothing","icon":null})");
}

TEST_F(Library, AViewOfNothingShownIsEmptyAndOfNoGuideNone) {
  manifest::Manifest m = manifest_of({});
  for (auto& s : m.steps) s.redacted = false;
  file_guide(root, {.id = id_of('a')}, m);
  file_guide(root, {.id = id_of('b')});
  plant(root / id_of('b') / "manifest.json", "{");
  auto v = view(root, id_of('a'), icons);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->steps.empty());
  EXPECT_TRUE(v->apps.empty());
  EXPECT_EQ(cards().at(1).steps, 3u) << "the card still counts every step";
  EXPECT_FALSE(view(root, id_of('b'), icons)) << "unreadable";
  EXPECT_FALSE(view(root, id_of('c'), icons)) << "missing";
  EXPECT_FALSE(view(root, "../" + id_of('a').substr(3), icons)) << "not an id";
}

// ---- serving

TEST_F(Library, ServesIssuedPicturesOnly) {
  const fsys::path a = file_guide(root, {.id = id_of('a')});
  file_guide(root, {.id = id_of('b')});
  const std::string any = "qxlib://localhost/" + id_of('0');
  EXPECT_EQ(get(any).status, 404) << "before the first listing";

  auto listed = cards();
  const std::string cover = *listed.at(0).cover;
  const std::string id = cover.substr(std::string("qxlib://localhost/").size());
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string url;
    int status;
  } cases[] = {
      {cover, 200},
      {"qxlib://localhost//" + id, 200},
      {cover + "?t=1", 200},
      {"qxlib://localhost/" + upper, 404},
      {"qxlib://localhost/" + id_of('f'), 404},
      {"qxlib://localhost/", 404},
  };
  for (const Case& c : cases) {
    auto r = get(c.url);
    EXPECT_EQ(r.status, c.status) << c.url;
    if (c.status == 200) {
      EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "image/webp"},
                                                                             {"Cache-Control", "no-store"}}));
      EXPECT_EQ(r.body, get(cover).body);
    } else {
      EXPECT_TRUE(r.headers.empty());
      EXPECT_TRUE(r.body.empty());
    }
  }

  // The frame of the other card replaced by a link to a readable file, then this one deleted.
  const std::string other = *listed.at(1).cover;
  const fsys::path other_frame = root / listed.at(1).id / "step-000001.webp";
  fsys::remove(other_frame);
  fsys::create_symlink(a / "step-000002.webp", other_frame);
  EXPECT_EQ(get(other).status, 404) << "never through a link";
  fsys::remove(root / listed.at(0).id / "step-000001.webp");
  EXPECT_EQ(get(cover).status, 404);
  plant(root / listed.at(0).id / "step-000001.webp", "back");
  EXPECT_EQ(get(cover).body, "back") << "the id was kept";
}

TEST_F(Library, ForgettingTheViewerKeepsTheCovers) {
  file_guide(root, {.id = id_of('a')});
  const std::string cover = *cards().at(0).cover;
  auto v = view(root, id_of('a'), icons);
  ASSERT_TRUE(v && !v->steps.empty());
  const std::string frame = v->steps[0].frame.url;
  EXPECT_TRUE(serves(frame));
  forget_viewer();
  EXPECT_FALSE(serves(frame));
  EXPECT_TRUE(serves(cover));
  auto again = view(root, id_of('a'), icons);
  EXPECT_NE(again->steps[0].frame.url, frame);
  forget_issued();
  EXPECT_FALSE(serves(cover));
  EXPECT_FALSE(serves(again->steps[0].frame.url));
}

TEST_F(Library, ATextStepsLinkOpensOnlyBehindAShownStepAndOnlyForTheWebOrMail) {
  // Step 1 (shown) carries text steps 3 to 6; step 2 is not redacted and carries 7.
  manifest::Manifest m = manifest_of({.id = id_of('a'), .texts = {}});
  auto text = [](std::uint64_t seq, std::optional<std::string> url) {
    extras::TextStep t{seq, "Read on", {}, {}, {}, {}};
    if (url) t.link = extras::Link{"More", *url};
    return t;
  };
  m.steps[0].after = {text(3, "https://example.com/a"), text(4, "ftp://example.com/f"),
                      text(5, "MAILTO:help@example.com"), text(6, std::nullopt)};
  m.steps[1].redacted = false;
  m.steps[1].after = {text(7, "https://example.com/hidden")};
  file_guide(root, {.id = id_of('a')}, m);
  struct Case {
    std::uint64_t seq;
    std::optional<std::string> link;
  } cases[] = {{3, "https://example.com/a"}, {4, std::nullopt}, {5, "MAILTO:help@example.com"},
               {6, std::nullopt},            {7, std::nullopt}, {1, std::nullopt}, {99, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(text_step_link(root, id_of('a'), c.seq), c.link) << c.seq;
  EXPECT_EQ(text_step_link(root, id_of('b'), 3), std::nullopt) << "no such guide";
}

TEST(SeededHash, EachTableDrawsItsOwnSeed) {
  const SeededHash a = SeededHash::drawn();
  const SeededHash b = SeededHash::drawn();
  EXPECT_NE(a.seed, b.seed);
  EXPECT_NE(a("0123456789abcdef0123456789abcdef"), b("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(a("x"), a(std::string("x")));
}

}  // namespace
}  // namespace recorder_core::session::library
