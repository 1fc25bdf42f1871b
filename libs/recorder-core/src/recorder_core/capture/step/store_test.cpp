#include "recorder_core/capture/step/store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/testing/scratch.hpp"
#include "recorder_core/capture/step/pipeline.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::step {
namespace {

using redact::Mark;
using redact::MarkKind;

const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "fedcba9876543210fedcba9876543210";

SharedBytes bytes(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::vector<std::string> ids(const FrameStore& store) {
  std::vector<std::string> out;
  for (const auto& [id, _] : store.frames) out.push_back(id);
  return out;
}

TEST(FrameStore, KeepsTheThreeLatestRedactedFramesOfItsGeneration) {
  FrameStore store;
  store.generation = 4;
  const std::vector<Mark> none;
  const std::vector<Mark> one{Mark{MarkKind::email, 1, 2, 3, 4}};
  EXPECT_EQ(store.put(4, "1", bytes("a"), &none), FrameStore::Put::stored) << "found nothing is still redacted";
  EXPECT_EQ(store.put(4, "2", bytes("b"), &one), FrameStore::Put::stored);
  EXPECT_EQ(store.put(3, "x", bytes("x"), &none), FrameStore::Put::stale);
  EXPECT_EQ(store.put(4, "y", bytes("y"), nullptr), FrameStore::Put::no_boxes);
  EXPECT_EQ(store.put(3, "z", bytes("z"), nullptr), FrameStore::Put::no_boxes) << "boxes are looked at first";
  EXPECT_EQ(ids(store), (std::vector<std::string>{"1", "2"})) << "a stale or unredacted frame changes nothing";
  store.put(4, "3", bytes("c"), &none);
  store.put(4, "4", bytes("d"), &none);
  EXPECT_EQ(ids(store), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(view_of(store.find("3")), "c");
  EXPECT_EQ(store.find("1"), nullptr);
}

TEST(FrameStore, ForgetsByUrlOnly) {
  FrameStore store;
  const std::vector<Mark> none;
  store.put(0, kA, bytes("a"), &none);
  store.put(0, kB, bytes("b"), &none);
  store.forget(kA);
  EXPECT_EQ(ids(store), (std::vector<std::string>{kA, kB})) << "a bare id names no frame";
  store.forget("qxframe://localhost/" + kA);
  EXPECT_EQ(ids(store), (std::vector<std::string>{kB}));
}

class FrameScheme : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    reset_for_tests();
    auto fake = std::make_shared<Services>(*services_seam().get());
    fake->frame_path_for = [this](std::string_view id) -> std::optional<std::filesystem::path> {
      auto at = files_.find(std::string(id));
      if (at == files_.end()) return std::nullopt;
      return at->second;
    };
    scoped_.emplace(services_seam().scoped(fake));
    shell::Builder builder;
    app_ = *builder.build(shell::Context{}, shell::platform::Headless::make({}));
  }
  void TearDown() override {
    scoped_.reset();
    reset_for_tests();
    ScratchTest::TearDown();
  }
  void put(const std::string& id, std::string webp) {
    const std::vector<Mark> none;
    std::lock_guard lock(FRAMES.mutex);
    FRAMES.store.put(FRAMES.store.generation, id, bytes(std::move(webp)), &none);
  }
  shell::Response get(const std::string& url) {
    shell::Request request;
    request.url = url;
    return serve_frame(*app_, request);
  }

  std::map<std::string, std::filesystem::path> files_;
  std::optional<base::Seam<Services>::Scoped> scoped_;
  std::optional<shell::App> app_;
};

TEST_F(FrameScheme, ServesFromMemoryThenFromTheRecordingFolder) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  const std::string on_disk = "00000000000000000000000000000001";
  put(kA, "in memory");
  base::test_files::plant(dir_ / "a.webp", "from a file");
  files_[on_disk] = dir_ / "a.webp";
  files_[upper] = dir_ / "a.webp";
  files_[kB] = dir_ / "missing.webp";
  std::filesystem::create_directory(dir_ / "folder");
  files_["00000000000000000000000000000002"] = dir_ / "folder";
  std::filesystem::create_symlink(dir_ / "a.webp", dir_ / "link.webp");
  files_["00000000000000000000000000000003"] = dir_ / "link.webp";

  struct Case {
    const char* why;
    std::string url;
    std::uint16_t status;
    std::string body;
  };
  const std::string at = "qxframe://localhost/";
  const std::vector<Case> cases = {
      {"a frame in memory", at + kA, 200, "in memory"},
      {"extra leading slashes", "qxframe://localhost///" + kA, 200, "in memory"},
      {"a frame no longer in memory", at + on_disk, 200, "from a file"},
      {"upper case misses the store and asks the session", at + upper, 200, "from a file"},
      {"a file gone", at + kB, 404, ""},
      {"no step has the frame", at + "11111111111111111111111111111111", 404, ""},
      {"a folder is not a frame", at + "00000000000000000000000000000002", 404, ""},
      {"a link is never followed", at + "00000000000000000000000000000003", 404, ""},
      {"a trailing slash", at + kA + "/", 400, ""},
      {"an extension", at + kA + ".webp", 400, ""},
      {"31 digits", at + kA.substr(1), 400, ""},
      {"not hex", at + "g123456789abcdef0123456789abcdef", 400, ""},
      {"no path", "qxframe://localhost", 400, ""},
  };
  for (const auto& c : cases) {
    const shell::Response r = get(c.url);
    EXPECT_EQ(r.status, c.status) << c.why;
    EXPECT_EQ(r.body, c.body) << c.why;
    if (c.status == 200) {
      EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "image/webp"},
                                                                             {"Cache-Control", "no-store"}}))
          << c.why;
    } else {
      EXPECT_TRUE(r.headers.empty()) << c.why;
    }
  }
}

TEST_F(FrameScheme, TheFourthFramePushesTheFirstToDisk) {
  const std::vector<std::string> steps = {"00000000000000000000000000000001", "00000000000000000000000000000002",
                                          "00000000000000000000000000000003", "00000000000000000000000000000004"};
  for (const auto& id : steps) put(id, "memory " + id.substr(31));
  base::test_files::plant(dir_ / "one.webp", "file 1");
  files_[steps[0]] = dir_ / "one.webp";
  EXPECT_EQ(get("qxframe://localhost/" + steps[0]).body, "file 1");
  EXPECT_EQ(get("qxframe://localhost/" + steps[3]).body, "memory 4");
  files_.clear();
  EXPECT_EQ(get("qxframe://localhost/" + steps[0]).status, 404) << "its file missing";
}

TEST_F(FrameScheme, ForgettingAndDiscardingEmptyTheMemory) {
  put(kA, "a");
  put(kB, "b");
  forget_frame("qxframe://localhost/" + kA);
  EXPECT_EQ(get("qxframe://localhost/" + kA).status, 404);
  moved_frame("qxframe://localhost/" + kB);
  EXPECT_EQ(get("qxframe://localhost/" + kB).status, 404);

  put(kA, "a");
  std::uint64_t before = 0;
  {
    std::lock_guard lock(FRAMES.mutex);
    FRAMES.store.size = frame::PixelSize{800, 600};
    before = FRAMES.store.generation;
  }
  discard_frames();
  std::lock_guard lock(FRAMES.mutex);
  EXPECT_TRUE(FRAMES.store.frames.empty());
  EXPECT_EQ(FRAMES.store.generation, before + 1);
  EXPECT_FALSE(FRAMES.store.size);
}

}  // namespace
}  // namespace recorder_core::capture::step
