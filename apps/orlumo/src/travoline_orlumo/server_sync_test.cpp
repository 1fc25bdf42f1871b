#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "library_client/testing/library_server.hpp"
#include "pqz/testing/archives.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/sync.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
namespace store = recorder_core::session::store;
using testing::sync::Copy;
using testing::sync::Sketch;

const std::string G1(32, '1'), G2(32, '2'), G3(32, '3');
const lc::wire::GuideId& id_of(const std::string& text) {
  static std::map<std::string, lc::wire::GuideId> ids;
  return ids.try_emplace(text, *lc::wire::GuideId::parse(text)).first->second;
}
std::string path_of(const std::string& id) { return "/v1/guides/" + id; }

Sketch sketch(std::string title, std::vector<std::string> steps, int shade = 1) {
  Sketch s{std::move(title), {}};
  int n = 0;
  for (std::string& t : steps) s.steps.push_back({"u" + std::to_string(n++), std::move(t), shade});
  return s;
}
const Sketch kFirst = sketch("Orders", {"Open", "Pick", "Send"});

class SyncPass : public base::test_files::ScratchTest {
 public:
  lc::testing::LibraryServer library;
  std::optional<Copy> a;
  std::filesystem::path other;
  std::size_t marked = 0;  // requests before the pass looked at

  void SetUp() override {
    ScratchTest::SetUp();
    a.emplace(library, dir_ / "a", "Desk");
    other = dir_ / "other";
  }

  // Another device's upload of the guide.
  lc::wire::Etag theirs(const std::string& id, const Sketch& s) {
    return library.put_guide(testing::sync::archive(other, id, s));
  }
  // Here and on the server alike, with its record and base, as after an earlier pass.
  void agreed(const std::string& id, const Sketch& s) {
    ASSERT_TRUE(testing::sync::save(a->root, id, s));
    ASSERT_EQ(a->sync(), Passed(false));
    ASSERT_TRUE(a->guides.contains(id));
  }
  void mark() { marked = library.log().size(); }
  // The requests since the mark: method, guide name and guard.
  std::vector<std::string> requests() const {
    const std::map<std::string, std::string> names = {{G1, "G1"}, {G2, "G2"}, {G3, "G3"}};
    std::vector<std::string> out;
    const auto log = library.log();
    for (std::size_t i = marked; i < log.size(); ++i) {
      std::string line = log[i].method + " ";
      const std::string& p = log[i].path;
      line += p == "/v1/guides" ? "list" : names.count(p.substr(11)) ? names.at(p.substr(11)) : p;
      for (const auto& [name, value] : log[i].headers) {
        if (name == "if-none-match") line += " create";
        if (name == "if-match") line += " if-match";
      }
      out.push_back(line);
    }
    return out;
  }
  std::optional<Sketch> here(const std::string& id) const { return testing::sync::read(a->root, id); }
  std::optional<Sketch> there(const std::string& id) const {
    for (const auto& g : library.guides())
      if (g.id.text() == id) {
        const std::filesystem::path in = dir_ / "look";
        std::filesystem::remove_all(in);
        std::filesystem::create_directories(in);
        pqz::read::MemorySource source{std::span<const std::uint8_t>(g.bytes)};
        auto package = pqz::read::read(source);
        if (!package || package->guides.empty()) return std::nullopt;
        Sketch s{package->guides[0].guide.title, {}};
        for (const auto& st : package->guides[0].guide.steps)
          s.steps.push_back({st.metadata ? st.metadata->value("stepUid", "") : "", st.title, 0});
        return s;
      }
    return std::nullopt;
  }
  // The other guides here, each a copy holding changes.
  std::vector<std::string> copies(const std::vector<std::string>& known) const {
    std::vector<std::string> out;
    for (const std::string& id : a->ids())
      if (std::find(known.begin(), known.end(), id) == known.end()) out.push_back(id);
    return out;
  }
};

