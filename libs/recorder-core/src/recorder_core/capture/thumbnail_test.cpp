#include "recorder_core/capture/thumbnail.hpp"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include "base/ids.hpp"
#include "recorder_core/capture/never/platform/fake.hpp"
#include "recorder_core/capture/thumbnail/platform.hpp"
#include "recorder_core/capture/thumbnail/platform/fake.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::thumbnail {
namespace {

using platform::FakeIcons;

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

Pixels blank(std::uint32_t w, std::uint32_t h) { return {std::vector<std::uint8_t>(std::size_t(w) * h * 4), w, h}; }
void put(Pixels& p, std::uint32_t x, std::uint32_t y, Rgba c) {
  std::uint8_t* at = p.rgba.data() + (std::size_t(y) * p.width + x) * 4;
  at[0] = c.r, at[1] = c.g, at[2] = c.b, at[3] = c.a;
}
Rgba at(const Pixels& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* a = p.rgba.data() + (std::size_t(y) * p.width + x) * 4;
  return {a[0], a[1], a[2], a[3]};
}
void square(Pixels& p, std::uint32_t from, std::uint32_t to, Rgba c) {
  for (std::uint32_t y = from; y < to; ++y)
    for (std::uint32_t x = from; x < to; ++x) put(p, x, y, c);
}

// The size a WebP file says it is, or none when it does not read.
std::optional<std::pair<int, int>> size_of(const std::vector<std::uint8_t>& webp) {
  int w = 0, h = 0;
  if (!WebPGetInfo(webp.data(), webp.size(), &w, &h)) return std::nullopt;
  return std::pair{w, h};
}
std::optional<std::pair<int, int>> size_of(const shell::Bytes& webp) {
  return size_of(std::vector<std::uint8_t>(webp.begin(), webp.end()));
}

TEST(Thumbnail, EncodedRefusesWhatIsNotAWholePicture) {
  Pixels short_one = blank(10, 10);
  short_one.rgba.pop_back();
  EXPECT_EQ(encoded(blank(0, 10)), std::nullopt);
  EXPECT_EQ(encoded(blank(10, 0)), std::nullopt);
  EXPECT_EQ(encoded(short_one), std::nullopt);
  EXPECT_EQ(encoded(Pixels{{}, 100000, 100000}), std::nullopt);
}

TEST(Thumbnail, EncodedDecodesToTheAskedSize) {
  Pixels p = blank(30, 20);
  square(p, 0, 20, {200, 10, 10, 128});
  p.rgba.resize(p.rgba.size() + 7, 255);  // extra bytes are no part of it
  auto webp = encoded(p);
  ASSERT_TRUE(webp);
  EXPECT_EQ(size_of(*webp), std::pair(30, 20));
  WebPBitstreamFeatures features;
  ASSERT_EQ(WebPGetFeatures(webp->data(), webp->size(), &features), VP8_STATUS_OK);
  EXPECT_TRUE(features.has_alpha);
  EXPECT_EQ(features.format, 1) << "lossy";
}

TEST(Thumbnail, FilledCropsToTheVisibleSquare) {
  const Rgba red{255, 0, 0, 255};
  Pixels centred = blank(64, 64);
  square(centred, 16, 48, red);
  Pixels faint = centred;
  put(faint, 0, 0, {0, 0, 255, 16});
  Pixels just_visible = centred;
  put(just_visible, 0, 0, {0, 0, 255, 17});
  Pixels full_width = blank(64, 64);
  for (std::uint32_t x = 0; x < 64; ++x) put(full_width, x, 30, red);
  Pixels with_extra = centred;
  with_extra.rgba.resize(with_extra.rgba.size() + 64 * 4 + 3, 255);
  Pixels short_one = centred;
  short_one.rgba.pop_back();

  struct Case {
    const char* meaning;
    Pixels in;
    std::function<void(const Pixels&)> check;
  };
  const auto unchanged = [](const Pixels& in) { return [in](const Pixels& out) { EXPECT_EQ(out, in); }; };
  // The square fills the picture; the first row and column still take in a little of the
  // margin above and left of it (sampled from the top and left edge, as far as 0).
  const auto all_red = [&](const Pixels& out) {
    ASSERT_EQ(out.width, 64u);
    ASSERT_EQ(out.rgba.size(), 64u * 64 * 4);
    EXPECT_EQ(at(out, 0, 0), (Rgba{255, 0, 0, 143}));
    for (std::uint32_t i = 1; i < 64; ++i) {
      ASSERT_EQ(at(out, i, 0), (Rgba{255, 0, 0, 191})) << i;
      ASSERT_EQ(at(out, 0, i), (Rgba{255, 0, 0, 191})) << i;
    }
    for (std::uint32_t y = 1; y < 64; ++y)
      for (std::uint32_t x = 1; x < 64; ++x) ASSERT_EQ(at(out, x, y), red) << x << "," << y;
  };
  const std::vector<Case> cases = {
      {"a centred 32 square fills the picture", centred, all_red},
      {"alpha 16 is margin", faint, all_red},
      {"alpha 17 is artwork: the box reaches the corner",
       just_visible,
       [&](const Pixels& out) {
         EXPECT_EQ(at(out, 0, 0).a, 17);
         EXPECT_EQ(at(out, 63, 63), red);
         EXPECT_EQ(at(out, 63, 0).a, 0);
       }},
      {"extra trailing bytes are ignored", with_extra, all_red},
      {"a span across the whole width", full_width, unchanged(full_width)},
      {"nothing visible", blank(64, 64), unchanged(blank(64, 64))},
      {"shorter than its size", short_one, unchanged(short_one)},
      {"no height", blank(64, 0), unchanged(blank(64, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    c.check(filled(c.in));
  }
}

TEST(Thumbnail, FilledBlendsByAlphaAndSamplesFromTheEdge) {
  // A 2 × 2 artwork in a 4 × 4 picture: the first output pixel takes a quarter of row and
  // column 0 (transparent) and three quarters of the artwork's first pixel, by weight.
  Pixels p = blank(4, 4);
  put(p, 1, 1, {10, 20, 30, 255});
  put(p, 2, 1, {200, 0, 0, 255});
  put(p, 1, 2, {0, 200, 0, 255});
  put(p, 2, 2, {0, 0, 200, 51});
  const Pixels out = filled(p);
  EXPECT_EQ(at(out, 0, 0), (Rgba{10, 20, 30, 143}));  // 0.5625 × 255 = 143.4
  // Three parts the first pixel to one of the second: 57.5, 15 and 22.5, halves rounded up.
  EXPECT_EQ(at(out, 1, 0), (Rgba{58, 15, 23, 191}));
  // The faint blue pixel adds little blue: its colour counts by its alpha.
  EXPECT_EQ(at(out, 1, 1), (Rgba{45, 51, 20, 242}));
}

TEST(Thumbnail, DrawnUndoesThePremultiplication) {
  struct Case {
    Rgba premultiplied;
    Rgba straight;
  };
  const std::vector<Case> cases = {
      {{128, 0, 0, 128}, {255, 0, 0, 128}},
      {{50, 60, 70, 200}, {64, 77, 89, 200}},
      {{200, 0, 0, 100}, {255, 0, 0, 100}},  // more than alpha: at most 255
      {{10, 20, 30, 0}, {0, 0, 0, 0}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}},
  };
  for (const Case& c : cases) {
    const auto& [r, g, b, a] = c.premultiplied;
    auto got = platform::drawn(FakeIcons::filled_with(r, g, b, a));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 64u);
    EXPECT_EQ(at(*got, 63, 63), c.straight) << int(r) << "," << int(g) << "," << int(b) << "," << int(a);
  }
  EXPECT_EQ(platform::drawn(std::vector<std::uint8_t>(64 * 64 * 4 - 1)), std::nullopt);
}

// The icons and installed apps in memory, and nothing held.
class Holding : public ::testing::Test {
 protected:
  std::shared_ptr<FakeIcons> icons_ = std::make_shared<FakeIcons>();
  base::Seam<platform::IconSystem>::Scoped scoped_icons_ = platform::icons_seam().scoped(icons_);
  std::shared_ptr<never::platform::FakeApps> apps_ = std::make_shared<never::platform::FakeApps>();
  base::Seam<never::platform::Apps>::Scoped scoped_apps_ = never::platform::apps_seam().scoped(apps_);
  std::shared_ptr<shell::platform::Headless> headless_ = shell::platform::Headless::make({});
  shell::App app_ = *shell::Builder().build(shell::Context{}, headless_);

  Holding() { reset_for_tests(); }
  ~Holding() override { reset_for_tests(); }

  shell::Response load(const std::string& url) { return serve(app_, shell::Request{.url = url}); }
  static Pixels icon(std::uint8_t shade) {
    Pixels p = blank(64, 64);
    square(p, 0, 64, {shade, shade, shade, 255});
    return p;
  }
};

// 404 with nothing else.
bool missing(const shell::Response& r) { return r.status == 404 && r.headers.empty() && r.body.empty(); }

TEST_F(Holding, APreviewLoadsOnceAndAnIconAgainAndAgain) {
  const auto gen = begin_read(Read::window);
  const auto preview = hold_window(gen, 5, icon(10));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->id, 5u);
  ASSERT_TRUE(preview->url.starts_with("qxthumb://localhost/"));
  EXPECT_TRUE(base::ids::is_id(std::string_view(preview->url).substr(20)));

  const auto first = load(preview->url);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.headers, (decltype(first.headers){{"Content-Type", "image/webp"}, {"Cache-Control", "no-store"}}));
  EXPECT_EQ(size_of(first.body), std::pair(64, 64));
  EXPECT_TRUE(missing(load(preview->url)));

