// The real program's library page exporting a filed guide as PDF under WebDriver: the export
// writers in WebKitGTK, the system save panel answered with xdotool, the file written by the
// native side and checked by qpdf and poppler.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export_fixtures.hpp"
#include "outside.hpp"
#include "pictures.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "shell/paths.hpp"
#include "travoline_orlumo/context.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;
using orlumo_desktop_testing::answer_save_panel;
using orlumo_desktop_testing::on_path;
using orlumo_desktop_testing::Ran;
using orlumo_desktop_testing::run;

constexpr const char* kLoadWriters = R"(
  (async () => {
    const manifest = await (await fetch('./manifest.json')).json();
    globalThis.__ORLUMO_EXPORT__ = await import('./' + manifest['src/library/export/entry.js'].file);
    return Object.keys(globalThis.__ORLUMO_EXPORT__).includes('guideToPdf');
  })()
)";

TEST(OrlumoExport, TheLibraryPageExportsAFiledGuideAsPdf) {
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  for (const char* tool : {"xdotool", "qpdf", "pdfimages", "pdftoppm"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";

  // A small redacted guide in the program's own library, filed before it starts.
  const auto data = shell::paths::data_dir(travoline_orlumo::kIdentifier);
  ASSERT_TRUE(data);
  auto root = recorder_core::session::store::own_library_root(*data);
  ASSERT_TRUE(root);
  const std::uint32_t pictured = 2;
  auto id = travoline_orlumo::export_fixtures::file_redacted(*root, pictured);
  ASSERT_TRUE(id) << id.error();

  std::set<std::uint32_t> before;
  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=library"});
  ASSERT_TRUE(session.has_value()) << session.error();
  for (const auto& w : shell::testing::top_windows((*desktop)->display())) before.insert(w.id);
  auto page = [&](const std::string& promise, const Json& args = Json::array()) {
    auto answer = (*session)->execute_async(settle(promise), args);
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  };
  const std::string ipc = "globalThis.__TRAVOLINE_IPC__";

  ASSERT_EQ(page(kLoadWriters), (Json{{"ok", true}}));
  // The real "export_source", model and PDF, with a picture drawn into the window.
  const Json made = page(R"((async () => {
    const x = globalThis.__ORLUMO_EXPORT__;
    const bytes = await )" + ipc + R"(.invoke('export_source', { library: 'local', id: arguments[0] });
    const source = x.readExportSource(bytes);
    const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true } });
    const bitmap = await x.loadStepBitmap(model.steps[0].screenshotUrl);
    const canvas = x.renderStepPicture(bitmap, model.steps[0], {});
    canvas.id = 'export-picture';
    document.body.append(canvas);
    const { blob, pages } = await x.guideToPdf(model, { pageSize: 'a4', layout: 'flow', quality: 'recorded' });
    release();
    globalThis.__PDF__ = new Uint8Array(await blob.arrayBuffer());
    return { pages, bytes: globalThis.__PDF__.length, canvas: [canvas.width, canvas.height] };
  })())",
                         Json::array({*id}));
  ASSERT_TRUE(made.contains("ok")) << made.dump();
  EXPECT_EQ(made["ok"]["canvas"], (Json::array({400, 250})));

  // "choose_export" waits on the save panel, answered as a user would.
  ASSERT_EQ(page(R"((() => {
    globalThis.__CHOSEN__ = )" + ipc + R"(.invoke('choose_export', { library: 'local', id: arguments[0], format: 'pdf' });
    return true;
  })())",
                 Json::array({*id})),
            (Json{{"ok", true}}));
  const fs::path target = shell::testing::test_output() / "Redacted guide.pdf";
  fs::remove(target);
  ASSERT_TRUE(answer_save_panel((*desktop)->display(), before, target.string())) << "no save panel showed";
  EXPECT_EQ(page("globalThis.__CHOSEN__"), (Json{{"ok", "Redacted guide.pdf"}}));

  const Json saved = page(ipc + ".invoke('write_export', globalThis.__PDF__)");
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  EXPECT_EQ(saved["ok"]["name"], "Redacted guide.pdf");
  ASSERT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), made["ok"]["bytes"].get<std::uintmax_t>());

  const Ran check = run({"qpdf", "--check", target.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  const Ran images = run({"pdfimages", "-list", target.string()});
  // One row a picture after two header lines; a picture's alpha mask has a row of its own.
  std::size_t pictures = 0;
  std::istringstream rows(images.out);
  for (std::string line; std::getline(rows, line);) {
    std::istringstream row(line);
    std::string page, number, type;
    if (row >> page >> number >> type && type == "image") ++pictures;
  }
  EXPECT_EQ(pictures, pictured) << images.out;

  const fs::path first = shell::testing::test_output() / "pdf-page";
  EXPECT_EQ(run({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", target.string(), first.string()}).status, 0);
  std::printf("page 1 of the PDF: %s.png\n", first.c_str());

  // The driven window shows, with the step picture the page drew.
  bool shown = false;
  for (const auto& w : shell::testing::top_windows((*desktop)->display()))
    if (w.viewable && w.title == "Library") shown = true;
  EXPECT_TRUE(shown) << "the library window does not show";
  auto picture = shell::testing::screenshot(**session, "library-export");
  EXPECT_TRUE(picture.has_value()) << (picture ? "" : picture.error());
}

}  // namespace
