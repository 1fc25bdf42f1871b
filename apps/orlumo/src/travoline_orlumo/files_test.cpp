#include "travoline_orlumo/files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "shell/dialog.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/testing/scripted_dialog.hpp"

namespace travoline_orlumo::files {
namespace {

using base::test_files::names_in;
using base::test_files::plant;
using base::test_files::slurp;
using shell::dialog::Chosen;
using shell::dialog::Panel;
using shell::platform::Headless;

TEST(FileNameWith, ProposesACleanNameFromTheTitle) {
  const std::string a120(120, 'a');
  const std::string e119 = [] {
    std::string s;
    for (int i = 0; i < 119; ++i) s += "é";
    return s;
  }();
  struct Case {
    std::string title, extension, name;
  } cases[] = {
      {"Onboarding guide", "pdf", "Onboarding guide.pdf"},
      {"Q3: Plan/Review?", "pdf", "Q3 Plan Review.pdf"},
      {"\"*/:<>?\\|", "pqz", "Guide.pqz"},
      {"\x01\x1f\x7f\xc2\x85", "pqz", "Guide.pqz"},
      {" \t\n\u3000 ", "pqz", "Guide.pqz"},
      {"", "docx", "Guide.docx"},
      {"line\nbreak\tand  tab", "pdf", "line break and tab.pdf"},
      {"  lead  and trail  ", "md", "lead and trail.md"},
      // Bidirectional controls would show the extension reversed.
      {"invoice\u202Efdp.exe", "pdf", "invoice fdp.exe.pdf"},
      {"\u2066a\u2069\u200Eb\u061C", "pdf", "a b.pdf"},
      {a120 + "bbbbbbbbbb", "pdf", a120 + ".pdf"},
      // Characters, not bytes; a space at the cut stays.
      {e119 + " tail", "pdf", e119 + " .pdf"},
      {"a     " + std::string(125, 'b'), "pdf", "a " + std::string(118, 'b') + ".pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_with(c.title, c.extension), c.name) << c.title;
}

TEST(Picked, ReadsAnObjectOrAPair) {
  const Picked want{libraries::Library::folder, "abc"};
  EXPECT_EQ(read_picked(base::json::Value::parse(R"({"library":"folder","id":"abc","extra":1})")), want);
  EXPECT_EQ(read_picked(base::json::Value::parse(R"(["folder","abc"])")), want);
  for (const char* bad : {R"({"library":"folder"})", R"({"id":"abc"})", R"(["folder"])", R"(["folder","abc",1])",
                          R"(["attic","abc"])", R"(["folder",7])", R"("folder")"})
    EXPECT_FALSE(read_picked(base::json::Value::parse(bad))) << bad;
}

TEST(LocalPathOf, TakesOnlyThisMachinesFiles) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/u/My%20Guide.pqz", "/home/u/My Guide.pqz"},
      {"file://localhost/home/u/%C3%A9.pdf", "/home/u/é.pdf"},
      {"FILE://LocalHost/a", "/a"},
      {"file:/a/b", "/a/b"},
      {"file:///a%2Fb%zz", "/a/b%zz"},
      {"file://other.example/home/u/x.pqz", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"https://example.com/x.pqz", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = local_path_of(c.url);
    EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, c.path) << c.url;
  }
}

class WriteWhole : public base::test_files::ScratchTest {};

TEST_F(WriteWhole, ReplacesTheFileWhole) {
  const auto target = dir_ / "Guide.pdf";
  plant(target, "old");
  ASSERT_TRUE(write_whole(target, "new bytes"));
  EXPECT_EQ(slurp(target), "new bytes");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"Guide.pdf"});
}

TEST_F(WriteWhole, AFailedRenameLeavesTheOldFileAndNoPart) {
  const auto target = dir_ / "Guide.pdf";
  plant(target, "old");
  auto hooked = std::make_shared<base::files::HookedFs>(
      [](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; });
  auto scoped = base::files::fs_seam().scoped(hooked);
  auto wrote = write_whole(target, "new");
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error(), std::errc::io_error);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"Guide.pdf"});
}

TEST_F(WriteWhole, APlantedPartLinkIsNotFollowed) {
  const auto outside = dir_ / "outside";
  plant(outside, "keep");
  std::filesystem::create_directory(dir_ / "out");
  const auto target = dir_ / "out" / "Guide.pdf";
  std::filesystem::create_symlink(outside, dir_ / "out" / "Guide.pdf.part");
  ASSERT_TRUE(write_whole(target, "new"));
  EXPECT_EQ(slurp(outside), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(target));
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(names_in(dir_ / "out"), std::vector<std::string>{"Guide.pdf"});
}