  const auto urls = hold_icons({icon(20), std::nullopt, icon(30)});
  ASSERT_EQ(urls.size(), 3u);
  ASSERT_TRUE(urls[0] && urls[2]);
  EXPECT_EQ(urls[1], std::nullopt);
  const auto again = load(*urls[0]);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(load(*urls[0]).body, again.body);
  EXPECT_NE(load(*urls[2]).body, again.body);
}

TEST_F(Holding, ANewerReadVoidsTheOlderPreviewsOfItsKind) {
  const auto first = begin_read(Read::window);
  const auto display_gen = begin_read(Read::display);
  const auto old = hold_window(first, 1, icon(10));
  const auto display = hold_display(display_gen, 9, icon(10), false);
  ASSERT_TRUE(old && display);
  const auto second = begin_read(Read::window);
  EXPECT_GT(second, first);
  EXPECT_TRUE(missing(load(old->url)));
  EXPECT_EQ(hold_window(first, 2, icon(10)), std::nullopt) << "a picture of the older read";
  EXPECT_TRUE(hold_window(second, 2, icon(10)));
  EXPECT_EQ(load(display->url).status, 200) << "a window read leaves display previews";
}

TEST_F(Holding, SeveralDisplaysGetATileOfTheSamePicture) {
  const auto gen = begin_read(Read::display);
  const auto one = hold_display(gen, 9, icon(10), false);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->display, 9u);
  EXPECT_EQ(one->tile, std::nullopt);
  const auto two = hold_display(gen, 10, icon(10), true);
  ASSERT_TRUE(two && two->tile);
  EXPECT_NE(*two->tile, two->url);
  const auto a = load(two->url);
  const auto b = load(*two->tile);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, b.body);
  EXPECT_TRUE(missing(load(*two->tile)));
  EXPECT_EQ(shell::Json(base::json::to_ordered(*one)).dump(),
            shell::Json({{"display", 9}, {"url", one->url}, {"tile", nullptr}}).dump());
}

