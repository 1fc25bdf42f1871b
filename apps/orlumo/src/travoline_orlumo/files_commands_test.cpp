#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/testing/scratch.hpp"
#include "pqz/read.hpp"
#include "pqz/testing/archives.hpp"
#include "recorder_core/commands/policy.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "recorder_core/testing/own_files.hpp"
#include "shell/dialog.hpp"
#include "shell/opener.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_opener.hpp"
#include "travoline_orlumo/commands.hpp"
#include "travoline_orlumo/files.hpp"
#include "recorder_core/session/library.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/pqz_import.hpp"
#include "travoline_orlumo/testing/app.hpp"
#include "travoline_orlumo/testing/scripted_dialog.hpp"

namespace travoline_orlumo::files {
namespace {

namespace guides = recorder_core::session::testing;
namespace manifest = recorder_core::session::manifest;
using base::test_files::plant;
using libraries::Library;
using shell::Json;
using shell::Rejection;
using shell::dialog::Chosen;
using shell::dialog::Panel;
using shell::platform::Headless;

using testing::ScriptedDialog;

const std::string kA(32, 'a');
const std::string kB(32, 'b');
const std::string kC(32, 'c');

class ExportCommands : public base::test_files::ScratchTest {
 protected:
  std::shared_ptr<Headless> headless;
  std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
  base::Seam<shell::dialog::Dialog>::Scoped scoped_dialog = shell::dialog::dialog_seam().scoped(dialog);
  // The chosen folder's place file cannot be read without an exception while set.
  std::shared_ptr<std::atomic<bool>> place_throws = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<base::files::HookedFs> fs = std::make_shared<base::files::HookedFs>(
      [throws = place_throws](base::files::Op op, std::string_view path) {
        if (*throws && op == base::files::Op::open && path.ends_with("library-place.json"))
          throw std::runtime_error("the library's place cannot be read");
        return 0;
      });
  base::Seam<base::files::Fs>::Scoped scoped_fs = base::files::fs_seam().scoped(fs);
  std::shared_ptr<shell::platform::HeadlessOpener> opener = std::make_shared<shell::platform::HeadlessOpener>();
  base::Seam<shell::opener::Opener>::Scoped scoped_opener = shell::opener::opener_seam().scoped(opener);
  std::optional<shell::App> app;

