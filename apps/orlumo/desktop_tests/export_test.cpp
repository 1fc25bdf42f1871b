// The real program's library page exporting a filed guide as PDF under WebDriver: the export
// writers in WebKitGTK, the system save panel answered with xdotool, the file written by the
// native side and checked by qpdf and poppler.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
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
using orlumo_desktop_testing::kPython;
using orlumo_desktop_testing::on_path;
using orlumo_desktop_testing::Ran;
using orlumo_desktop_testing::run;

// The pictures pdfimages lists: one row a picture after two header lines; a picture's alpha
// mask has a row of its own.
std::size_t pictures_in(const fs::path& pdf) {
  const Ran images = run({"pdfimages", "-list", pdf.string()});
  std::size_t pictures = 0;
  std::istringstream rows(images.out);
  for (std::string line; std::getline(rows, line);) {
    std::istringstream row(line);
    std::string page, number, type;
    if (row >> page >> number >> type && type == "image") ++pictures;
  }
  return pictures;
}

// A small redacted guide filed in the program's own library before it starts; its id.
std::expected<std::string, std::string> filed_redacted(std::uint32_t pictured) {
  const auto data = shell::paths::data_dir(travoline_orlumo::kIdentifier);
  if (!data) return std::unexpected("no data folder");
  auto root = recorder_core::session::store::own_library_root(*data);
  if (!root) return std::unexpected("no library");
  return travoline_orlumo::export_fixtures::file_redacted(*root, pictured);
}

using Page = std::function<Json(const std::string&, const Json&)>;

// "choose_export" for `format`, its save panel answered as a user would (the path typed in),
// then "write_export" of the page's bytes held in `bytes` (an expression). Answers what
// "write_export" answered.
Json save_through_panel(const Page& page, const std::string& display, const std::string& id, const std::string& format,
                        const fs::path& target, const std::string& bytes) {
  const std::string ipc = "globalThis.__TRAVOLINE_IPC__";
  std::set<std::uint32_t> before;
  for (const auto& w : shell::testing::top_windows(display))
    if (w.viewable) before.insert(w.id);
  EXPECT_EQ(page(R"((() => {
    globalThis.__CHOSEN__ = )" + ipc + R"(.invoke('choose_export', { library: 'local', id: arguments[0], format: arguments[1] });
    return true;
  })())",
                 Json::array({id, format})),
            (Json{{"ok", true}}));
  fs::remove(target);
  const bool answered = answer_save_panel(display, before, target.string());
  EXPECT_TRUE(answered) << "no save panel showed for " << format;
  if (!answered) return Json();
  EXPECT_EQ(page("globalThis.__CHOSEN__", Json::array()), (Json{{"ok", target.filename().string()}}));
  return page(ipc + ".invoke('write_export', " + bytes + ")", Json::array());
}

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

  const std::uint32_t pictured = 2;
  auto id = filed_redacted(pictured);
  ASSERT_TRUE(id) << id.error();

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=library"});
  ASSERT_TRUE(session.has_value()) << session.error();
  // The library window is built hidden for the driver; nothing in the program shows it yet.
  ASSERT_TRUE((*session)->restore_window()) << "the library window did not show";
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
  const fs::path target = shell::testing::test_output() / "Redacted guide.pdf";
  const Json saved = save_through_panel(page, (*desktop)->display(), *id, "pdf", target, "globalThis.__PDF__");
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  EXPECT_EQ(saved["ok"]["name"], "Redacted guide.pdf");
  ASSERT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), made["ok"]["bytes"].get<std::uintmax_t>());

  const Ran check = run({"qpdf", "--check", target.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(pictures_in(target), pictured);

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


constexpr const char* kWordReader = R"(
import sys, docx
d = docx.Document(sys.argv[1])
print(d.paragraphs[0].style.name, '|', d.paragraphs[0].text)
print(sum(1 for p in d.paragraphs if p.style.name == 'Heading 1'), len(d.inline_shapes))
)";

constexpr const char* kZipReader = R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.compress_type)
)";