TEST_F(Holding, PathsThatAreNotOneIdAreNotLookedUp) {
  const auto url = hold_icons({icon(10)})[0];
  ASSERT_TRUE(url);
  const std::string id = url->substr(20);
  std::string upper = id;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string url;
    int status;
  };
  const std::vector<Case> cases = {
      {"qxthumb://localhost/" + id, 200},
      {"qxthumb://localhost///" + id, 200},
      {"qxthumb://localhost/" + id + "?size=2#top", 200},
      {"qxthumb://elsewhere/" + id, 200},
      {"qxthumb://localhost/" + upper, 404},
      {"qxthumb://localhost/" + id.substr(1), 404},
      {"qxthumb://localhost/" + id + "0", 404},
      {"qxthumb://localhost/" + id + "/", 404},
      {"qxthumb://localhost/../" + id, 404},
      {"qxthumb://localhost/", 404},
      {"qxthumb://localhost", 404},
      {"qxthumb://localhost?" + id, 404},
      {"qxthumb://localhost/" + std::string(32, '0'), 404},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.url).status, c.status) << c.url;
}

TEST_F(Holding, EachOfferReplacesTheIconsBefore) {
  const auto before = hold_icons({icon(10)});
  const auto after = hold_icons({icon(10)});
  ASSERT_TRUE(before[0] && after[0]);
  EXPECT_NE(before[0], after[0]);
  EXPECT_TRUE(missing(load(*before[0])));
  EXPECT_EQ(load(*after[0]).status, 200);
}

