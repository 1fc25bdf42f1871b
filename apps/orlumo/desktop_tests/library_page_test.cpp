// The real program's library page on a virtual desktop with a window manager, worked as a user
// would through xdotool: five guides in two collections are listed with their counts, searched,
// picked with Ctrl, renamed, moved and duplicated from the card menu, each change read back from
// the manifests on disk.
#include <set>
#include <string>
#include <vector>

#include "library_window.hpp"

namespace {

using namespace orlumo_desktop_testing;

class LibraryPage : public LibraryWindow {
 protected:
  std::vector<guides::Guide> to_file() const override { return filed; }
  const std::vector<guides::Guide> filed = {
      {.id = "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", .title = "Send the monthly invoice", .started_at = 1700000000000, .collection = "Invoices"},
      {.id = "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2", .title = "Correct an invoice", .started_at = 1700000100000, .collection = "Invoices"},
      {.id = "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3", .title = "Add a customer", .started_at = 1700000200000, .collection = "Customers"},
      {.id = "d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4", .title = "Merge two customers", .started_at = 1700000300000, .collection = "Customers"},
      {.id = "e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5", .title = "Print the shipping labels", .started_at = 1700000400000},
  };
};

TEST_F(LibraryPage, AUserSearchesPicksRenamesMovesAndDuplicatesGuides) {
  ASSERT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card img').length === 5 && "
                    "[...document.querySelectorAll('.qx-grid > .qx-card img')].every((i) => i.complete && i.naturalWidth === 1440)"))
      << "the five guides and their covers do not show";
  EXPECT_EQ(ask("[...document.querySelectorAll('.qx-side-row')].map((r) => r.textContent)"),
            Json({"All guides5", "On this Mac5", "Customers", "Invoices"}));
  EXPECT_EQ(ask("[...document.querySelectorAll('.qx-group-name')].map((g) => g.textContent)"),
            Json({"Customers", "Invoices", "No collection"}));
  picture("library-grid");

  // A typed search shows its count line; Escape in the field clears it.
  click(".qx-search-field");
  type("invoice");
  EXPECT_TRUE(until("document.querySelector('.qx-count')?.textContent === '2 guides match \"invoice\"'"));
  EXPECT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card').length === 2"));
  key("Escape");
  EXPECT_TRUE(until("!document.querySelector('.qx-count') && document.querySelectorAll('.qx-grid > .qx-card').length === 5"));

  // Ctrl-click picks a second card.
  click(card(filed[0].id) + " .qx-card-title");
  click(card(filed[2].id) + " .qx-card-title", "1", "ctrl");
  EXPECT_TRUE(until("document.querySelector('.qx-footer-title')?.textContent === '2 guides selected'"));
  EXPECT_EQ(ask(selected()), Json("local:" + filed[0].id + " local:" + filed[2].id));

  // Rename from the card's menu: typed, Enter.
  click(card(filed[4].id) + " .qx-card-title", "3");
  choose("Rename");
  ASSERT_TRUE(until("document.activeElement?.classList.contains('qx-rename')"));
  type("Print the labels twice");
  key("Return");
  EXPECT_TRUE(on_disk(filed[4].id, [](const Json& m) {
    return m["recording"].value("title", "") == "Print the labels twice";
  })) << "the rename did not reach the manifest";
  EXPECT_TRUE(until("document.querySelector('" + card(filed[4].id) + " .qx-card-title')?.textContent === 'Print the labels twice'"));

  // Move to collection, from the submenu.
  click(card(filed[4].id) + " .qx-card-title", "3");
  ASSERT_TRUE(until(entry("Move to collection")));
  ASSERT_TRUE(ask("(" + entry("Move to collection") + ").dataset.pick = 'move', true") == Json(true));
  hover("[data-pick=move]");
  ASSERT_TRUE(until("document.querySelector('.qx-submenu [role=menuitemradio]')")) << "the submenu does not open";
  picture("library-menu-and-submenu");
  choose("Invoices");
  EXPECT_TRUE(on_disk(filed[4].id, [](const Json& m) { return m.value("collection", "") == "Invoices"; }))
      << "the move did not reach the manifest";
  EXPECT_TRUE(until("[...document.querySelectorAll('.qx-group-name')].map((g) => g.textContent).join() === 'Customers,Invoices'"));

  // Duplicate adds a folder whose card is selected once the page has reloaded.
  const std::set<std::string> before = guide_folders(root);
  click(card(filed[1].id) + " .qx-card-title", "3");
  choose("Duplicate");
  std::string copy;
  ASSERT_TRUE(within(20s, [&] {
    for (const auto& f : guide_folders(root))
      if (!before.contains(f)) copy = f;
    return !copy.empty();
  })) << "no copy was filed";
  EXPECT_TRUE(until("document.querySelectorAll('.qx-grid > .qx-card').length === 6 && " + selected() + " === 'local:" + copy + "'"))
      << "the copy's card is not the selection";
  EXPECT_TRUE(on_disk(copy, [](const Json& m) { return m["recording"].value("title", "") == "Copy of Correct an invoice"; }));

  // Select, two cards, Escape: selection mode is left.
  click(".qx-bar .qx-button");
  EXPECT_TRUE(until("document.querySelector('.qx-bar .qx-button')?.textContent === 'Done'"));
  click(card(filed[0].id) + " .qx-card-title");
  click(card(filed[3].id) + " .qx-card-title");
  EXPECT_TRUE(until(selected() + " === 'local:" + filed[0].id + " local:" + filed[3].id + "'"));
  key("Escape");
  EXPECT_TRUE(until(selected() + " === '' && document.querySelector('.qx-bar .qx-button')?.textContent === 'Select'"));
}

}  // namespace