  void SetUp() override {
    ScratchTest::SetUp();
    Headless::Options o;
    o.data_dir = dir_ / "data";
    headless = Headless::make(o);
    auto table = commands::commands();
    shell::Builder b;
    b.plugin(shell::dialog::plugin());
    b.plugin(shell::opener::plugin());
    b.permissions(recorder_core::commands::policy({table.rows}));
    b.invoke_handler(std::move(table.handler));
    shell::Context c;
    for (std::string label : {"settings", "library"}) {
      shell::WindowConfig w;
      w.label = label;
      w.visible = false;
      c.windows.push_back(w);
    }
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  void TearDown() override {
    pqz_import::forget_waiting();
    ScratchTest::TearDown();
  }

  // The answer as compact JSON text, a rejection as "!" and its JSON; bytes into `bytes`.
  std::string call(std::string name, Json args = Json::object(), std::string window = "library",
                   std::string* bytes = nullptr) {
    return answered(headless->invoke(window, std::move(name), std::move(args)), bytes);
  }
  std::string send(std::string name, std::string body) {
    return answered(headless->invoke("library", std::move(name), shell::Bytes(std::move(body))));
  }
  std::string answered(std::shared_ptr<Headless::Call> pending, std::string* bytes = nullptr) {
    for (int i = 0; i < 3000 && !pending->answer(); ++i) {
      headless->wait_for_queued(1, std::chrono::milliseconds(10));
      headless->pump();
    }
    auto a = pending->answer();
    if (!a) return "<no answer>";
    if (auto* r = std::get_if<Rejection>(&*a)) return "!" + r->value.dump();
    if (auto* j = std::get_if<Json>(&*a)) return j->dump();
    if (auto* o = std::get_if<shell::OrderedJson>(&*a)) return o->dump();
    if (auto* b = std::get_if<shell::Bytes>(&*a); b && bytes) *bytes = *b;
    return "<bytes>";
  }

  // The library's real root: the own library in the data folder, or the chosen folder `name`.
  std::filesystem::path library(Library l, std::string_view name) {
    std::filesystem::path r;
    std::filesystem::create_directories(dir_ / "data");
    if (l == Library::folder) {
      EXPECT_TRUE(recorder_core::session::store::set_library_place(dir_ / "data", dir_ / name));
      r = recorder_core::session::store::library_in(dir_ / name);
    } else {
      r = recorder_core::session::store::own_library_root(dir_ / "data").value();
    }
    std::filesystem::create_directories(r);
    EXPECT_EQ(libraries::root(*app, l), r);
    return r;
  }
  // A guide of one step per flag, each redacted as its flag says, filed as the store keeps one.
  void put(const std::filesystem::path& root, const std::string& id, std::vector<bool> redacted,
           std::string title = "Onboarding", const std::function<void(manifest::Manifest&)>& change = {}) {
    guides::Guide g{.id = id, .title = std::move(title), .steps = {}, .texts = {}};
    for (std::size_t i = 0; i < redacted.size(); ++i) g.steps.push_back("Step " + std::to_string(i + 1));
    manifest::Manifest m = guides::manifest_of(g);
    for (std::size_t i = 0; i < redacted.size(); ++i) m.steps[i].redacted = redacted[i];
    if (change) change(m);
    guides::file_guide(root, g, m);
  }
  Chosen at(std::string_view name) { return Chosen{Chosen::Form::path, (dir_ / name).string()}; }
  // Whether the file manager has been asked to reveal `count` files, waiting a little for it.
  bool asked_to_reveal(std::size_t count) {
    for (int i = 0; i < 200 && opener->requests().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return opener->requests().size() >= count;
  }
};

Json picked(std::string library, std::string id) { return Json{{"library", library}, {"id", id}}; }

TEST_F(ExportCommands, ExportGuidesChecksEveryEntryBeforeThePanel) {
  const auto local = library(Library::local, "local");
  put(local, kA, {true});
  put(local, kB, {true});
  put(local, kC, {false});
  struct Case {
    Json guides;
    std::string answer;
  } cases[] = {
      {Json::array(), R"(!{"guide":null,"why":"noSuchGuide"})"},
      {Json::array({picked("local", kA), picked("folder", kA)}), R"(!{"guide":1,"why":"noSuchGuide"})"},
      {Json::array({picked("local", kA), Json::array({"local", kB}), picked("local", kC)}),
       R"(!{"guide":2,"why":"notRedacted"})"},
      {Json::array({picked("local", kA), picked("local", "../../etc")}), R"(!{"guide":1,"why":"noSuchGuide"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("export_guides", {{"guides", c.guides}}), c.answer) << c.guides.dump();
  EXPECT_TRUE(dialog->shown.empty());
}

TEST_F(ExportCommands, ExportGuidesWritesOneArchiveOfDistinctGuides) {
  const auto local = library(Library::local, "local");
  const auto folder = library(Library::folder, "folder");
  put(local, kA, {true}, "First");
  put(folder, kA, {true}, "Second");
  dialog->script = {at("picked.pqz")};
  const auto answer =
      call("export_guides", {{"guides", Json::array({picked("local", kA), picked("local", kA), picked("folder", kA)})}});
  ASSERT_EQ(dialog->shown.size(), 1u);
  EXPECT_EQ(dialog->shown[0].default_name, "3 guides.pqz") << "repeats are counted";
  EXPECT_EQ(dialog->shown[0].parent, "library");
  EXPECT_EQ(answer, R"({"name":"picked.pqz","bytes":)" + std::to_string(std::filesystem::file_size(dir_ / "picked.pqz")) + "}");
  EXPECT_EQ(LAST_EXPORT().get(), dir_ / "picked.pqz");
  auto source = pqz::read::FileSource::open(dir_ / "picked.pqz");
  ASSERT_TRUE(source);
  auto package = pqz::read::read(*source);
  ASSERT_TRUE(package);
  ASSERT_EQ(package->guides.size(), 2u);
  EXPECT_EQ(package->guides[0].guide.id, kA);
  EXPECT_NE(package->guides[1].guide.id, kA);

  dialog->script = {std::nullopt};
  EXPECT_EQ(call("export_guides", {{"guides", Json::array({picked("local", kA)})}}), "null");
  dialog->script = {Chosen{Chosen::Form::url, "file://nas/x.pqz"}};
  EXPECT_EQ(call("export_guides", {{"guides", Json::array({picked("local", kA)})}}),
            R"(!{"guide":null,"why":"notWritten"})");
}

TEST_F(ExportCommands, ExportGuideAsksForThePlaceBeforeTheGate) {
  const auto local = library(Library::local, "local");
  put(local, kA, {false});
  put(local, kB, {true}, "Q3: Plan/Review?");
  EXPECT_EQ(call("export_guide", {{"library", "local"}, {"id", kC}}), R"(!"noSuchGuide")");
  EXPECT_EQ(call("export_guide", {{"library", "folder"}, {"id", kA}}), R"(!"noSuchGuide")");
  EXPECT_TRUE(dialog->shown.empty());

  dialog->script = {at("a.pqz")};
  EXPECT_EQ(call("export_guide", {{"library", "local"}, {"id", kA}}), R"(!"notRedacted")");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.pqz"));

  dialog->script = {at("b.pqz")};
  const auto answer = call("export_guide", {{"library", "local"}, {"id", kB}});
  EXPECT_EQ(dialog->shown.back().default_name, "Q3 Plan Review.pqz");
  EXPECT_EQ(answer, R"({"name":"b.pqz","bytes":)" + std::to_string(std::filesystem::file_size(dir_ / "b.pqz")) + "}");
}

TEST_F(ExportCommands, ExportSourceHandsOverTheArchiveBytes) {
  const auto local = library(Library::local, "local");
  put(local, kA, {true});
  put(local, kB, {true}, "Onboarding", [](manifest::Manifest& m) {
    m.steps[0].after = {recorder_core::session::extras::TextStep{
        2, "Mail", std::nullopt, recorder_core::session::extras::Link{"Mail", "mailto:a@example.com"}, {}, {}}};
  });
  std::string bytes;
  ASSERT_EQ(call("export_source", {{"library", "local"}, {"id", kA}}, "library", &bytes), "<bytes>");
  pqz::read::MemorySource source(pqz::directory::bytes_of(bytes));
  auto package = pqz::read::read(source);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->guides.at(0).guide.id, kA);
  EXPECT_EQ(call("export_source", {{"library", "local"}, {"id", kB}}), R"(!"notWritten")");
  EXPECT_TRUE(dialog->shown.empty());
}

TEST_F(ExportCommands, BackUpLibraryWritesEveryGuide) {
  const auto local = library(Library::local, "local");
  std::filesystem::path last = dir_ / "earlier.pqz";
  LAST_EXPORT().set(last);

  dialog->script = {std::nullopt};
  EXPECT_EQ(call("back_up_library", Json::object(), "settings"), "false");
  ASSERT_EQ(dialog->shown.size(), 1u);
  EXPECT_EQ(dialog->shown[0],
            (Panel{shell::dialog::Kind::save, recorder_core::identity::identity().name + " library.pqz",
                   shell::dialog::Filter{FILTER_NAME(), "pqz"}, "settings"}));

  dialog->script = {at("backup.pqz")};
  EXPECT_EQ(call("back_up_library", Json::object(), "settings"), R"(!"noSuchGuide")") << "an empty library";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "backup.pqz"));
  EXPECT_EQ(LAST_EXPORT().get(), last);

  (void)local;
}

TEST(Made, ReadsAFormatNameOrAOneKeyObject) {
  struct Case {
    std::string json;
    std::optional<Made> made;
  } cases[] = {
      {R"("pdf")", Made::pdf},           {R"("video")", Made::video},      {R"({"markdown":null})", Made::markdown},
      {R"("mp4")", std::nullopt},        {R"("PDF")", std::nullopt},       {R"({"pdf":1})", std::nullopt},
      {R"({})", std::nullopt},           {R"({"pdf":null,"gif":null})", std::nullopt},
      {R"(3)", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = read_made(Json::parse(c.json));
    EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.made) << c.json;
  }
  EXPECT_EQ(extension_of(Made::markdown), "zip");
  EXPECT_EQ(extension_of(Made::video), "mp4");
}

TEST_F(ExportCommands, OneChoiceServesOneWrite) {
  const auto local = library(Library::local, "local");
  put(local, kA, {true}, "Quarterly");
  const Json choose = {{"library", "local"}, {"id", kA}, {"format", "markdown"}};

  EXPECT_EQ(send("write_export", "bytes"), R"(!"notWritten")") << "nothing chosen";
  dialog->script = {at("settled.zip")};
  EXPECT_EQ(call("choose_export", choose), R"("settled.zip")");
  EXPECT_EQ(dialog->shown.back().default_name, "Quarterly.zip");
  EXPECT_EQ(dialog->shown.back().filter, (shell::dialog::Filter{"Markdown and pictures", "zip"}));
  dialog->script = {std::nullopt};
  EXPECT_EQ(call("choose_export", choose), "null");
  EXPECT_EQ(CHOSEN().get(), (files::Chosen{kA, dir_ / "settled.zip", Library::local})) << "a cancel keeps the choice";

  EXPECT_EQ(send("write_export", ""), R"(!"notWritten")");
  EXPECT_TRUE(CHOSEN().get()) << "an empty body keeps the choice";
  EXPECT_EQ(send("write_export", "zip bytes"), R"({"name":"settled.zip","bytes":9})");
  EXPECT_EQ(base::test_files::slurp(dir_ / "settled.zip"), "zip bytes");
  EXPECT_EQ(send("write_export", "again"), R"(!"notWritten")") << "the choice is used up";

  dialog->script = {at("gone.zip")};
  EXPECT_EQ(call("choose_export", choose), R"("gone.zip")");
  EXPECT_EQ(call("cancel_export"), "null");
  EXPECT_EQ(send("write_export", "x"), R"(!"notWritten")");

  // A guide gone since the choice is not written, and the choice is used up.
  dialog->script = {at("late.zip")};
  EXPECT_EQ(call("choose_export", choose), R"("late.zip")");
  std::filesystem::remove_all(local / kA);
  EXPECT_EQ(send("write_export", "x"), R"(!"noSuchGuide")");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "late.zip"));
  EXPECT_FALSE(CHOSEN().get());

