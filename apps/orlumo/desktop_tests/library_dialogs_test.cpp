// The real program's library dialogs on a virtual desktop, worked as a user would through
// xdotool: a guide exported from its card's menu as PDF and as a pqz file through the system's
// save panel, that file imported again through the open panel and the import review, a damaged
// copy refused, and a guide deleted for good.
#include <set>
#include <string>
#include <vector>

#include "library_window.hpp"
#include "pqz/read.hpp"

namespace {

using namespace orlumo_desktop_testing;

std::string head_of(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string out(n, '\0');
  in.read(out.data(), static_cast<std::streamsize>(n));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

class LibraryDialogs : public LibraryWindow {
 protected:
  std::vector<guides::Guide> to_file() const override { return filed; }
  const std::vector<guides::Guide> filed = {
      {.id = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", .title = "Send the monthly invoice", .started_at = 1700000000000, .collection = "Invoices"},
      {.id = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2", .title = "Add a customer", .started_at = 1700000100000},
  };

  std::set<std::uint32_t> windows_now() {
    std::set<std::uint32_t> out;
    for (const auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable) out.insert(w.id);
    return out;
  }
  // The first button of the open sheet that reads `label`, clicked.
  void press(const std::string& label) {
    const std::string find = "[...document.querySelectorAll('.qx-sheet-layer:not(.qx-sheet-closing) button')].find((b) => b.textContent === " +
                             Json(label).dump() + " && !b.disabled)";
    ASSERT_TRUE(until(find)) << "no button " << label;
    const std::string tag = "press" + std::to_string(++presses);
    ASSERT_TRUE(ask("(" + find + ").dataset.press = '" + tag + "', true") == Json(true));
    click("[data-press=" + tag + "]");
  }
  int presses = 0;
  static std::string sheet_says(const std::string& what, const std::string& text) {
    return "document.querySelector('.qx-sheet-layer:not(.qx-sheet-closing) .qx-sheet-" + what + "')?.textContent === " + Json(text).dump();
  }
  std::string line() { return ask("document.querySelector('.qx-sheet-layer:not(.qx-sheet-closing) .qx-sheet-line')?.textContent ?? ''").get<std::string>(); }
  // Export… from the card's menu, the format picked, Export… pressed, the save panel answered.
  void export_through_panel(const std::string& id, const std::string& format, const fs::path& target, const std::string& shot) {
    click(card(id) + " .qx-card-title", "3");
    choose("Export…");
    ASSERT_TRUE(until("document.querySelector('.qx-export [data-format=" + format + "] input')")) << "no export dialog";
    click(".qx-export [data-format=" + format + "] input");
    ASSERT_TRUE(until("document.querySelector('.qx-export [data-format=" + format + "] input').checked"));
    // Made formats wait for the guide's archive.
    ASSERT_TRUE(until("[...document.querySelectorAll('.qx-export .qx-btn-primary')].some((b) => b.textContent === 'Export…' && !b.disabled)"));
    if (!shot.empty()) picture(shot);
    fs::remove(target);
    const auto before = windows_now();
    press("Export…");
    ASSERT_TRUE(answer_save_panel(desktop->display(), before, target.string())) << "no save panel showed";
  }
};

TEST_F(LibraryDialogs, AUserExportsImportsAndDeletesGuides) {
  ASSERT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card img').length === 2 && "
                    "[...document.querySelectorAll('.qx-grid > .qx-card img')].every((i) => i.complete && i.naturalWidth === 1440)"))
      << "the two guides and their covers do not show";
  const fs::path out = shell::testing::test_output();

  // PDF: made in the page, written by the native side, named with its pages and size.
  const fs::path pdf = out / "Send the monthly invoice.pdf";
  export_through_panel(filed[0].id, "pdf", pdf, "library-export-pdf");
  ASSERT_TRUE(until(sheet_says("title-text", "Exported \"Send the monthly invoice\""))) << line();
  ASSERT_TRUE(fs::is_regular_file(pdf));
  EXPECT_EQ(head_of(pdf, 5), "%PDF-");
  const std::string done = line();
  EXPECT_TRUE(done.starts_with("Send the monthly invoice.pdf, ")) << done;
  EXPECT_NE(done.find(" pages, "), std::string::npos) << done;
  EXPECT_TRUE(done.ends_with(" KB") || done.ends_with(" MB")) << done;
  picture("library-export-done");
  press("Done");
  ASSERT_TRUE(until("!document.querySelector('[role=dialog]')"));

  // pqz: written by the native side alone, and read back as a guide archive.
  const fs::path pqz = out / "Send the monthly invoice.pqz";
  export_through_panel(filed[0].id, "pqz", pqz, "");
  ASSERT_TRUE(until(sheet_says("title-text", "Exported \"Send the monthly invoice\""))) << line();
  EXPECT_TRUE(line().starts_with("Send the monthly invoice.pqz, ")) << line();
  auto source = pqz::read::FileSource::open(pqz);
  ASSERT_TRUE(source.has_value());
  auto package = pqz::read::read(*source);
  ASSERT_TRUE(package.has_value());
  ASSERT_EQ(package->guides.size(), 1u);
  EXPECT_EQ(package->guides[0].guide.title, "Send the monthly invoice");
  press("Done");
  ASSERT_TRUE(until("!document.querySelector('[role=dialog]')"));

  // Import… of that file: the review knows the guide is here already; Keep both files a copy.
  const std::set<std::string> before = guide_folders(root);
  auto panels = windows_now();
  click(".qx-bar .qx-button:last-child");
  ASSERT_TRUE(answer_open_panel(desktop->display(), panels, pqz.string())) << "no open panel showed";
  ASSERT_TRUE(until(sheet_says("title-text", "Import 1 guide")))
      << "no import review; the banner: " << ask("document.querySelector('.qx-banner-text')?.textContent ?? ''")
      << "; windows: " << windows_now().size();
  EXPECT_EQ(ask("document.querySelector('.qx-import-warning')?.textContent"), Json("Already in this library"));
  EXPECT_EQ(ask("document.querySelector('.qx-import-choice select')?.value"), Json("keepBoth"));
  EXPECT_TRUE(line().starts_with("This file was created by ")) << line();
  picture("library-import-review");
  ask("document.documentElement.dataset.theme = 'dark', true");
  picture("library-import-review-dark");
  ask("delete document.documentElement.dataset.theme, true");
  press("Import");
  std::string copy;
  ASSERT_TRUE(within(20s, [&] {
    for (const auto& f : guide_folders(root))
      if (!before.contains(f)) copy = f;
    return !copy.empty();
  })) << "no third guide was filed";
  EXPECT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card').length === 3"));
  EXPECT_TRUE(until("!document.querySelector('[role=dialog]')")) << "the review stays";

  // A damaged copy is refused on the banner and files nothing.
  const fs::path broken = out / "Damaged guide.pqz";
  {
    std::ifstream in(pqz, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(broken, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  panels = windows_now();
  click(".qx-bar .qx-button:last-child");
  ASSERT_TRUE(answer_open_panel(desktop->display(), panels, broken.string())) << "no open panel showed";
  EXPECT_TRUE(until("document.querySelector('.qx-banner-text')?.textContent === 'That file is not a guide file, or it is damaged.'"))
      << ask("document.querySelector('.qx-banner-text')?.textContent ?? ''");
  EXPECT_EQ(guide_folders(root).size(), 3u);

  // Delete from the card's menu: the folder is gone.
  click(card(filed[1].id) + " .qx-card-title", "3");
  choose("Delete");
  ASSERT_TRUE(until(sheet_says("title-text", "Delete \"Add a customer\"?")));
  picture("library-delete");
  press("Delete permanently");
  EXPECT_TRUE(within(20s, [&] { return !fs::exists(root / filed[1].id); })) << "the guide's folder stays";
  EXPECT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card').length === 2"));
}

}  // namespace
