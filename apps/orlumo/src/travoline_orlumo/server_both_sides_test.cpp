// Two working copies of one library server, each with its own device: what either side wrote
// survives a sync through the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/testing/scratch.hpp"
#include "library_client/testing/library_server.hpp"
#include "pqz/read.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/sync.hpp"

namespace travoline_orlumo::server {
namespace {

namespace lc = library_client;
namespace store = recorder_core::session::store;
using testing::sync::Copy;
using testing::sync::Sketch;
using testing::sync::SketchStep;

const std::string G(32, '7');

// Every guide of a side, as sketches by id.
using Side = std::map<std::string, Sketch>;

Side side_of(const Copy& c) {
  Side out;
  for (const std::string& id : c.ids())
    if (auto s = testing::sync::read(c.root, id)) out[id] = *s;
  return out;
}

// The server's guides, titles and notes only (its frames are the uploaders' bytes).
Side server_side(const lc::testing::LibraryServer& library) {
  Side out;
  for (const auto& g : library.guides()) {
    pqz::read::MemorySource source{std::span<const std::uint8_t>(g.bytes)};
    auto package = pqz::read::read(source);
    if (!package || package->guides.empty()) continue;
    Sketch s{package->guides[0].guide.title, {}};
    for (const auto& st : package->guides[0].guide.steps) {
      SketchStep step{st.metadata ? st.metadata->value("stepUid", "") : "", st.title, 0, ""};
      if (st.body_richtext) step.note = pqz_import::plain_text(*st.body_richtext);
      s.steps.push_back(step);
    }
    out[g.id.text()] = s;
  }
  return out;
}

// Whether some step of some guide of the side holds the text (as title or note) or the shade.
bool holds_text(const Side& side, const std::string& text) {
  for (const auto& [id, s] : side)
    for (const SketchStep& st : s.steps)
      if (st.title == text || st.note == text) return true;
  return false;
}
bool holds_shade(const Side& side, int shade) {
  for (const auto& [id, s] : side)
    for (const SketchStep& st : s.steps)
      if (st.shade == shade) return true;
  return false;
}

class BothSides : public base::test_files::ScratchTest {
 public:
  std::optional<lc::testing::LibraryServer> library;
  std::optional<Copy> a, b;

