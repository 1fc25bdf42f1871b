// A guide leaving the library: read back from its folder as the reviewed draft it was filed as.
#include "recorder_core/session/exchange.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "recorder_core/session/manifest/internal/test_fixture.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/testing/own_files.hpp"

namespace recorder_core::session::exchange {
namespace {

namespace fs = std::filesystem;
namespace fixture = manifest::testing;

const std::string kGuide = "0123456789abcdef0123456789abcdef";

class Outgoing : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("orlumo-exchange-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / kGuide);
  }
  void TearDown() override { fs::remove_all(root); }
  void plant(const std::string& name, const std::string& bytes) { std::ofstream(root / kGuide / name) << bytes; }
  fs::path root;
};

TEST_F(Outgoing, AFiledGuideReadsFromItsFolder) {
  plant("manifest.json", fixture::edited(fixture::manifest_text(), "/recording/title", R"("Orders")"));
  plant("step-000001.webp", "frame");
  auto out = outgoing(root, kGuide);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->title, "Orders");
  ASSERT_EQ(out->steps.size(), 1u);
  EXPECT_EQ(out->steps[0].seq, fixture::click_step().seq);
  EXPECT_EQ(out->repairs.size(), 1u);
}

TEST_F(Outgoing, AGuideThatDoesNotReadWholeIsNone) {
  struct Case {
    const char* meaning;
    std::string manifest;
    bool frame;
  };
  const std::vector<Case> cases = {
      {"its frame is missing", fixture::manifest_text(), false},
      {"its manifest is damaged", "{", true},
      {"it was discarded", fixture::edited(fixture::manifest_text(), "/recording/end", R"({"how":"discarded"})"), true},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / kGuide);
    fs::create_directories(root / kGuide);
    plant("manifest.json", c.manifest);
    if (c.frame) plant("step-000001.webp", "frame");
    EXPECT_FALSE(outgoing(root, kGuide).has_value()) << c.meaning;
  }
  EXPECT_FALSE(outgoing(root, "../" + kGuide).has_value()) << "a name that is no id";
}

// Only "no such file" means a wanted id is free: a place that cannot be looked at fails the
// filing instead of taking the id of a guide that is there, or choosing another.
TEST_F(Outgoing, AFilingWhosePlaceCannotBeLookedAtFails) {
  struct Case {
    const char* meaning;
    int error;  // of the look at the wanted id's place; 0: none
    bool filed;
  };
  const std::vector<Case> cases = {
      {"the guide is there: a new id", 0, true},
      {"the place cannot be looked at", EIO, false},
      {"the place cannot be entered", EACCES, false},
  };
  for (const auto& c : cases) {
    clear_for_tests();
    base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
      return op == base::files::Op::lstat && path == (root / kGuide).native() ? c.error : 0;
    });
    auto scoped = base::files::fs_seam().scoped(hooked);
    Prepared prepared;
    prepared.id = kGuide;
    auto id = file_prepared(root, std::move(prepared), false);
    EXPECT_EQ(id.has_value(), c.filed) << c.meaning;
    if (id) {
      EXPECT_NE(*id, kGuide) << c.meaning;
    } else {
      EXPECT_EQ(id.error().kind, IncomingError::Kind::notWritten) << c.meaning;
    }
    EXPECT_EQ(filed_for_tests().size(), c.filed ? 1u : 0u) << c.meaning;
  }
  clear_for_tests();
}

// A manifest that cannot be used is named in the log; past the store's cap not a byte is read.
TEST_F(Outgoing, AManifestThatCannotBeUsedIsSaid) {
  plant("step-000001.webp", "frame");
  recorder_core::own_files::testing::expect_said(
      root / kGuide / "manifest.json",
      recorder_core::own_files::testing::unusable_files(store::kManifestMaxBytes, "{", "not a guide's manifest"),
      "the guide is not given out",
      [&](const std::string& meaning) { EXPECT_FALSE(outgoing(root, kGuide).has_value()) << meaning; });
}

}  // namespace
}  // namespace recorder_core::session::exchange
