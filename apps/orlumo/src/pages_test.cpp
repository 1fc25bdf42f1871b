#include "pages.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pages_built.hpp"

namespace {

using travoline_orlumo::pages::find;
using travoline_orlumo::pages::serve;

const char* const kPages[] = {"index",  "library",   "viewer",   "settings", "setup",  "update",
                              "home",   "pane-card", "run-card", "flyout",   "overlay"};

TEST(Pages, EveryPageAndEveryAssetItReferencesIsServed) {
  for (const char* name : kPages) {
    std::string path = std::string(name) + ".html";
    auto page = serve(std::string("orlumo://localhost/") + path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    EXPECT_EQ(page->bytes, travoline_orlumo::pages::built::find(path)->bytes);
    std::string html(page->bytes);
    EXPECT_NE(html.find("object-src 'none'"), std::string::npos) << path;
    // Every local script and stylesheet the page names is in the bundle.
    std::regex ref(R"re((?:src|href)="\./([^"]+)")re");
    int named = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), ref), end; it != end; ++it) {
      std::string asset = (*it)[1];
      auto found = serve("orlumo://localhost/" + asset);
      ASSERT_TRUE(found) << path << " names " << asset;
      if (asset.ends_with(".js")) EXPECT_EQ(found->content_type, "text/javascript");
      ++named;
    }
    EXPECT_GT(named, 0) << path;
  }
}

TEST(Pages, AddressesOutsideTheBundleAreNotFound) {
  struct Case {
    const char* url;
    bool found;
  };
  const Case cases[] = {
      {"orlumo://localhost/", true},
      {"orlumo://localhost/library.html?x=1#top", true},
      {"/settings.html", true},
      {"orlumo://localhost/missing.html", false},
      {"orlumo://localhost/../CMakeLists.txt", false},
      {"orlumo://localhost/assets/../index.html", false},
      {"orlumo://localhost/%2e%2e/index.html", false},
  };
  for (const Case& c : cases) EXPECT_EQ(serve(c.url).has_value(), c.found) << c.url;
}

}  // namespace