std::vector<std::string> titles_of(const std::optional<Sketch>& s) {
  std::vector<std::string> out;
  if (s)
    for (const auto& st : s->steps) out.push_back(st.title);
  return out;
}

struct Row {
  std::string meaning;
  std::function<void(SyncPass&)> given;
  std::vector<std::string> requests;  // of the pass under test
  std::optional<bool> changed;        // the flag; none: the pass fails
  std::function<void(SyncPass&)> then;
};

class SyncPassTable : public SyncPass {
 public:
  void TestBody() override {}
  void run(const Row& row) {
    SetUp();
    row.given(*this);
    if (::testing::Test::HasFatalFailure()) {
      TearDown();
      return;
    }
    mark();
    auto passed = a->sync();
    EXPECT_EQ(requests(), row.requests);
    if (row.changed) {
      EXPECT_EQ(passed, Passed(*row.changed));
    } else {
      EXPECT_FALSE(passed);
    }
    if (row.then) row.then(*this);
    TearDown();
  }
};

TEST(SyncPassRows, EachRowAgainstTheTestLibraryServer) {
  const std::vector<Row> rows = {
      {"an empty server and working copy: one list", [](SyncPass&) {}, {"GET list"}, false,
       [](SyncPass& t) { EXPECT_TRUE(t.a->guides.empty()); }},
      {"a new guide here: one create-only upload, the tag and the saved time before it",
       [](SyncPass& t) { ASSERT_TRUE(testing::sync::save(t.a->root, G1, kFirst)); }, {"GET list", "PUT G1 create"},
       false,
       [](SyncPass& t) {
         ASSERT_EQ(t.library.guides().size(), 1u);
         EXPECT_EQ(t.a->guides.at(G1), (InStep{t.library.guides()[0].etag.text(), store::guide_saved_at(t.a->root, G1), false, false}));
         EXPECT_EQ(titles_of(t.there(G1)), titles_of(kFirst));
         EXPECT_TRUE(agreed(t.a->root, G1));
       }},
      {"unchanged on both sides: nothing but the list", [](SyncPass& t) { t.agreed(G1, kFirst); }, {"GET list"}, false,
       nullptr},
      {"changed on the server only: fetched, the folder replaced",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         t.theirs(G1, sketch("Orders", {"Open", "Pick", "Send", "Wait"}));
       },
       {"GET list", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Open", "Pick", "Send", "Wait"}));
         EXPECT_EQ(t.a->guides.at(G1).etag, t.library.guides()[0].etag.text());
         EXPECT_EQ(t.a->guides.at(G1).savedAt, store::guide_saved_at(t.a->root, G1));
       }},
      {"changed here only: uploaded with if-match",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Open", "Pick", "Post"})));
       },
       {"GET list", "PUT G1 if-match"}, false,
       [](SyncPass& t) { EXPECT_EQ(titles_of(t.there(G1)), (std::vector<std::string>{"Open", "Pick", "Post"})); }},
      {"changed on both sides, other steps: merged, uploaded against theirs",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Open here", "Pick", "Send"})));
         t.theirs(G1, sketch("Orders", {"Open", "Pick", "Send there"}));
       },
       {"GET list", "GET G1", "PUT G1 if-match"}, true,
       [](SyncPass& t) {
         const std::vector<std::string> both = {"Open here", "Pick", "Send there"};
         EXPECT_EQ(titles_of(t.here(G1)), both);
         EXPECT_EQ(titles_of(t.there(G1)), both);
         EXPECT_EQ(t.a->guides.at(G1).etag, t.library.guides()[0].etag.text());
         EXPECT_EQ(t.a->guides.at(G1).savedAt, store::guide_saved_at(t.a->root, G1));
         EXPECT_TRUE(t.copies({G1}).empty());
       }},
      {"a conflict: one copy of ours, the id holds theirs",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Mine", "Pick", "Send"})));
         t.theirs(G1, sketch("Orders", {"Theirs", "Pick", "Send"}));
       },
       {"GET list", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Theirs", "Pick", "Send"}));
         auto copies = t.copies({G1});
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(titles_of(t.here(copies[0])), (std::vector<std::string>{"Mine", "Pick", "Send"}));
         EXPECT_NE(t.here(copies[0])->title.find("Desk"), std::string::npos) << t.here(copies[0])->title;
       }},
      {"both sides hold it, no record or base: kept both",
       [](SyncPass& t) {
         ASSERT_TRUE(testing::sync::save(t.a->root, G1, kFirst));
         t.theirs(G1, sketch("Orders", {"Theirs"}));
       },
       {"GET list", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Theirs"}));
         ASSERT_EQ(t.copies({G1}).size(), 1u);
       }},
      {"a merged upload met by 412: merged here, theirs' tag, no saved time, no copy",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Open here", "Pick", "Send"})));
         const auto theirs = t.theirs(G1, sketch("Orders", {"Open", "Pick", "Send there"}));
         auto moved = testing::sync::archive(t.other, G1, sketch("Orders", {"Open", "Pick", "Send later"}));
         t.library.before("PUT", path_of(G1), [moved](lc::testing::LibraryServer& s) { s.put_guide(moved); });
         (void)theirs;
       },
       {"GET list", "GET G1", "PUT G1 if-match"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Open here", "Pick", "Send there"}));
         EXPECT_FALSE(t.a->guides.at(G1).savedAt);
         EXPECT_NE(t.a->guides.at(G1).etag, t.library.guides()[0].etag.text()) << "theirs', not the newest";
         EXPECT_TRUE(t.copies({G1}).empty());
       }},
      {"a copy that cannot be made: no fetch, folder and record stay",
       [](SyncPass& t) {
         ASSERT_TRUE(testing::sync::save(t.a->root, G1, kFirst));
         t.theirs(G1, sketch("Orders", {"Theirs"}));
         // A frame's place taken by a folder: the copy cannot carry it.
         for (const auto& e : std::filesystem::directory_iterator(t.a->root / G1))
           if (e.path().extension() == ".webp") {
             std::filesystem::remove(e.path());
             std::filesystem::create_directory(e.path());
             break;
           }
       },
       {"GET list", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_TRUE(t.copies({G1}).empty());
         EXPECT_FALSE(t.a->guides.contains(G1));
         auto held = store::guide_held(t.a->root, G1);
         ASSERT_TRUE(held);
         EXPECT_TRUE(std::holds_alternative<store::Readable>(*held)) << "still ours";
         EXPECT_EQ(std::get<store::Readable>(*held).manifest.steps.size(), 3u);
       }},
      {"a save between the read and the filing: kept, the record unchanged",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         t.theirs(G1, sketch("Orders", {"Open", "Pick", "Send", "Wait"}));
         const std::filesystem::path root = t.a->root;
         t.library.before("GET", path_of(G1), [root](lc::testing::LibraryServer&) {
           ASSERT_TRUE(testing::sync::save(root, G1, sketch("Orders", {"Saved", "Pick", "Send"})));
         });
       },
       {"GET list", "GET G1"}, false,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Saved", "Pick", "Send"}));
         EXPECT_NE(t.a->guides.at(G1).etag, t.library.guides()[0].etag.text());
       }},
      {"gone from the server, unchanged here: deleted here, record removed",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         t.library.remove_guide(id_of(G1));
       },
       {"GET list"}, true,
       [](SyncPass& t) {
         EXPECT_FALSE(store::guide_held(t.a->root, G1));
         EXPECT_FALSE(t.a->guides.contains(G1));
       }},
      {"gone from the server, changed here: kept here, no request",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         t.library.remove_guide(id_of(G1));
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Mine"})));
       },
       {"GET list"}, false,
       [](SyncPass& t) {
         EXPECT_EQ(t.a->guides.at(G1), (InStep{std::nullopt, store::guide_saved_at(t.a->root, G1), false, true}));
         t.mark();
         EXPECT_EQ(t.a->sync(), Passed(false));
         EXPECT_EQ(t.requests(), (std::vector<std::string>{"GET list"})) << "left alone until saved again";
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Mine", "More"})));
         t.mark();
         EXPECT_EQ(t.a->sync(), Passed(false));
         EXPECT_EQ(t.requests(), (std::vector<std::string>{"GET list", "PUT G1 create"}));
         EXPECT_FALSE(t.a->guides.at(G1).keptHere);
       }},
      {"kept here, changed, and back on the server: kept both",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         t.library.remove_guide(id_of(G1));
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Mine"})));
         ASSERT_EQ(t.a->sync(), Passed(false));
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Mine", "Later"})));
         t.theirs(G1, sketch("Orders", {"Back"}));
       },
       {"GET list", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Back"}));
         auto copies = t.copies({G1});
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(titles_of(t.here(copies[0])), (std::vector<std::string>{"Mine", "Later"}));
       }},
      {"deleted here, the server at the agreed tag: one guarded delete",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(store::delete_guide(t.a->root, G1));
         t.a->guides.at(G1).deleted = true;
       },
       {"GET list", "DELETE G1 if-match"}, false,
       [](SyncPass& t) {
         EXPECT_TRUE(t.library.guides().empty());
         EXPECT_FALSE(t.a->guides.contains(G1));
       }},
      {"deleted here, the delete answered 404: done",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(store::delete_guide(t.a->root, G1));
         t.a->guides.at(G1).deleted = true;
         t.library.answer("DELETE", path_of(G1), 404, lc::wire::ErrorBody{"not-found", std::nullopt});
       },
       {"GET list", "DELETE G1 if-match"}, false, [](SyncPass& t) { EXPECT_FALSE(t.a->guides.contains(G1)); }},
      {"deleted here, the delete met by 412: fetched back",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(store::delete_guide(t.a->root, G1));
         t.a->guides.at(G1).deleted = true;
         t.library.answer("DELETE", path_of(G1), 412, lc::wire::ErrorBody{"changed", std::nullopt});
       },
       {"GET list", "DELETE G1 if-match", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), titles_of(kFirst));
         EXPECT_FALSE(t.a->guides.at(G1).deleted);
       }},
      {"deleted here, changed on the server since: no delete, fetched back",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(store::delete_guide(t.a->root, G1));
         t.a->guides.at(G1).deleted = true;
         t.theirs(G1, sketch("Orders", {"Newer"}));
       },
       {"GET list", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Newer"}));
         EXPECT_FALSE(t.a->guides.at(G1).deleted);
       }},
      {"a record marked deleted the server no longer lists: dropped",
       [](SyncPass& t) { t.a->guides[G2] = InStep{std::string(64, 'e'), 5, true, false}; }, {"GET list"}, false,
       [](SyncPass& t) { EXPECT_TRUE(t.a->guides.empty()); }},
      {"open for editing: neither uploaded, fetched nor deleted",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Mine"})));
         t.agreed(G2, kFirst);
         ASSERT_TRUE(store::delete_guide(t.a->root, G2));
         t.theirs(G2, sketch("Orders", {"Theirs"}));
         t.a->editing = [](std::string_view id) { return id == G1 || id == G2; };
       },
       {"GET list"}, false,
       [](SyncPass& t) { EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Mine"})); }},
      {"a list naming an id twice: the later entry",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         lc::wire::GuideSummary first{id_of(G1), "Orders", 3, "2026-01-01T00:00:00Z", *lc::wire::Etag::parse(std::string(64, 'f')), std::nullopt};
         lc::wire::GuideSummary later = first;
         later.etag = *lc::wire::Etag::parse(*t.a->guides.at(G1).etag);
         t.library.answer("GET", "/v1/guides", 200, *lc::wire::written(lc::wire::GuideList{{first, later}}));
       },
       {"GET list"}, false, nullptr},
      {"an upload answered 401: the pass ends, the guides after it untouched",
       [](SyncPass& t) {
         ASSERT_TRUE(testing::sync::save(t.a->root, G1, kFirst));
         ASSERT_TRUE(testing::sync::save(t.a->root, G2, kFirst));
         t.library.answer("PUT", path_of(G1), 401, lc::wire::ErrorBody{"not-paired", std::nullopt});
       },
       {"GET list", "PUT G1 create"}, std::nullopt, [](SyncPass& t) { EXPECT_TRUE(t.a->guides.empty()); }},
      {"an upload answered 404 or a refusal: skipped, tried again next pass",
       [](SyncPass& t) {
         ASSERT_TRUE(testing::sync::save(t.a->root, G1, kFirst));
         ASSERT_TRUE(testing::sync::save(t.a->root, G2, kFirst));
         t.library.answer("PUT", path_of(G1), 404, lc::wire::ErrorBody{"not-found", std::nullopt});
         t.library.answer("PUT", path_of(G2), 409, lc::wire::ErrorBody{"too-many-guides", std::nullopt});
       },
       {"GET list", "PUT G1 create", "PUT G2 create"}, false,
       [](SyncPass& t) {
         EXPECT_TRUE(t.a->guides.empty());
         t.mark();
         EXPECT_EQ(t.a->sync(), Passed(false));
         EXPECT_EQ(t.requests(), (std::vector<std::string>{"GET list", "PUT G1 create", "PUT G2 create"}));
       }},
      {"two fetched, then a drop: their records kept, the failure",
       [](SyncPass& t) {
         t.theirs(G1, kFirst);
         t.theirs(G2, kFirst);
         t.theirs(G3, kFirst);
         t.library.drop("GET", path_of(G3));
       },
       {"GET list", "GET G1", "GET G2", "GET G3"}, std::nullopt,
       [](SyncPass& t) {
         EXPECT_TRUE(t.a->guides.contains(G1));
         EXPECT_TRUE(t.a->guides.contains(G2));
         EXPECT_FALSE(t.a->guides.contains(G3));
       }},
      {"an archive that is not pqz: nothing changes, fetched again next pass",
       [](SyncPass& t) { t.library.put_raw(id_of(G1), {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'}); },
       {"GET list", "GET G1"}, false,
       [](SyncPass& t) {
         EXPECT_TRUE(t.a->ids().empty());
         EXPECT_TRUE(t.a->guides.empty());
         t.mark();
         (void)t.a->sync();
         EXPECT_EQ(t.requests(), (std::vector<std::string>{"GET list", "GET G1"}));
       }},
      {"an archive of a newer format: nothing changes",
       [](SyncPass& t) {
         pqz::testing::Content content{{pqz::testing::guide(G1, 1, false)}, {}};
         pqz::doc::Envelope newer = pqz::testing::envelope_of(content);
         newer.format_version += 1;
         t.library.put_raw(id_of(G1), pqz::testing::build(pqz::testing::crafted(content, newer)));
       },
       {"GET list", "GET G1"}, false, [](SyncPass& t) { EXPECT_TRUE(t.a->ids().empty()); }},
      {"theirs without step uids: kept both",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Mine", "Pick", "Send"})));
         Sketch bare = sketch("Orders", {"Open", "Pick", "Send", "Theirs"});
         for (auto& st : bare.steps) st.uid.clear();
         t.theirs(G1, bare);
       },
       {"GET list", "GET G1"}, true,
       [](SyncPass& t) {
         EXPECT_EQ(titles_of(t.here(G1)), (std::vector<std::string>{"Open", "Pick", "Send", "Theirs"}));
         auto copies = t.copies({G1});
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_EQ(titles_of(t.here(copies[0])), (std::vector<std::string>{"Mine", "Pick", "Send"}));
       }},
      {"an ETag that is not the body's: the pass stops, nothing changes",
       [](SyncPass& t) {
         t.theirs(G1, kFirst);
         t.library.retag("GET", path_of(G1), "\"" + std::string(64, 'c') + "\"");
       },
       {"GET list", "GET G1"}, std::nullopt,
       [](SyncPass& t) {
         EXPECT_TRUE(t.a->ids().empty());
         EXPECT_TRUE(t.a->guides.empty());
       }},
      {"a list holding a 31-digit id: the pass stops, nothing changes",
       [](SyncPass& t) {
         t.agreed(G1, kFirst);
         t.library.remove_guide(id_of(G1));
         t.library.answer("GET", "/v1/guides", 200,
                          R"({"guides":[{"id":")" + std::string(31, '1') +
                              R"(","title":"x","steps":1,"updatedAt":"2026-01-01T00:00:00Z","etag":")" +
                              std::string(64, 'a') + R"(","coverHash":null}]})");
       },
       {"GET list"}, std::nullopt,
       [](SyncPass& t) {
         EXPECT_TRUE(store::guide_held(t.a->root, G1)) << "not deleted on a list it could not read";
         EXPECT_TRUE(t.a->guides.contains(G1));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.meaning);
    SyncPassTable t;
    t.run(row);
  }
}