  // A folder that is gone: nothing written and a new choice needed.
  put(local, kA, {true}, "Quarterly");
  dialog->script = {Chosen{Chosen::Form::path, (dir_ / "missing" / "a.zip").string()}};
  EXPECT_EQ(call("choose_export", choose), R"("a.zip")");
  EXPECT_EQ(send("write_export", "x"), R"(!"notWritten")");
  EXPECT_FALSE(CHOSEN().get());

  EXPECT_EQ(call("choose_export", {{"library", "local"}, {"id", kA}, {"format", "mp4"}}).substr(0, 1), "!");
  EXPECT_EQ(call("choose_export", {{"library", "folder"}, {"id", kA}, {"format", "pdf"}}), R"(!"noSuchGuide")");
}

TEST_F(ExportCommands, RevealShowsTheLastExportWhileItIsThere) {
  const auto older = dir_ / "older.pdf";
  const auto last = dir_ / "last.pdf";
  plant(older, "1");
  plant(last, "2");
  EXPECT_EQ(call("reveal_export"), "false") << "no export yet";
  LAST_EXPORT().set(last);
  EXPECT_EQ(call("reveal_export"), "true");
  ASSERT_TRUE(asked_to_reveal(1));
  EXPECT_EQ(opener->requests().back(),
            (shell::platform::HeadlessOpener::Request{shell::platform::HeadlessOpener::Kind::reveal, last.string()}));
  // The answer does not wait for the file manager, so its failure is not the answer's.
  opener->fail_with("no file manager");
  EXPECT_EQ(call("reveal_export"), "true");
  ASSERT_TRUE(asked_to_reveal(2));
  opener->fail_with(std::nullopt);
  std::filesystem::remove(last);
  EXPECT_EQ(call("reveal_export"), "false") << "the older export is not shown instead";
  EXPECT_EQ(opener->requests().size(), 2u) << "nothing was asked for, so nothing is on its way";
}

// A file manager that answers only when the test lets it.
class HeldOpener : public shell::platform::HeadlessOpener {
 public:
  std::expected<void, std::string> reveal(std::string_view path) override {
    std::unique_lock lock(mutex_);
    const bool let_go = changed_.wait_for(lock, std::chrono::seconds(5), [this] { return go_; });
    (let_go ? released_ : timed_out_) += 1;
    changed_.notify_all();
    lock.unlock();
    return HeadlessOpener::reveal(path);
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    go_ = true;
    changed_.notify_all();
  }
  // Waits until one reveal has ended; whether the test had let it go by then.
  bool ended_let_go() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_ + timed_out_ > 0; });
    return released_ == 1 && timed_out_ == 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool go_ = false;
  int released_ = 0;
  int timed_out_ = 0;
};

