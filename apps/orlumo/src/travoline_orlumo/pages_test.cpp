#include "travoline_orlumo/pages.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "base/testing/expected.hpp"
#include "travoline_orlumo/context.hpp"
#include "travoline_orlumo/main.hpp"
#include "travoline_orlumo/pages_built.hpp"
#include "shell/platform/headless.hpp"

namespace travoline_orlumo::pages {
namespace {

using shell::platform::Headless;

const char* const kPages[] = {"index", "library",   "viewer",   "settings", "setup",  "update",
                              "home",  "pane-card", "run-card", "flyout",   "overlay"};

// Scripts from the bundle only; pictures and fetches also from blobs and the app's schemes.
constexpr std::string_view kPolicy =
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'self'; )"
    R"(img-src 'self' blob: data: qxframe: qxthumb: qxrun: qxlib:; )"
    R"(connect-src 'self' blob: qxframe: qxthumb: qxrun: qxlib:; object-src 'none'" />)";

// The shell with the application's own plugins and schemes, as the program builds it; pages
// are fetched from the main window, as its webview would.
struct Shell {
  std::shared_ptr<Headless> headless = Headless::make({});
  std::optional<shell::App> app;

  Shell() {
    auto host = travoline_orlumo::host();
    shell::Builder b;
    host.extend_builder(b);
    auto built = b.build(make_context_on_big_stack(), headless);
    EXPECT_THAT(built, base::testing::HoldsValue());
    if (built) app = *built;
    if (app) shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }

  shell::Response get(std::string url) const {
    auto r = headless->fetch("main", std::move(url));
    EXPECT_TRUE(r) << "the orlumo scheme is not registered";
    return r.value_or(shell::Response{0, {}, {}});
  }
};

std::string header(const shell::Response& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return {};
}

// The built bytes of a bundle path, straight from the embedded table.
std::string_view built_bytes(const std::string& path) {
  const base::embed::File* f = built::find(path);
  return f ? f->bytes : std::string_view{};
}

// Every local address a page names in src= or href=, as a path of the bundle.
std::set<std::string> referenced(const std::string& html) {
  static const std::regex kRef(R"re(\b(?:src|href)="([^"]+)")re");
  std::set<std::string> out;
  for (std::sregex_iterator it(html.begin(), html.end(), kRef), end; it != end; ++it) {
    std::string url = (*it)[1];
    if (url.find(':') != std::string::npos) continue;  // another origin or a data: address
    if (url.starts_with("./")) url.erase(0, 2);
    while (url.starts_with('/')) url.erase(0, 1);
    out.insert(url);
  }
  return out;
}

TEST(PageScheme, EveryPageAndEveryAssetItNamesAnswersWithTheBuiltBytesAndType) {
  Shell s;
  struct Type {
    const char* ending;
    const char* type;
  };
  const Type types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
  };
  auto expected_type = [&](const std::string& path) -> std::string {
    for (const Type& t : types)
      if (path.ends_with(t.ending)) return t.type;
    ADD_FAILURE() << path << " has an ending this test does not know";
    return {};
  };
  for (const char* name : kPages) {
    const std::string path = std::string(name) + ".html";
    auto page = s.get("orlumo://localhost/" + path);
    ASSERT_EQ(page.status, 200) << path;
    EXPECT_EQ(header(page, "Content-Type"), "text/html; charset=utf-8") << path;
    ASSERT_FALSE(built_bytes(path).empty()) << path;
    EXPECT_EQ(page.body, built_bytes(path)) << path;
    EXPECT_NE(page.body.find(kPolicy), std::string::npos) << path << " lacks the content security policy";

    auto assets = referenced(page.body);
    EXPECT_FALSE(assets.empty()) << path << " names no script";
    for (const std::string& asset : assets) {
      auto got = s.get("orlumo://localhost/" + asset);
      ASSERT_EQ(got.status, 200) << path << " names " << asset;
      EXPECT_EQ(got.body, built_bytes(asset)) << asset;
      EXPECT_EQ(header(got, "Content-Type"), expected_type(asset)) << asset;
    }
  }
}

TEST(PageScheme, OnlyExactPathsOfTheBundleAreServed) {
  Shell s;
  struct Case {
    const char* meaning;
    const char* url;
    int status;
    const char* page;  // the page answered, when found
  };
  const Case cases[] = {
      {"the root is the review page", "orlumo://localhost/", 200, "index.html"},
      {"a query and a fragment are ignored", "orlumo://localhost/library.html?x=1#top", 200, "library.html"},
      {"a fragment alone is ignored", "orlumo://localhost/settings.html#general", 200, "settings.html"},
      {"an unknown page", "orlumo://localhost/missing.html", 404, nullptr},
      {"a folder of the bundle", "orlumo://localhost/assets/", 404, nullptr},
      {"climbing out of the bundle", "orlumo://localhost/../CMakeLists.txt", 404, nullptr},
      {"climbing out and back in", "orlumo://localhost/assets/../index.html", 404, nullptr},
      {"a dot segment", "orlumo://localhost/./index.html", 404, nullptr},
      {"an encoded climb", "orlumo://localhost/%2e%2e/index.html", 404, nullptr},
      {"a source file beside the pages", "orlumo://localhost/src/pages/main.jsx", 404, nullptr},
      {"the origin alone", "orlumo://localhost", 200, "index.html"},
      {"the origin and a query", "orlumo://localhost?x=1", 200, "index.html"},
      {"another host", "orlumo://elsewhere/index.html", 404, nullptr},
      {"a host that only begins with the origin's", "orlumo://localhostindex.html", 404, nullptr},
      {"a longer host name", "orlumo://localhost.test/index.html", 404, nullptr},
      {"a port", "orlumo://localhost:80/index.html", 404, nullptr},
      {"a case the bundle does not have", "orlumo://localhost/INDEX.html", 404, nullptr},
  };
  for (const Case& c : cases) {
    auto got = s.get(c.url);
    EXPECT_EQ(got.status, c.status) << c.meaning << ": " << c.url;
    if (c.page) {
      EXPECT_EQ(got.body, built_bytes(c.page)) << c.meaning;
    } else {
      EXPECT_TRUE(got.body.empty()) << c.meaning;
    }
  }
}

// Addresses the shell would hand another scheme's handler, or none: the pages' own reader still
// takes nothing but its whole origin.
TEST(PageScheme, ServesOnlyAddressesOfItsWholeOrigin) {
  const struct {
    const char* meaning;
    const char* url;
  } refused[] = {
      {"a bare path", "index.html"},
      {"a path from the root", "/index.html"},
      {"an address without the scheme", "//localhost/index.html"},
      {"another scheme", "qxlib://localhost/index.html"},
      {"the origin's host run into the path", "orlumo://localhostindex.html"},
  };
  for (const auto& c : refused) EXPECT_FALSE(serve(c.url)) << c.meaning << ": " << c.url;
  EXPECT_TRUE(serve("orlumo://localhost/index.html"));
}

TEST(PageScheme, EveryDeclaredWindowLoadsAPageOfTheBundle) {
  Shell s;
  for (const auto& w : make_context_on_big_stack().windows)
    EXPECT_EQ(s.get("orlumo://localhost/" + w.page).status, 200) << w.label << " loads " << w.page;
}

}  // namespace
}  // namespace travoline_orlumo::pages
