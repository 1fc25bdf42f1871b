#include "travoline_orlumo/merge.hpp"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/testing/webp_files.hpp"

namespace travoline_orlumo::merge {
namespace {

namespace doc = pqz::doc;
namespace webp_files = recorder_core::capture::webp_files;
using nlohmann::json;

constexpr std::uint32_t kW = 48, kH = 32;

std::vector<std::uint8_t> screenshot(std::uint8_t shade = 0) {
  std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * kW + x) * 4];
      p[0] = std::uint8_t(x * 5 + shade);
      p[1] = std::uint8_t(y * 7 + shade);
      p[2] = std::uint8_t((x ^ y) * 3);
      p[3] = 255;
    }
  return rgba;
}

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Through the frame encoder, at one quality of its ladder.
std::string encoded(const std::vector<std::uint8_t>& rgba, float quality = 90) {
  auto webp = recorder_core::capture::frame::encode_pass(rgba, kW, kH, quality);
  EXPECT_TRUE(webp);
  return webp ? text(*webp) : std::string();
}

// What a frame decodes to, as RGB or RGBA as it holds.
std::vector<std::uint8_t> pixels_of(const std::string& webp, bool alpha) {
  int w = 0, h = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(webp.data());
  std::unique_ptr<std::uint8_t, decltype(&WebPFree)> p(
      alpha ? WebPDecodeRGBA(data, webp.size(), &w, &h) : WebPDecodeRGB(data, webp.size(), &w, &h), &WebPFree);
  return std::vector<std::uint8_t>(p.get(), p.get() + std::size_t(w) * h * (alpha ? 4 : 3));
}

// Exact pixels, so a tile's mean difference is what the test made it.
std::string lossless_rgb(const std::vector<std::uint8_t>& rgb) { return text(webp_files::lossless_webp(rgb, kW, kH, 3)); }

std::string with_alpha(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> see_through = rgba;
  for (std::size_t i = 3; i < see_through.size(); i += 4) see_through[i] = 128;
  return text(webp_files::lossless_webp(see_through, kW, kH, 4));
}

std::string animated() { return text(webp_files::animated_webp(screenshot(), screenshot(90), kW, kH)); }

// A lossless copy of the decoded frame with one tile's pixels moved so its mean difference
// over red, green and blue is exactly `mean`.
std::string tile_off_by(const std::string& frame, unsigned mean) {
  auto rgb = pixels_of(frame, false);
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 16; x < 32; ++x)
      for (int c = 0; c < 3; ++c) {
        std::uint8_t& v = rgb[(std::size_t(y) * kW + x) * 3 + c];
        v = v >= 128 ? std::uint8_t(v - mean) : std::uint8_t(v + mean);
      }
  return lossless_rgb(rgb);
}

doc::Step step(const std::string& uid, std::string title, bool framed = true) {
  doc::Step s;
  s.step_type = "step";
  s.title = std::move(title);
  s.metadata = json{{"stepUid", uid}};
  if (framed) s.media = doc::Media{"media/x.webp", "image/webp", kW, kH, {}};
  return s;
}

// Base, ours and theirs start as the same guide of three framed steps A, B and C.
struct Sides {
  doc::Guide base;
  Version ours, theirs;
  std::string frame;  // every step's frame on both sides
};

Sides sides() {
  Sides s;
  s.frame = encoded(screenshot());
  s.base.id = std::string(32, 'a');
  s.base.title = "Orders";
  s.base.kind = "howto";
  s.base.visibility = "team";
  for (const char* id : {"A", "B", "C"}) s.base.steps.push_back(step(id, std::string("Step ") + id));
  for (Version* v : {&s.ours, &s.theirs}) {
    v->guide = s.base;
    v->frames.assign(3, s.frame);
  }
  return s;
}