  void SetUp() override {
    ScratchTest::SetUp();
    library.emplace();
    a.emplace(*library, dir_ / "a", "Desk");
    b.emplace(*library, dir_ / "b", "Laptop");
  }
  void TearDown() override {
    a.reset();
    b.reset();
    library.reset();
    ScratchTest::TearDown();
  }
  // Passes of B then A until a round asks nothing but the two lists.
  bool quiet(int rounds = 8) {
    for (int i = 0; i < rounds; ++i) {
      const std::size_t before = library->log().size();
      if (!b->sync() || !a->sync()) return false;
      if (library->log().size() == before + 2) return true;
    }
    return false;
  }
  Sketch current(Copy& c, const std::string& id) {
    auto s = testing::sync::read(c.root, id);
    EXPECT_TRUE(s) << "no guide " << id;
    return s.value_or(Sketch{});
  }
  void remove_guide(Copy& c, const std::string& id) {
    ASSERT_TRUE(store::delete_guide(c.root, id));
    if (auto it = c.guides.find(id); it != c.guides.end()) it->second.deleted = true;
  }
};

SketchStep& step_of(Sketch& s, const std::string& uid) {
  for (SketchStep& st : s.steps)
    if (st.uid == uid) return st;
  throw std::runtime_error("no step " + uid);
}

TEST_F(BothSides, NothingEitherSideWroteIsLost) {
  struct Row {
    std::string meaning;
    std::function<void(Sketch& ours)> a_edit;   // none: A deletes the guide
    std::function<void(Sketch& theirs)> b_edit;  // none: B deletes the guide
    std::vector<std::string> a_wrote, b_wrote;
    std::vector<int> a_shades, b_shades;
    bool kept_here = false;  // what A wrote stays in A only
  };
  const std::vector<Row> rows = {
      {"different steps edited", [](Sketch& s) { step_of(s, "u0").title = "A0"; },
       [](Sketch& s) { step_of(s, "u2").title = "B2"; }, {"A0"}, {"B2"}, {}, {}},
      {"one step, different fields", [](Sketch& s) { step_of(s, "u1").title = "A1"; },
       [](Sketch& s) { step_of(s, "u1").note = "B's note"; }, {"A1"}, {"B's note"}, {}, {}},
      {"one field both ways: kept both", [](Sketch& s) { step_of(s, "u1").title = "A1"; },
       [](Sketch& s) { step_of(s, "u1").title = "B1"; }, {"A1"}, {"B1"}, {}, {}},
      {"delete against edit",
       [](Sketch& s) { s.steps.erase(s.steps.begin() + 1); }, [](Sketch& s) { step_of(s, "u1").title = "B1"; },
       {}, {"B1"}, {}, {}},
      {"reorder against edit", [](Sketch& s) { std::rotate(s.steps.begin(), s.steps.begin() + 2, s.steps.end()); },
       [](Sketch& s) { step_of(s, "u0").title = "B0"; }, {}, {"B0"}, {}, {}},
      {"a frame changed on one side: kept both", [](Sketch& s) { step_of(s, "u0").shade = 5; },
       [](Sketch& s) { step_of(s, "u2").title = "B2"; }, {}, {"B2"}, {5}, {}},
      {"the guide deleted here, edited there", nullptr, [](Sketch& s) { step_of(s, "u2").title = "B2"; }, {},
       {"B2"}, {}, {}},
      {"the guide edited here, deleted there: kept here", [](Sketch& s) { step_of(s, "u2").title = "A2"; }, nullptr,
       {"A2"}, {}, {}, {}, true},
  };
  const Sketch first{"Orders", {{"u0", "Open", 1, ""}, {"u1", "Pick", 2, ""}, {"u2", "Send", 3, ""}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.meaning);
    TearDown();
    SetUp();
    ASSERT_TRUE(testing::sync::save(b->root, G, first));
    ASSERT_TRUE(quiet());
    if (row.a_edit) {
      Sketch s = current(*a, G);
      row.a_edit(s);
      ASSERT_TRUE(a->edit(G, s));
    } else {
      remove_guide(*a, G);
    }
    if (row.b_edit) {
      Sketch s = current(*b, G);
      row.b_edit(s);
      ASSERT_TRUE(b->edit(G, s));
    } else {
      remove_guide(*b, G);
    }
    // B publishes, A syncs, B syncs, until quiet.
    ASSERT_TRUE(quiet());
    const Side in_a = side_of(*a), in_b = side_of(*b), there = server_side(*library);
    for (const std::string& t : row.a_wrote) {
      EXPECT_TRUE(holds_text(in_a, t)) << t;
      EXPECT_EQ(holds_text(in_b, t), !row.kept_here) << t;
      EXPECT_EQ(holds_text(there, t), !row.kept_here) << t;
    }
    for (const std::string& t : row.b_wrote) {
      EXPECT_TRUE(holds_text(in_a, t)) << t;
      EXPECT_TRUE(holds_text(in_b, t)) << t;
      EXPECT_TRUE(holds_text(there, t)) << t;
    }
    for (int shade : row.a_shades) {
      EXPECT_TRUE(holds_shade(in_a, shade)) << shade;
      EXPECT_TRUE(holds_shade(in_b, shade)) << shade;
    }
    if (!row.kept_here) {
      EXPECT_EQ(in_a.size(), in_b.size());
      for (const auto& [id, s] : in_a) {
        ASSERT_TRUE(in_b.contains(id)) << id;
        EXPECT_EQ(s, in_b.at(id));
      }
    }
  }
}

// Seeded edits on both sides, some made before either syncs, then syncs until quiet: the two
// sides and the server agree, and every step text a side wrote survives unless a side that
// held it deleted or overwrote it. `ORLUMO_SYNC_SEEDS` asks for more seeds.
class Edits {
 public:
  Edits(std::uint32_t seed, BothSides& t) : rng_(seed), t_(t), seed_(seed) {}