// A base that cannot be written whole leaves the one before it: a torn base would make the next
// pass keep both versions of a guide changed on one side only.
TEST_F(SyncPass, ABaseThatCannotBeWrittenWholeLeavesTheOneBeforeIt) {
  SyncPass& t = *this;
  t.agreed(G1, kFirst);
  auto newer = server::agreed(t.a->root, G1);
  ASSERT_TRUE(newer);
  newer->title = "Orders, newer";
  {
    base::files::HookedFs failing([](base::files::Op op, std::string_view) { return op == base::files::Op::write ? EIO : 0; });
    auto scoped = base::files::fs_seam().scoped(failing);
    keep_agreed(t.a->root, G1, *newer);
  }
  auto kept = server::agreed(t.a->root, G1);
  ASSERT_TRUE(kept) << "the base was torn";
  EXPECT_EQ(kept->title, "Orders");
  keep_agreed(t.a->root, G1, *newer);
  EXPECT_EQ(server::agreed(t.a->root, G1)->title, "Orders, newer");
}

// A program killed between two of a merge's local writes leaves what it wrote and the records
// of the pass before; the next pass still ends with both sides' edits and no copy.
class CutPass : public SyncPass {
 public:
  void TestBody() override {}
  using SyncPass::TearDown;
};

TEST(SyncPassCut, AMergeCutBeforeAnyOfItsWritesEndsMergedOnTheNextPass) {
  const std::vector<std::string> both = {"Open here", "Pick", "Send there"};
  bool whole = false;
  for (int cut = 1; !whole && cut < 20; ++cut) {
    SCOPED_TRACE("cut before write " + std::to_string(cut));
    CutPass t;
    t.SetUp();
    t.agreed(G1, kFirst);
    ASSERT_TRUE(t.a->edit(G1, sketch("Orders", {"Open here", "Pick", "Send"})));
    t.theirs(G1, sketch("Orders", {"Open", "Pick", "Send there"}));
    const auto records = t.a->guides;

    int writes = 0;
    Sync sync;
    sync.client = &*t.a->client;
    sync.root = t.a->root;
    sync.device = t.a->device;
    sync.guides = &t.a->guides;
    sync.under_pairing = [&](const std::function<void()>& write) {
      if (++writes >= cut) return false;
      write();
      return true;
    };
    (void)pass(sync);
    whole = !sync.stale;
    if (!whole) t.a->guides = records;  // never written back

    EXPECT_TRUE(t.a->settle());
    EXPECT_EQ(titles_of(t.here(G1)), both);
    EXPECT_EQ(titles_of(t.there(G1)), both);
    EXPECT_TRUE(t.copies({G1}).empty());
    t.TearDown();
  }
  EXPECT_TRUE(whole) << "the pass never ended";
}

}  // namespace
}  // namespace travoline_orlumo::server