doc::Step& in(Version& v, const std::string& uid) {
  for (doc::Step& s : v.guide.steps)
    if (s.metadata->at("stepUid") == uid) return s;
  throw std::runtime_error("no step " + uid);
}
std::size_t at(const Version& v, const std::string& uid) {
  for (std::size_t i = 0; i < v.guide.steps.size(); ++i)
    if (v.guide.steps[i].metadata->at("stepUid") == uid) return i;
  throw std::runtime_error("no step " + uid);
}
void remove(Version& v, const std::string& uid) {
  const std::size_t i = at(v, uid);
  v.guide.steps.erase(v.guide.steps.begin() + std::ptrdiff_t(i));
  v.frames.erase(v.frames.begin() + std::ptrdiff_t(i));
}
void insert(Version& v, std::size_t i, doc::Step s, std::optional<std::string> frame) {
  v.guide.steps.insert(v.guide.steps.begin() + std::ptrdiff_t(i), std::move(s));
  v.frames.insert(v.frames.begin() + std::ptrdiff_t(i), std::move(frame));
}
void move_to(Version& v, const std::string& uid, std::size_t to) {
  const std::size_t i = at(v, uid);
  doc::Step s = v.guide.steps[i];
  auto f = v.frames[i];
  remove(v, uid);
  insert(v, to, std::move(s), std::move(f));
}

struct Outcome {
  std::vector<std::string> titles;  // empty with `conflict`
  bool conflict = false;
  std::function<void(const Version&, const Sides&)> also;
};