TEST_F(ExportCommands, RevealAnswersWithoutWaitingForTheFileManager) {
  auto held = std::make_shared<HeldOpener>();
  auto scoped = shell::opener::opener_seam().scoped(held);
  const auto last = dir_ / "last.pdf";
  plant(last, "2");
  LAST_EXPORT().set(last);
  EXPECT_EQ(call("reveal_export"), "true");
  held->let_go();
  EXPECT_TRUE(held->ended_let_go()) << "the answer came only once the file manager had answered";
  EXPECT_EQ(held->requests(),
            (std::vector{shell::platform::HeadlessOpener::Request{shell::platform::HeadlessOpener::Kind::reveal,
                                                                  last.string()}}));
}

TEST_F(ExportCommands, AThrowingBodyAnswersItsCommandsOwnRefusal) {
  const auto folder = library(Library::folder, "chosen");
  put(folder, kA, {true});
  *place_throws = true;
  struct Case {
    std::string command;
    Json args;  // none: the raw body "bytes"
    std::string window;
    std::string answer;
  };
  const Json one = {{"library", "folder"}, {"id", kA}};
  const std::vector<Case> cases = {
      {"export_guide", one, "library", R"(!"notWritten")"},
      {"export_guides", {{"guides", Json::array({picked("folder", kA)})}}, "library",
       R"(!{"guide":null,"why":"notWritten"})"},
      {"export_source", one, "library", R"(!"notWritten")"},
      {"back_up_library", Json::object(), "settings", R"(!"notWritten")"},
      {"choose_export", {{"library", "folder"}, {"id", kA}, {"format", "pdf"}}, "library", R"(!"notWritten")"},
      {"write_export", nullptr, "library", R"(!"notWritten")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    dialog->script = {at("out.bin")};
    CHOSEN().set(files::Chosen{kA, dir_ / "chosen.pdf", Library::folder});
    EXPECT_EQ(c.args.is_null() ? send(c.command, "bytes") : call(c.command, c.args, c.window), c.answer);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "chosen.pdf"));
  *place_throws = false;
}

