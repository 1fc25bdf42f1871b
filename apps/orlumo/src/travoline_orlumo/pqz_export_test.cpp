#include "travoline_orlumo/pqz_export.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "pqz/contract.hpp"
#include "pqz/read.hpp"
#include "pqz/testing/archives.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/guides.hpp"

namespace travoline_orlumo::pqz_export {
namespace {

namespace extras = recorder_core::session::extras;
namespace guides = recorder_core::session::testing;
namespace manifest = recorder_core::session::manifest;

const std::string kId = std::string(32, 'a');
const std::string kOther = std::string(32, 'b');

class PqzExport : public base::test_files::ScratchTest {
 protected:
  // A guide of one step per flag, each redacted as its flag says; its steps renamed
  // "Click Save n" and followed by no text step unless `change` adds some.
  void put(const std::filesystem::path& root, const std::string& id, std::vector<bool> redacted,
           std::string title = "Onboarding", const std::function<void(manifest::Manifest&)>& change = {},
           std::optional<std::string> collection = std::nullopt) {
    guides::Guide g{.id = id, .title = std::move(title), .steps = {}, .texts = {}, .collection = std::move(collection)};
    for (std::size_t i = 0; i < redacted.size(); ++i) g.steps.push_back("Step " + std::to_string(i + 1));
    manifest::Manifest m = guides::manifest_of(g);
    for (std::size_t i = 0; i < redacted.size(); ++i) {
      m.steps[i].redacted = redacted[i];
      m.steps[i].rename = "Click Save " + std::to_string(i + 1);
    }
    if (change) change(m);
    guides::file_guide(root, g, m);
  }
  std::filesystem::path root(std::string_view name) {
    auto r = dir_ / name;
    std::filesystem::create_directories(r);
    return r;
  }
};

TEST_F(PqzExport, MapsAPictureStepAndItsTextSteps) {
  const auto r = root("lib");
  put(r, kId, {true}, "Onboarding", [](manifest::Manifest& m) {
    manifest::Step& s = m.steps[0];
    s.notes = {{extras::NoteKind::tip, "Keep it short"}};
    s.bubble = "";
    s.annotations = {extras::Callout{"c1", 1, 10, 20, "here"}, extras::Rectangle{"r1", 1, 2, 30, 40, "box"}};
    s.after = {extras::TextStep{2, "Then", "Read on", extras::Link{"Docs", "https://example.com/d"}, {}, "uid-own"},
               extras::TextStep{3, "Done", std::nullopt, std::nullopt, {}, std::nullopt}};
    m.recording.zoomEnabled = false;
  }, "Finance");
  ASSERT_TRUE(recorder_core::session::store::repair_guide_step(r, kId, 1, {{"fix", 1}}));

  auto e = guide_of(r, kId);
  ASSERT_TRUE(e) << code(e.error());
  const auto& doc = e->input.doc;
  EXPECT_EQ(doc.schema_version, 3u);
  EXPECT_EQ(doc.guide.id, kId);
  EXPECT_EQ(doc.guide.title, "Onboarding");
  EXPECT_EQ(doc.guide.kind, "SLIDESHOW");
  EXPECT_EQ(doc.guide.visibility, "private");
  ASSERT_TRUE(doc.guide.metadata);
  EXPECT_EQ((*doc.guide.metadata)["zoomEnabled"], false);
  EXPECT_EQ((*doc.guide.metadata)["collection"], "Finance");

  ASSERT_EQ(doc.guide.steps.size(), 3u);
  ASSERT_EQ(e->input.frames.size(), 3u);
  EXPECT_TRUE(e->input.frames[0]);
  EXPECT_FALSE(e->input.frames[1]);
  EXPECT_FALSE(e->input.frames[2]);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(doc.guide.steps[i].position, i);

  const auto& picture = doc.guide.steps[0];
  EXPECT_EQ(picture.title, "Click Save 1");
  ASSERT_TRUE(picture.body_richtext) << "notes alone still make a body";
  ASSERT_TRUE(picture.metadata);
  EXPECT_EQ((*picture.metadata)["repair"], (base::json::Value{{"fix", 1}}));
  ASSERT_TRUE(picture.media);
  EXPECT_EQ(picture.media->mime_type, "image/webp");
  EXPECT_EQ(picture.media->width, 2u);
  EXPECT_EQ(picture.media->height, 2u);
  ASSERT_EQ(picture.media->annotations.size(), 2u);
  EXPECT_EQ(std::get<pqz::doc::Callout>(picture.media->annotations[0]), (pqz::doc::Callout{"c1", 1, 10, 20, "here"}));
  EXPECT_EQ(std::get<pqz::doc::Rectangle>(picture.media->annotations[1]),
            (pqz::doc::Rectangle{"r1", 1, 2, 30, 40, "box", std::nullopt}));

  const auto& text = doc.guide.steps[1];
  EXPECT_FALSE(text.media);
  EXPECT_EQ(text.links, (std::vector<pqz::doc::Link>{{"Docs", "https://example.com/d"}}));
  EXPECT_EQ(*text.metadata, (base::json::Value{{"kind", "slideshow"}, {"stepUid", "uid-own"}}));
  EXPECT_TRUE(text.body_richtext);
  EXPECT_FALSE(doc.guide.steps[2].body_richtext) << "no description and no notes";
  EXPECT_EQ(*doc.guide.steps[2].metadata, (base::json::Value{{"kind", "slideshow"}}));

  // The archive reads back with the frame bytes unchanged.
  auto bytes = bytes_of_input(e->input);
  ASSERT_TRUE(bytes);
  pqz::read::MemorySource source(*bytes);
  auto package = pqz::read::read(source);
  ASSERT_TRUE(package);
  ASSERT_EQ(package->guides.size(), 1u);
  EXPECT_EQ(package->guides[0].guide.steps.size(), 3u);
  ASSERT_EQ(package->frames.size(), 1u);
  EXPECT_EQ(package->frames.begin()->second, base::test_files::slurp(r / kId / "step-000001.webp"));
}

TEST_F(PqzExport, ZoomOnAndNoCollectionLeaveTheKeysOut) {
  const auto r = root("lib");
  put(r, kId, {});
  auto e = guide_of(r, kId);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->input.doc.guide.steps.empty());
  EXPECT_FALSE(e->input.doc.guide.metadata->contains("zoomEnabled"));
  EXPECT_FALSE(e->input.doc.guide.metadata->contains("collection"));
}

TEST_F(PqzExport, TheGateAndTheIdDecideBeforeAnyFrameLeaves) {
  const auto r = root("lib");
  put(r, std::string(32, '1'), {true, false});
  put(r, std::string(32, '2'), {true});
  std::filesystem::remove(r / std::string(32, '2') / "step-000001.webp");
  struct Case {
    std::string id;
    ExportError why;
  } cases[] = {
      {std::string(32, '1'), ExportError::notRedacted},
      {std::string(32, '2'), ExportError::notRedacted},
      {std::string(32, '3'), ExportError::noSuchGuide},
      {"../" + std::string(29, 'a'), ExportError::noSuchGuide},
      {std::string(32, 'A'), ExportError::noSuchGuide},
      {"", ExportError::noSuchGuide},
  };
  for (const Case& c : cases) {
    auto e = guide_of(r, c.id);
    ASSERT_FALSE(e) << c.id;
    EXPECT_EQ(e.error(), c.why) << c.id;
  }
  // The title passes the gate only where every step does; the frame is not read for it.
  put(r, std::string(32, '4'), {true});
  EXPECT_EQ(exportable_title(r, std::string(32, '1')), std::unexpected(ExportError::notRedacted));
  EXPECT_EQ(exportable_title(r, std::string(32, '2')), std::unexpected(ExportError::notRedacted));
  EXPECT_EQ(exportable_title(r, std::string(32, '4')), "Onboarding");
  EXPECT_EQ(title_of(r, std::string(32, '1')), "Onboarding") << "a guide that cannot go out whole names its file";
  EXPECT_EQ(title_of(r, std::string(32, '4')), "Onboarding");
  EXPECT_EQ(title_of(r, "../x"), std::nullopt);
}

TEST_F(PqzExport, PickedGuidesAreCheckedOnceAndEachKeepsItsOwnId) {
  const auto local = root("local");
  const auto folder = root("folder");
  put(local, kId, {true}, "First");
  put(folder, kId, {true}, "Second");
  put(folder, kOther, {false});

  EXPECT_EQ(check_these({}), std::unexpected(Refused{ExportError::noSuchGuide, std::nullopt}));
  EXPECT_EQ(check_these({{local, kId}, {folder, kId}, {folder, kOther}}),
            std::unexpected(Refused{ExportError::notRedacted, 2}));
  EXPECT_EQ(Refused(ExportError::notRedacted, 2).to_json().dump(), R"({"why":"notRedacted","guide":2})");
  EXPECT_EQ(Refused(ExportError::notWritten, std::nullopt).to_json().dump(), R"({"why":"notWritten","guide":null})");

  const std::vector<Pair> picked = {{local, kId}, {local, kId}, {folder, kId}};
  EXPECT_EQ(each_once(picked), (std::vector<Numbered>{{{local, kId}, 0}, {{folder, kId}, 2}}));
  const auto path = dir_ / "2 guides.pqz";
  ASSERT_EQ(export_these(picked, path), 2u);

  auto source = pqz::read::FileSource::open(path);
  ASSERT_TRUE(source);
  auto package = pqz::read::read(*source);
  ASSERT_TRUE(package);
  ASSERT_EQ(package->guides.size(), 2u);
  EXPECT_EQ(package->guides[0].guide.id, kId);
  EXPECT_EQ(package->guides[0].guide.title, "First");
  EXPECT_NE(package->guides[1].guide.id, kId);
  EXPECT_TRUE(recorder_core::session::store::is_id(package->guides[1].guide.id));

  EXPECT_EQ(export_these({{local, kId}, {folder, kOther}}, dir_ / "no.pqz"),
            std::unexpected(Refused{ExportError::notRedacted, 1}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no.pqz"));
}

TEST_F(PqzExport, TheWritersChecksRefuseWhatTheArchiveCannotHold) {
  const auto r = root("lib");
  put(r, kId, {true}, "Onboarding", [](manifest::Manifest& m) {
    m.steps[0].after = {extras::TextStep{2, "Mail us", std::nullopt, extras::Link{"Mail", "mailto:a@example.com"}, {}, {}}};
  });
  put(r, kOther, {true}, std::string(201, 't'));
  for (const std::string& id : {kId, kOther}) {
    const auto path = dir_ / "out.pqz";
    EXPECT_EQ(export_one(r, id, path), std::unexpected(ExportError::notWritten));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(PqzExport, GuidesPastTheArchivesCapsAreRefusedBeforeAFrameIsRead) {
  const auto r = root("lib");
  const auto& caps = pqz::contract::contract().caps;
  // Frame files of distinct lengths just under the store's bound, together past "totalBytes".
  // Sparse: their lengths come from their metadata and no byte of them is on disk.
  const std::uint64_t length = recorder_core::session::store::kFrameMaxBytes;
  std::size_t count = 0;
  for (std::uint64_t total = 0; total <= caps.total_bytes; ++count) total += length - count;
  const std::size_t half = count / 2;
  const std::string first(32, 'c');
  const std::string second(32, 'd');
  // Each guide's frame n is `length - n + 1` bytes long, numbered on across the halves.
  auto sparse = [&](const std::string& id, std::size_t from, std::size_t to) {
    put(r, id, std::vector<bool>(to - from, true));
    for (std::size_t i = from; i < to; ++i)
      std::filesystem::resize_file(r / id / recorder_core::session::store::frame_name(i - from + 1), length - i);
  };
  sparse(kId, 0, count);
  sparse(first, 0, half);
  sparse(second, half, count);

  // A frame file opened is a frame read; refused, so a read never holds gigabytes.
  std::size_t frames_opened = 0;
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
    if (op != base::files::Op::open || path.find("step-") == std::string_view::npos) return 0;
    ++frames_opened;
    return EACCES;
  });
  auto scoped = base::files::fs_seam().scoped(hooked);
  struct Case {
    std::string meaning;
    std::function<bool()> refused;
  };
  const auto path = dir_ / "all.pqz";
  const std::vector<Case> cases = {
      {"one guide", [&] { return export_one(r, kId, path) == std::unexpected(ExportError::notWritten); }},
      {"two picked guides together",
       [&] {
         return export_these({{r, first}, {r, second}}, path) ==
                std::unexpected(Refused{ExportError::notWritten, std::nullopt});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    frames_opened = 0;
    EXPECT_TRUE(c.refused());
    EXPECT_EQ(frames_opened, 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(PqzExport, ExportAllNeedsAGuide) {
  EXPECT_EQ(export_all({root("empty")}, dir_ / "backup.pqz"), std::unexpected(ExportError::noSuchGuide));
  EXPECT_EQ(created_by().system, "macos");
}

}  // namespace
}  // namespace travoline_orlumo::pqz_export