  void one(Copy& c, const std::string& who) {
    Side mine = side_of(c);
    const int pick = roll(10);
    if (mine.empty() || pick == 0) {
      // A new guide.
      std::string id = fresh_id();
      Sketch s{words(who + " guide"), {}};
      for (int i = 0, n = 1 + roll(3); i < n; ++i) s.steps.push_back(new_step(who));
      ASSERT_TRUE(c.edit(id, s));
      return;
    }
    auto it = std::next(mine.begin(), roll(int(mine.size())));
    const std::string id = it->first;
    Sketch s = it->second;
    if (pick == 1 && mine.size() > 1) {
      for (const SketchStep& st : s.steps) removed_.insert(st.title);
      t_.remove_guide(c, id);
      return;
    }
    SketchStep& st = s.steps[std::size_t(roll(int(s.steps.size())))];
    switch (pick) {
      case 2: s.title = words(who + " title"); break;
      case 3:
      case 4:
        removed_.insert(st.title);
        st.title = words(who + " step");
        written_.insert(st.title);
        break;
      case 5: s.steps.insert(s.steps.begin() + roll(int(s.steps.size()) + 1), new_step(who)); break;
      case 6:
        if (s.steps.size() > 1) {
          removed_.insert(st.title);
          s.steps.erase(s.steps.begin() + (&st - s.steps.data()));
        }
        break;
      case 7:
        if (s.steps.size() > 1) std::swap(s.steps.front(), s.steps.back());
        break;
      default: st.shade = 1 + roll(20); break;
    }
    ASSERT_TRUE(c.edit(id, s));
  }

  void check() {
    const Side in_a = side_of(*t_.a), in_b = side_of(*t_.b), there = server_side(*t_.library);
    std::set<std::string> kept;  // guides kept on one side only
    for (const Copy* c : {&*t_.a, &*t_.b})
      for (const auto& [id, r] : c->guides)
        if (r.keptHere) kept.insert(id);
    for (const auto& [id, s] : in_a) {
      if (kept.contains(id)) continue;
      ASSERT_TRUE(in_b.contains(id)) << seed_ << ": " << id << " " << s;
      EXPECT_EQ(s, in_b.at(id)) << seed_;
      ASSERT_TRUE(there.contains(id)) << seed_ << ": " << id;
      EXPECT_EQ(s.title, there.at(id).title) << seed_;
    }
    for (const auto& [id, s] : in_b) {
      if (!kept.contains(id)) {
        EXPECT_TRUE(in_a.contains(id)) << seed_ << ": " << id << " " << s;
      }
    }
    for (const std::string& text : written_) {
      if (removed_.contains(text)) continue;
      EXPECT_TRUE(holds_text(in_a, text) || holds_text(in_b, text)) << "seed " << seed_ << " lost " << text;
    }
  }

 private:
  int roll(int n) { return int(rng_() % std::uint32_t(n)); }
  std::string words(std::string what) { return what + " " + std::to_string(seed_) + "." + std::to_string(++n_); }
  std::string fresh_id() {
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id.push_back(hex[roll(16)]);
    return id;
  }
  SketchStep new_step(const std::string& who) {
    SketchStep st{"r" + std::to_string(seed_) + "-" + std::to_string(++n_), words(who + " step"), 1 + roll(20), ""};
    written_.insert(st.title);
    return st;
  }

  std::mt19937 rng_;
  BothSides& t_;
  std::uint32_t seed_;
  int n_ = 0;
  std::set<std::string> written_, removed_;
};

TEST_F(BothSides, SeededEditsConverge) {
  std::vector<std::uint32_t> seeds = {1, 2, 3};
  if (const char* more = std::getenv("ORLUMO_SYNC_SEEDS"))
    for (int i = 0, n = std::atoi(more); i < n; ++i) seeds.push_back(std::random_device{}());
  for (std::uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TearDown();
    SetUp();
    Edits edits(seed, *this);
    std::mt19937 order(seed * 7 + 1);
    for (int round = 0; round < 6; ++round) {
      edits.one(*a, "A");
      edits.one(*b, "B");
      if (order() % 2) edits.one(*a, "A");  // both sides edit before either syncs
      ASSERT_FALSE(HasFatalFailure());
      if (order() % 3 == 0) continue;
      ASSERT_TRUE(quiet()) << "seed " << seed;
    }
    ASSERT_TRUE(quiet()) << "seed " << seed;
    edits.check();
  }
}

}  // namespace
}  // namespace travoline_orlumo::server