TEST_F(ExportCommands, WriteExportOfNoBytesKeepsTheChoice) {
  const auto local = library(Library::local, "local");
  put(local, kA, {true});
  const files::Chosen chosen{kA, dir_ / "chosen.pdf", Library::local};
  CHOSEN().set(chosen);
  struct Case {
    std::string meaning;
    std::function<std::string()> write;
  };
  const std::vector<Case> cases = {
      {"a JSON body", [&] { return call("write_export", Json::object()); }},
      {"a JSON body naming bytes", [&] { return call("write_export", Json{{"body", "bytes"}}); }},
      {"an empty raw body", [&] { return send("write_export", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(c.write(), R"(!"notWritten")");
    EXPECT_EQ(CHOSEN().get(), chosen);
  }
  EXPECT_EQ(send("write_export", "pdf"), R"({"name":"chosen.pdf","bytes":3})");
}

// ---- Import ---------------------------------------------------------------------------

class ImportCommands : public ExportCommands {
 protected:
  std::size_t changes = 0;
  void SetUp() override {
    ExportCommands::SetUp();
    app->listen("library://changed", [this](const Json& payload) {
      EXPECT_TRUE(payload.is_null());
      ++changes;
    });
  }
  // An archive of one-step guides with these ids; of text steps only unless `framed`.
  Chosen archive(std::string_view name, std::vector<std::string> ids, bool framed = true) {
    const std::string frame = guides::webp_of(10, 8);
    std::vector<pqz::write::GuideInput> inputs;
    for (const auto& id : ids) {
      auto doc = pqz::testing::guide(id, 1, framed);
      doc.guide.title = "Guide " + id.substr(0, 1);
      std::optional<pqz::write::Bytes> bytes;
      if (framed) bytes = pqz::write::Bytes(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
      inputs.push_back({doc, {bytes}, {}});
    }
    plant(dir_ / name, pqz::testing::as_string(pqz::testing::written(inputs)));
    return at(name);
  }
  Json confirm(std::string library, Json collection = nullptr, bool as_in_file = false) {
    return {{"library", library}, {"asInFile", as_in_file}, {"collection", collection},
            {"replace", Json::array()}, {"skip", Json::array()}};
  }
};

TEST_F(ImportCommands, ReadImportAsksForOneFile) {
  const auto local = library(Library::local, "local");
  std::filesystem::create_directories(local / kB);
  dialog->script = {archive("in.pqz", {kA, kB})};
  EXPECT_EQ(call("read_import"),
            R"({"app":"Orlumo","version":"1.0.0","system":"macos","guides":[)"
            R"({"title":"Guide a","steps":1,"collection":null,"inLibraries":[]},)"
            R"({"title":"Guide b","steps":1,"collection":null,"inLibraries":["local"]}]})");
  ASSERT_EQ(dialog->shown.size(), 1u);
  EXPECT_EQ(dialog->shown[0], (Panel{shell::dialog::Kind::open, "", shell::dialog::Filter{FILTER_NAME(), "pqz"}, "library"}));

  struct Case {
    std::optional<Chosen> chosen;
    std::string answer;
  } cases[] = {
      {std::nullopt, "null"},
      {Chosen{Chosen::Form::url, "file://nas/in.pqz"}, R"(!"unreadable")"},
      {at("missing.pqz"), R"(!"unreadable")"},
      {archive("text.pqz", {kC}, false), R"(!"noGuides")"},
  };
  for (const Case& c : cases) {
    dialog->script = {c.chosen};
    EXPECT_EQ(call("read_import"), c.answer);
    EXPECT_EQ(pqz_import::WAITING().count(), 2u) << "the review open stays confirmable";
  }
  dialog->script = {Chosen{Chosen::Form::url, "file://localhost" + (dir_ / "in.pqz").string()}};
  EXPECT_EQ(call("read_import").substr(0, 6), R"({"app")");

  EXPECT_EQ(call("cancel_import"), "null");
  EXPECT_FALSE(pqz_import::WAITING().count());
}

TEST_F(ImportCommands, ConfirmImportFilesAnnouncesAndTidiesMadeNames) {
  const auto local = library(Library::local, "local");
  namespace core = recorder_core::session::library;
  const auto issued = [] {
    std::lock_guard lock(core::ISSUED().mutex);
    return core::ISSUED().issued.has_value();
  };

  EXPECT_EQ(call("confirm_import", confirm("local")), R"(!"nothingWaiting")");
  EXPECT_EQ(changes, 1u) << "announced after every filing run";

  dialog->script = {archive("in.pqz", {kA})};
  ASSERT_EQ(call("read_import").substr(0, 1), "{");
  EXPECT_EQ(call("confirm_import", confirm("folder")), R"(!"notFiled")") << "a library without a root";
  EXPECT_EQ(pqz_import::WAITING().count(), 1u) << "left waiting";
  EXPECT_EQ(changes, 1u);

  ASSERT_TRUE(libraries::write_made(*app, {{Library::local, {"Team", "Other", "Team"}}, {Library::folder, {"Team"}}}));
  {
    std::lock_guard lock(core::ISSUED().mutex);
    core::ISSUED().issued.emplace();
  }
  EXPECT_EQ(call("confirm_import", confirm("local", "Team")), "1");
  EXPECT_FALSE(issued()) << "every picture URL forgotten";
  EXPECT_EQ(base::test_files::slurp(dir_ / "data" / "collections.json"),
            "{\n  \"local\": [\n    \"Other\"\n  ],\n  \"folder\": [\n    \"Team\"\n  ]\n}");
  auto held = recorder_core::session::store::guide_held(local, kA);
  ASSERT_TRUE(held && std::holds_alternative<recorder_core::session::store::Readable>(*held));
  EXPECT_EQ(manifest::Kept::collection(std::get<recorder_core::session::store::Readable>(*held).json), "Team");
  EXPECT_EQ(changes, 2u);

  EXPECT_EQ(call("confirm_import", confirm("local")), R"(!"nothingWaiting")") << "one confirmation per read";
}

// The steps of an archive's first guide, each frame's entry name left out: a frame encoded
// again is the same picture under another name.
std::vector<base::json::Value> steps_of(const std::string& archive) {
  pqz::read::MemorySource source(pqz::directory::bytes_of(archive));
  auto package = pqz::read::read(source);
  EXPECT_TRUE(package);
  if (!package) return {};
  std::vector<base::json::Value> steps;
  for (auto s : package->guides.at(0).guide.steps) {
    if (s.media) s.media->file.clear();
    steps.push_back(base::json::to_value(s));
  }
  return steps;
}

TEST_F(ImportCommands, AnExportedArchiveFilesIntoTheFolderLibraryAndReadsBackEqual) {
  namespace store = recorder_core::session::store;
  const auto local = library(Library::local, "local");
  put(local, kA, {true, true}, "Pay an invoice", [](manifest::Manifest& m) {
    m.steps[0].after = {{3, "Check the total", "At the bottom", recorder_core::session::extras::Link{"Help", "https://example.com/h"}, {}, {}}};
    m.steps[1].notes = {{recorder_core::session::extras::NoteKind::warning, "Not twice"}};
    // An imported guide's display is the size of its pictures.
    m.recording.displays = {manifest::Display{0, 0, 2, 2, 1}};
  });
  put(local, kB, {true}, "File the receipt");
  ASSERT_TRUE(store::tag_guide_steps(local, kA));
  ASSERT_TRUE(store::tag_guide_steps(local, kB));
  dialog->script = {at("both.pqz")};
  ASSERT_EQ(call("export_guides", {{"guides", Json::array({picked("local", kA), picked("local", kB)})}}).substr(0, 8),
            R"({"name":)");
  // The folder library holds an older guide of the first one's id.
  const auto folder = library(Library::folder, "chosen");
  put(folder, kA, {true}, "Older");

  dialog->script = {at("both.pqz")};
  const Json view = Json::parse(call("read_import"));
  EXPECT_EQ(view["guides"][0]["inLibraries"], Json({"local", "folder"}));
  EXPECT_EQ(call("confirm_import", {{"library", "folder"}, {"asInFile", false}, {"collection", " Team "},
                                    {"replace", Json::array({std::uint64_t{0}})}, {"skip", Json::array()}}),
            "2");
  EXPECT_EQ(base::test_files::names_in(folder / kA),
            (std::vector<std::string>{".metadata_never_index", "manifest.json", "step-000001.webp", "step-000002.webp"}))
      << "the older guide was replaced in place";
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / kB / "step-000001.webp"));

  std::map<std::string, Json> cards;  // "library:id"
  for (const Json& card : Json::parse(call("library_guides", Json::object(), "library")))
    cards[card["library"].get<std::string>() + ":" + card["id"].get<std::string>()] = card;
  ASSERT_EQ(cards.size(), 4u);
  for (const std::string& id : {kA, kB}) {
    const Json& filed = cards.at("folder:" + id);
    const Json& source = cards.at("local:" + id);
    EXPECT_EQ(filed["title"], source["title"]) << id;
    EXPECT_EQ(filed["steps"], source["steps"]) << id;
    EXPECT_EQ(filed["collection"], "Team") << id;
  }
  EXPECT_EQ(cards.at("folder:" + kA)["steps"], 3) << "two picture steps and a text step";

  std::string from_local, from_folder;
  ASSERT_EQ(call("export_source", {{"library", "local"}, {"id", kA}}, "library", &from_local), "<bytes>");
  ASSERT_EQ(call("export_source", {{"library", "folder"}, {"id", kA}}, "library", &from_folder), "<bytes>");
  EXPECT_EQ(steps_of(from_folder), steps_of(from_local)) << "an export of the filed guide reads back equal";
}

TEST_F(ImportCommands, AnArchiveWhoseFrameDoesNotDecodeAtItsSizeFilesNothing) {
  const auto folder = library(Library::folder, "chosen");
  // The frame's header declares the size the step gives it; its picture does not decode.
  const std::string frame = pqz::testing::as_string(pqz::testing::webp(10, 8));
  auto doc = pqz::testing::guide(kC, 1, true);
  const pqz::write::Bytes bytes(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
  plant(dir_ / "bent.pqz", pqz::testing::as_string(pqz::testing::written({{doc, {bytes}, {}}})));
  dialog->script = {at("bent.pqz")};
  ASSERT_EQ(call("read_import").substr(0, 6), R"({"app")");
  EXPECT_EQ(call("confirm_import", confirm("folder")), R"(!"notFiled")");
  EXPECT_TRUE(recorder_core::session::store::guides_in(folder).empty());
}

TEST_F(ImportCommands, MadeCollectionsReadDamagedAsEmptyAndDropEmptyLists) {
  const auto file = dir_ / "data" / "collections.json";
  const auto add = [](std::string name) {
    return [name](std::vector<std::string>& names) { names.push_back(name); };
  };
  EXPECT_TRUE(libraries::read_made(*app).empty()) << "no file";
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::server, add("S")));
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::local, add("L")));
  EXPECT_EQ(base::test_files::slurp(file), "{\n  \"local\": [\n    \"L\"\n  ],\n  \"server\": [\n    \"S\"\n  ]\n}");
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::local, [](auto& names) { names.clear(); }));
  ASSERT_TRUE(libraries::change_made_collections(*app, Library::server, [](auto& names) { names.clear(); }));
  EXPECT_EQ(base::test_files::slurp(file), "{}");
  for (std::string damaged : {R"({"nas":["b"]})", R"({"local":["a",1]})", "[", R"({"local":"a"})"}) {
    plant(file, damaged);
    EXPECT_TRUE(libraries::read_made(*app).empty()) << damaged;
  }
  shell::App without = testing::app_over_both_tables(Headless::make({}), {"library"});
  EXPECT_FALSE(libraries::change_made_collections(without, Library::local, add("L"))) << "no data folder";
}

// A collections.json that cannot be used is named in the log; past its cap not a byte is read.
TEST_F(ImportCommands, MadeCollectionsThatCannotBeUsedAreSaid) {
  recorder_core::own_files::testing::expect_said(
      dir_ / "data" / "collections.json",
      recorder_core::own_files::testing::unusable_files(libraries::kMadeMostBytes, R"(["local"])", "not collection names"),
      "no made collection names are used",
      [&](const std::string& meaning) { EXPECT_TRUE(libraries::read_made(*app).empty()) << meaning; });
}

}  // namespace
}  // namespace travoline_orlumo::files