TEST(Merge, CasesTable) {
  struct Case {
    std::string meaning;
    std::function<void(Sides&)> change;
    Outcome expected;
  };
  const Outcome conflict{{}, true, nullptr};
  const std::vector<Case> cases = {
      {"nothing changed", [](Sides&) {}, {{"Step A", "Step B", "Step C"}}},
      {"both made the same change: it, positions from 0",
       [](Sides& s) {
         for (Version* v : {&s.ours, &s.theirs}) {
           in(*v, "B").title = "Same";
           for (doc::Step& st : v->guide.steps) st.position = 7;
         }
       },
       {{"Step A", "Same", "Step C"},
        false,
        [](const Version& v, const Sides&) {
          for (std::size_t i = 0; i < v.guide.steps.size(); ++i) EXPECT_EQ(v.guide.steps[i].position, i);
        }}},
      {"different steps edited", [](Sides& s) { in(s.ours, "A").title = "Mine"; in(s.theirs, "C").title = "Theirs"; },
       {{"Mine", "Step B", "Theirs"}}},
      {"one step, different fields",
       [](Sides& s) {
         in(s.ours, "B").title = "Mine";
         in(s.theirs, "B").body_richtext = json{{"type", "doc"}};
       },
       {{"Step A", "Mine", "Step C"},
        false,
        [](const Version& v, const Sides&) { EXPECT_EQ(v.guide.steps[1].body_richtext, (json{{"type", "doc"}})); }}},
      {"one field both ways", [](Sides& s) { in(s.ours, "B").title = "Mine"; in(s.theirs, "B").title = "Theirs"; },
       conflict},
      {"a step without a uid on one side, nothing else changed",
       [](Sides& s) { in(s.theirs, "B").metadata->erase("stepUid"); }, conflict},
      {"a uid that is a number", [](Sides& s) { (*in(s.ours, "C").metadata)["stepUid"] = 3; }, conflict},
      {"two steps of one id in the base", [](Sides& s) { (*s.base.steps[2].metadata)["stepUid"] = "A"; }, conflict},
      {"a frames list shorter than the steps", [](Sides& s) { s.ours.frames.pop_back(); }, conflict},
      {"theirs deleted a step ours only gave a new frame and agent: deleted",
       [](Sides& s) {
         remove(s.theirs, "B");
         s.ours.frames[at(s.ours, "B")] = encoded(screenshot(60));
         (*in(s.ours, "B").metadata)["captureAgent"] = "orlumo 2";
       },
       {{"Step A", "Step C"}}},
      {"theirs deleted a step ours retitled: kept with our frame, after its neighbour",
       [](Sides& s) {
         remove(s.theirs, "B");
         in(s.ours, "B").title = "Kept";
         s.ours.frames[at(s.ours, "B")] = encoded(screenshot(60));
       },
       {{"Step A", "Kept", "Step C"},
        false,
        [](const Version& v, const Sides&) { EXPECT_EQ(v.frames[1], encoded(screenshot(60))); }}},
      {"ours deleted a step theirs retitled: kept",
       [](Sides& s) { remove(s.ours, "C"); in(s.theirs, "C").title = "Theirs"; },
       {{"Step A", "Step B", "Theirs"}}},
      {"both deleted a step", [](Sides& s) { remove(s.ours, "A"); remove(s.theirs, "A"); }, {{"Step B", "Step C"}}},
      {"both added after A: ours right after A, then theirs",
       [](Sides& s) {
         insert(s.ours, 1, step("X", "X"), s.frame);
         insert(s.theirs, 1, step("Y", "Y"), s.frame);
       },
       {{"Step A", "X", "Y", "Step B", "Step C"}}},
      {"an addition ahead of every step", [](Sides& s) { insert(s.ours, 0, step("X", "X"), s.frame); },
       {{"X", "Step A", "Step B", "Step C"}}},
      {"ours moved a step: our order leads", [](Sides& s) { move_to(s.ours, "C", 0); in(s.theirs, "A").title = "T"; },
       {{"Step C", "T", "Step B"}}},
      {"theirs moved a step, ours edited one", [](Sides& s) { move_to(s.theirs, "A", 2); in(s.ours, "B").title = "O"; },
       {{"O", "Step C", "Step A"}}},
      {"both moved the same way", [](Sides& s) { move_to(s.ours, "C", 0); move_to(s.theirs, "C", 0); },
       {{"Step C", "Step A", "Step B"}}},
      {"both moved differently", [](Sides& s) { move_to(s.ours, "C", 0); move_to(s.theirs, "A", 2); }, conflict},
      {"a step on both sides, not in the base, the same", [](Sides& s) {
         insert(s.ours, 3, step("N", "New"), s.frame);
         insert(s.theirs, 3, step("N", "New"), s.frame);
       },
       {{"Step A", "Step B", "Step C", "New"}}},
      {"a step on both sides, not in the base, titled apart", [](Sides& s) {
         insert(s.ours, 3, step("N", "New"), s.frame);
         insert(s.theirs, 3, step("N", "Newer"), s.frame);
       },
       conflict},
      {"one side removed a step's media", [](Sides& s) {
         in(s.ours, "B").media.reset();
         s.ours.frames[1].reset();
       },
       conflict},
      {"annotations added on one side", [](Sides& s) {
         in(s.theirs, "A").media->annotations.push_back(doc::Callout{"c1", 1, 10, 10, "Here"});
       },
       {{"Step A", "Step B", "Step C"},
        false,
        [](const Version& v, const Sides&) { EXPECT_EQ(v.guide.steps[0].media->annotations.size(), 1u); }}},
      {"metadata: ours sets K, theirs as in the base", [](Sides& s) { (*in(s.ours, "A").metadata)["k"] = 1; },
       {{"Step A", "Step B", "Step C"},
        false,
        [](const Version& v, const Sides&) { EXPECT_EQ(v.guide.steps[0].metadata->at("k"), 1); }}},
      {"metadata: both change K apart",
       [](Sides& s) { (*in(s.ours, "A").metadata)["k"] = 1; (*in(s.theirs, "A").metadata)["k"] = 2; }, conflict},
      {"captureAgent apart: ours; ours lacks it: none",
       [](Sides& s) {
         (*in(s.ours, "A").metadata)["captureAgent"] = "ours";
         (*in(s.theirs, "A").metadata)["captureAgent"] = "theirs";
         (*in(s.theirs, "B").metadata)["captureAgent"] = "theirs";
         s.theirs.guide.metadata = json{{"captureAgent", "theirs"}};
       },
       {{"Step A", "Step B", "Step C"},
        false,
        [](const Version& v, const Sides&) {
          EXPECT_EQ(v.guide.steps[0].metadata->at("captureAgent"), "ours");
          EXPECT_FALSE(v.guide.steps[1].metadata->contains("captureAgent"));
          ASSERT_TRUE(v.guide.metadata);
          EXPECT_EQ(*v.guide.metadata, json::object()) << "theirs had an object, so an empty one";
        }}},
      {"kind and visibility changed on the server: ours kept",
       [](Sides& s) {
         s.theirs.guide.kind = "checklist";
         s.theirs.guide.visibility = "private";
         s.theirs.guide.title = "Theirs";
       },
       {{"Step A", "Step B", "Step C"},
        false,
        [](const Version& v, const Sides&) {
          EXPECT_EQ(v.guide.kind, "howto");
          EXPECT_EQ(v.guide.visibility, "team");
          EXPECT_EQ(v.guide.title, "Theirs");
        }}},
      {"the guide's tags changed both ways",
       [](Sides& s) { s.ours.guide.tags = {"a"}; s.theirs.guide.tags = {"b"}; }, conflict},
      {"one screenshot encoded twice: same picture, our bytes",
       [](Sides& s) { s.theirs.frames[0] = encoded(screenshot(), 45); },
       {{"Step A", "Step B", "Step C"},
        false,
        [](const Version& v, const Sides& s) { EXPECT_EQ(v.frames[0], s.frame); }}},
      {"a frame changed on one side", [](Sides& s) { s.theirs.frames[0] = encoded(screenshot(60)); }, conflict},
      {"a tile's mean difference 24: same",
       [](Sides& s) { s.ours.frames[0] = lossless_rgb(pixels_of(s.frame, false)); s.theirs.frames[0] = tile_off_by(s.frame, 24); },
       {{"Step A", "Step B", "Step C"}}},
      {"a tile's mean difference 25: differs",
       [](Sides& s) { s.ours.frames[0] = lossless_rgb(pixels_of(s.frame, false)); s.theirs.frames[0] = tile_off_by(s.frame, 25); },
       conflict},
      {"alpha against none", [](Sides& s) { s.theirs.frames[0] = with_alpha(screenshot()); }, conflict},
      {"animated", [](Sides& s) { s.theirs.frames[0] = animated(); }, conflict},
      {"undecodable", [](Sides& s) { s.ours.frames[2] = "RIFF....WEBPnot a picture"; }, conflict},
      {"a frame on one side only", [](Sides& s) { s.theirs.frames[1].reset(); }, conflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    Sides s = sides();
    c.change(s);
    const Sides before = s;
    auto merged = merge(s.base, std::move(s.ours), std::move(s.theirs));
    if (c.expected.conflict) {
      EXPECT_FALSE(merged);
      continue;
    }
    ASSERT_TRUE(merged);
    std::vector<std::string> titles;
    for (const doc::Step& st : merged->guide.steps) titles.push_back(st.title);
    EXPECT_EQ(titles, c.expected.titles);
    EXPECT_EQ(merged->frames.size(), merged->guide.steps.size());
    if (c.expected.also) c.expected.also(*merged, before);
  }
}

TEST(Merge, FramesOfAPackageFollowTheStepsMediaEntries) {
  pqz::read::Package package;
  package.frames["media/one.webp"] = "one";
  doc::Guide g;
  g.steps = {step("A", "a"), step("B", "b", false), step("C", "c")};
  g.steps[0].media->file = "media/one.webp";
  g.steps[2].media->file = "media/missing.webp";
  EXPECT_EQ(frames_of(g, package), (std::vector<std::optional<std::string>>{"one", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace travoline_orlumo::merge