TEST_F(Holding, TheChosenIconStaysWhileTheProcessDoes) {
  icons_->set_icon_of(7, FakeIcons::filled_with(128, 0, 0, 128));
  icons_->set_icon_of(8, FakeIcons::filled_with(0, 128, 0, 255));
  const auto first = hold_chosen(7);
  ASSERT_TRUE(first);
  EXPECT_EQ(hold_chosen(7), first);
  EXPECT_EQ(icons_->drawn_of(), 1);
  const auto other = hold_chosen(8);
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_TRUE(missing(load(*first)));
  EXPECT_EQ(load(*other).status, 200);
  EXPECT_EQ(load(*other).status, 200);
  EXPECT_EQ(hold_chosen(9), std::nullopt) << "no icon";
  EXPECT_EQ(load(*other).status, 200) << "a failed draw keeps the icon held";
}

TEST_F(Holding, ListedIconsAreReusedAndThoseOfAppsNoLongerListedGo) {
  icons_->set_icon_at("/Applications/Vault.app", FakeIcons::filled_with(0, 0, 255, 255));
  icons_->set_icon_at("/Applications/Editor.app", FakeIcons::filled_with(0, 255, 0, 255));
  const auto first = hold_listed({{"com.example.vault", "/Applications/Vault.app"},
                                  {"com.example.editor", "/Applications/Editor.app"},
                                  {"com.example.gone", std::nullopt},
                                  {"com.example.blank", "/Applications/Blank.app"}});
  ASSERT_EQ(first.size(), 4u);
  ASSERT_TRUE(first[0] && first[1]);
  EXPECT_EQ(first[2], std::nullopt) << "no install path";
  EXPECT_EQ(first[3], std::nullopt) << "no icon at the path";
  EXPECT_EQ(icons_->drawn_at(), 3);

  const auto second = hold_listed({{"com.example.vault", "/Applications/Vault.app"}});
  EXPECT_EQ(second, (std::vector<std::optional<std::string>>{first[0]}));
  EXPECT_EQ(icons_->drawn_at(), 3) << "a held icon is not drawn again";
  EXPECT_EQ(load(*first[0]).status, 200);
  EXPECT_TRUE(missing(load(*first[1])));
}

TEST_F(Holding, AnAppIconIsTheInstalledAppsIconFilled) {
  EXPECT_EQ(app_icon("com.example.vault"), std::nullopt) << "not installed";
  apps_->set_bundles({{"/Applications/Vault.app", {.bundle = "com.example.vault"}, std::nullopt},
                      {"/Applications/Blank.app", {.bundle = "com.example.blank"}, std::nullopt}});
  EXPECT_EQ(app_icon("com.example.blank"), std::nullopt) << "no icon";
  Pixels small = blank(64, 64);
  square(small, 16, 48, {0, 0, 255, 255});
  std::vector<std::uint8_t> drawing = small.rgba;
  icons_->set_icon_at("/Applications/Vault.app", drawing);
  const auto webp = app_icon("com.example.vault");
  ASSERT_TRUE(webp);
  int w = 0, h = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(webp->data(), webp->size(), &w, &h);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(std::pair(w, h), std::pair(64, 64));
  EXPECT_GT(rgba[(8 * 64 + 8) * 4 + 3], 250) << "margin before, artwork once filled";
  WebPFree(rgba);
}

}  // namespace
}  // namespace recorder_core::capture::thumbnail