class Saved : public base::test_files::ScratchTest {};

TEST_F(Saved, DescribesTheFileAndRemembersIt) {
  const auto target = dir_ / "Guide.pqz";
  plant(target, "12345");
  auto got = saved(target);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (SavedExport{"Guide.pqz", 5}));
  EXPECT_EQ(got->to_json().dump(), R"({"name":"Guide.pqz","bytes":5})");
  EXPECT_EQ(LAST_EXPORT().get(), target);

  // A file that cannot be described is refused and the last export stays.
  EXPECT_EQ(saved(dir_ / "gone.pqz"), std::unexpected(ExportError::notWritten));
  EXPECT_EQ(LAST_EXPORT().get(), target);

  const auto odd = dir_ / "a\xff.pqz";
  plant(odd, "");
  EXPECT_EQ(saved(odd)->name, "a\uFFFD.pqz");
}

// A panel that answers at once from a script, remembering what it was shown.
using testing::ScriptedDialog;

struct PanelApp {
  std::shared_ptr<Headless> headless = Headless::make({});
  std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
  base::Seam<shell::dialog::Dialog>::Scoped scoped = shell::dialog::dialog_seam().scoped(dialog);
  std::optional<shell::App> app;

  explicit PanelApp(bool library_window) {
    shell::Builder b;
    b.plugin(shell::dialog::plugin());
    shell::Context c;
    if (library_window) {
      shell::WindowConfig w;
      w.label = "library";
      w.visible = false;
      c.windows.push_back(w);
    }
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }

  // One panel shown from a waiting thread while this thread serves the loop.
  std::expected<std::optional<std::filesystem::path>, ExportError> ask(std::optional<Chosen> answer) {
    dialog->script.push_back(std::move(answer));
    std::expected<std::optional<std::filesystem::path>, ExportError> got;
    std::thread waiting([&] { got = save_panel(*app, "Guide.pqz", "Travoline guide", "pqz"); });
    EXPECT_TRUE(headless->wait_for_queued(1, std::chrono::seconds(30)));
    headless->pump();
    waiting.join();
    return got;
  }
};

TEST(SavePanel, AnswersCancelAPathOrALocalFile) {
  using Form = Chosen::Form;
  struct Case {
    std::optional<Chosen> chosen;
    std::expected<std::optional<std::filesystem::path>, ExportError> answer;
  } cases[] = {
      {std::nullopt, std::optional<std::filesystem::path>{}},
      {Chosen{Form::path, "/home/u/Guide.pqz"}, std::optional<std::filesystem::path>("/home/u/Guide.pqz")},
      {Chosen{Form::url, "file://localhost/home/u/My%20Guide.pqz"},
       std::optional<std::filesystem::path>("/home/u/My Guide.pqz")},
      {Chosen{Form::url, "file://nas/share/Guide.pqz"}, std::unexpected(ExportError::notWritten)},
  };
  for (bool library : {true, false}) {
    PanelApp p(library);
    for (const Case& c : cases) EXPECT_EQ(p.ask(c.chosen), c.answer) << (c.chosen ? c.chosen->value : "cancel");
    ASSERT_EQ(p.dialog->shown.size(), std::size(cases));
    const Panel want{shell::dialog::Kind::save, "Guide.pqz", shell::dialog::Filter{"Travoline guide", "pqz"},
                     library ? std::optional<std::string>("library") : std::nullopt};
    for (const Panel& shown : p.dialog->shown) EXPECT_EQ(shown, want);
  }
}

TEST(SavePanel, WithoutThePanelsNothingIsWritten) {
  auto headless = Headless::make({});
  auto app = *shell::Builder().build(shell::Context{}, headless);
  EXPECT_EQ(save_panel(app, "Guide.pqz", "f", "pqz"), std::unexpected(ExportError::notWritten));

  PanelApp on_main(true);
  ASSERT_TRUE(on_main.app->is_main_thread());
  EXPECT_EQ(save_panel(*on_main.app, "Guide.pqz", "f", "pqz"), std::unexpected(ExportError::notWritten));
  EXPECT_TRUE(on_main.dialog->shown.empty());
}

TEST(FilterName, IsTheGuideFileWord) { EXPECT_EQ(FILTER_NAME(), "Travoline guide"); }

}  // namespace
}  // namespace travoline_orlumo::files