TEST(OrlumoExport, TheLibraryPageExportsAFiledGuideAsWordPowerPointMarkdownAndWebPage) {
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  for (const char* tool : {"xdotool", "soffice", "pdfinfo", "pdfimages", "unzip", "chromium", kPython})
    if (!on_path(tool) && access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";

  const std::uint32_t pictured = 2;
  auto id = filed_redacted(pictured);
  ASSERT_TRUE(id) << id.error();

  auto session = (*desktop)->session(ORLUMO_BINARY, {"--automation=library"});
  ASSERT_TRUE(session.has_value()) << session.error();
  // The library window is built hidden for the driver; nothing in the program shows it yet.
  ASSERT_TRUE((*session)->restore_window()) << "the library window did not show";
  auto page = [&](const std::string& promise, const Json& args) {
    auto answer = (*session)->execute_async(settle(promise), args);
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  };
  ASSERT_EQ(page(kLoadWriters, Json::array()), (Json{{"ok", true}}));

  // From the real "export_source": every step's PNG as this engine makes it, shown in the
  // window, then the four files.
  const Json made = page(R"((async () => {
    const x = globalThis.__ORLUMO_EXPORT__;
    const bytes = await globalThis.__TRAVOLINE_IPC__.invoke('export_source', { library: 'local', id: arguments[0] });
    const source = x.readExportSource(bytes);
    const { model, release } = x.orlumoExportGuide({ source, choices: { marks: true } });
    const shown = [];
    for (const [i, step] of model.steps.entries()) {
      const bitmap = await x.loadStepBitmap(step.screenshotUrl);
      const png = await x.stepPicturePng(bitmap, step, {});
      bitmap.close();
      const img = document.createElement('img');
      img.src = URL.createObjectURL(new Blob([png.bytes], { type: 'image/png' }));
      img.style.cssText = `position: fixed; z-index: 9999; left: 12px; top: ${12 + i * 270}px; border: 2px solid #0f766e`;
      document.body.append(img);
      await img.decode();
      shown.push([png.width, png.height]);
    }
    const word = await x.guideToDocxBlob(model, { pageSize: 'a4' });
    const deck = await x.guideToPptx(model, { size: 'wide', descriptionIn: 'notes', titleSlide: true });
    globalThis.__OUT__ = {
      word: new Uint8Array(await word.arrayBuffer()),
      powerPoint: deck.bytes,
      markdown: await x.guideToMarkdownZip(model, {}),
      webPage: new TextEncoder().encode(x.webPageOf(await x.inlineScreenshots(model))),
    };
    release();
    const sizes = Object.fromEntries(Object.entries(globalThis.__OUT__).map(([k, v]) => [k, v.length]));
    return { shown, slides: deck.slides, sizes };
  })())",
                         Json::array({*id}));
  ASSERT_TRUE(made.contains("ok")) << made.dump();
  EXPECT_EQ(made["ok"]["shown"], (Json::array({Json::array({400, 250}), Json::array({400, 250})})));
  EXPECT_EQ(made["ok"]["slides"], pictured + 1);

  const fs::path out = shell::testing::test_output();
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"word", "docx"}, {"powerPoint", "pptx"}, {"markdown", "zip"}, {"webPage", "html"}};
  for (const auto& [format, extension] : formats) {
    const fs::path target = out / ("Redacted guide." + extension);
    const Json saved = save_through_panel(page, (*desktop)->display(), *id, format, target, "globalThis.__OUT__." + format);
    ASSERT_TRUE(saved.contains("ok")) << format << ": " << saved.dump();
    EXPECT_EQ(saved["ok"]["name"], target.filename().string());
    ASSERT_TRUE(fs::is_regular_file(target)) << target;
    EXPECT_EQ(fs::file_size(target), made["ok"]["sizes"][format].get<std::uintmax_t>()) << format;
  }

  const Ran word = run({kPython, "-c", kWordReader, (out / "Redacted guide.docx").string()});
  EXPECT_EQ(word.status, 0);
  EXPECT_EQ(word.out, "Title | Redacted guide\n2 2\n");

  const fs::path profile = out / "office-profile";
  const Ran converted = run({"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless", "--convert-to",
                             "pdf", "--outdir", out.string(), (out / "Redacted guide.pptx").string()});
  EXPECT_EQ(converted.status, 0) << converted.out;
  const fs::path deck = out / "Redacted guide.pdf";
  EXPECT_NE(run({"pdfinfo", deck.string()}).out.find("Pages:           3\n"), std::string::npos);
  EXPECT_EQ(pictures_in(deck), pictured);

  const fs::path zip = out / "Redacted guide.zip";
  EXPECT_EQ(run({"unzip", "-tq", zip.string()}).status, 0);
  EXPECT_EQ(run({kPython, "-c", kZipReader, zip.string()}).out,
            "images/step-01.png 0\nimages/step-02.png 0\nRedacted guide.md 0\n");

  // The page as Chromium reads it: the title, one mark layer a step, no script.
  const Ran dom = run({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + (out / "chromium-profile").string(),
                       "--dump-dom", "file://" + (out / "Redacted guide.html").string()});
  EXPECT_NE(dom.out.find("<h1>Redacted guide</h1>"), std::string::npos) << dom.out.substr(0, 400);
  std::size_t layers = 0;
  for (std::size_t at = dom.out.find("class=\"annotations\""); at != std::string::npos; at = dom.out.find("class=\"annotations\"", at + 1)) ++layers;
  EXPECT_EQ(layers, pictured);
  EXPECT_EQ(dom.out.find("<script"), std::string::npos);

  auto picture = shell::testing::screenshot(**session, "library-export-documents");
  EXPECT_TRUE(picture.has_value()) << (picture ? "" : picture.error());
}

}  // namespace
