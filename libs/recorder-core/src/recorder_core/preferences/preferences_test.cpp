#include "recorder_core/preferences/preferences.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "base/ids.hpp"
#include "base/log.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/testing/own_files.hpp"

namespace recorder_core::preferences {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using capture::redact::MarkKind;
using capture::unblurred::Unblurred;

struct Folder {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("prefs-" + base::ids::random_id());
  std::filesystem::path path = dir / "com.example.orlumo" / "preferences.json";
  Folder() { reset_for_tests(); }
  ~Folder() {
    reset_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void put(std::string_view text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string text() const { return base::files::read_whole(path).value_or("<none>"); }
  bool exists() const { return std::filesystem::exists(path); }
  std::filesystem::path kept() const { return kept_unreadable(path); }
};

// Things other than a small regular file at a path: each must read without waiting, without
// taking its bytes, and without being changed.
using Make = void (*)(const std::filesystem::path&);
void make_fifo(const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }
void make_zero_link(const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }
void make_gigabyte(const std::filesystem::path& p) { base::test_files::plant_sparse(p, off_t{1} << 30); }
void make_just_too_big(const std::filesystem::path& p) {
  base::test_files::plant_sparse(p, off_t(kFileMostBytes) + 1);
}
void make_folder(const std::filesystem::path& p) { std::filesystem::create_directory(p); }

struct Identity {
  ino_t ino = 0;
  off_t size = 0;
  mode_t mode = 0;
  bool operator==(const Identity&) const = default;
};
std::optional<Identity> identity_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_ino, st.st_size, st.st_mode};
}

using base::test_files::CountedReads;

TEST(PreferencesFile, LenientReadingGivesItsRecord) {
  using Fix = std::function<void(Preferences&)>;
  struct Case {
    const char* meaning;
    std::string text;
    Fix expected;  // applied to the defaults; none: the defaults
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", {}},
      {"empty never-record list stays empty", R"({"neverRecord": []})",
       [](Preferences& p) { p.neverRecord.clear(); }},
      {"reportsOff null reads as true", R"({"reportsOff": null})",
       [](Preferences& p) { p.reportsOff = true; }},
      {"reportsOff false", R"({"reportsOff": false})", {}},
      {"updatesOff a string reads as true", R"({"updatesOff": "no"})",
       [](Preferences& p) { p.updatesOff = true; }},
      {"dataMasking 1 reads as false", R"({"dataMasking": 1})", {}},
      {"dataMasking true", R"({"dataMasking": true})", [](Preferences& p) { p.dataMasking = true; }},
      {"fullResolution an object reads as false", R"({"fullResolution": {}})", {}},
      {"unknown kinds are skipped", R"({"unblurred": ["email", "secret", "phone"]})",
       [](Preferences& p) {
         p.unblurred = Unblurred::of({MarkKind::email, MarkKind::phone});
       }},
      {"unblurred a string is empty", R"({"unblurred": "email"})", {}},
      {"unblurred with a number is empty", R"({"unblurred": ["email", 3]})", {}},
      {"language pt spoils the file", R"({"railShown": false, "language": "pt"})", {}},
      {"language as a one-key object", R"({"language": {"de": null}})",
       [](Preferences& p) { p.language = language::AppLanguage::de; }},
      {"entry without name spoils the file", R"({"railShown": false, "neverRecord": [{"bundle": "a"}]})", {}},
      {"entry with a wrong chosen type spoils the file",
       R"({"neverRecord": [{"bundle": "a", "name": "A", "chosen": 1}]})",
       {}},
      {"railShown yes spoils the file", R"({"shortcutSteps": true, "railShown": "yes"})", {}},
      {"recordKeys null spoils the file", R"({"recordKeys": null})", {}},
      {"repeated known key spoils the file", R"({"railShown": false, "railShown": false})", {}},
      {"repeated key inside an entry spoils the file",
       R"({"railShown": false, "neverRecord": [{"bundle": "a", "bundle": "b", "name": "A"}]})",
       {}},
      {"repeated unknown key is skipped", R"({"railShown": false, "x": 1, "x": 2})",
       [](Preferences& p) { p.railShown = false; }},
      {"unknown key inside an entry is skipped",
       R"({"neverRecord": [{"bundle": "a", "name": "A", "icon": 1, "icon": 2, "chosen": true}]})",
       [](Preferences& p) {
         p.neverRecord = {{"a", "A", true}};
       }},
      {"text after the closing brace", R"({"railShown": false} x)", {}},
      {"not JSON", "{", {}},
      {"a number", "3", {}},
      {"array form, trailing defaults", R"([[], "A", "B", false])",
       [](Preferences& p) {
         p.neverRecord.clear();
         p.recordKeys = "A";
         p.pauseKeys = "B";
         p.railShown = false;
       }},
      {"array form, thirteen elements",
       R"([[], "A", "B", false, false, [], false, false, false, false, "en", "dark", 1])",
       {}},
      {"entries in file order, repeats kept",
       R"({"neverRecord": [{"bundle": "b", "name": "B"}, ["A", "a"], {"bundle": "B", "name": "b", "chosen": true}]})",
       [](Preferences& p) {
         p.neverRecord = {{"b", "B", false}, {"A", "a", false}, {"B", "b", true}};
       }},
      {"appearance dark", R"({"appearance": "dark"})",
       [](Preferences& p) { p.appearance = appearance::Appearance::dark; }},
      {"appearance dim spoils the file", R"({"appearance": "dim", "railShown": false})", {}},
  };
  for (const Case& c : cases) {
    Preferences expected = Preferences::defaults();
    if (c.expected) c.expected(expected);
    EXPECT_EQ(parse(c.text), expected) << c.meaning;
  }
}

TEST(PreferencesFile, MissingFileAndFolderInPlaceGiveDefaults) {
  Folder f;
  EXPECT_EQ(read(f.path), Preferences::defaults());
  std::filesystem::create_directories(f.path);
  EXPECT_EQ(read(f.path), Preferences::defaults());
  EXPECT_EQ(Preferences::defaults().neverRecord.size(), 7u);
  EXPECT_TRUE(Preferences::defaults().sends_reports());
  EXPECT_TRUE(Preferences::defaults().checks_for_updates());
}

TEST(PreferencesFile, OddFilesReadAsTheDefaultsAtOnceAndStayAsTheyWere) {
  struct Case {
    const char* meaning;
    Make make;
  };
  for (const Case& c : std::vector<Case>{
           {"a FIFO nobody writes to", make_fifo},
           {"a link to an endless device", make_zero_link},
           {"a sparse file of a gigabyte", make_gigabyte},
       }) {
    Folder f;
    std::filesystem::create_directories(f.path.parent_path());
    c.make(f.path);
    const auto before = identity_of(f.path);
    ASSERT_TRUE(before) << c.meaning;
    {
      CountedReads counted(f.path);
      EXPECT_EQ(read(f.path), Preferences::defaults()) << c.meaning;
      EXPECT_EQ(counted.reads, 0) << c.meaning << ": no byte taken";
    }
    EXPECT_EQ(identity_of(f.path), before) << c.meaning;
  }
}

// A file that cannot be used is named in the log with the defaults used instead.
TEST(PreferencesFile, AFileThatCannotBeUsedIsSaid) {
  Folder f;
  recorder_core::own_files::testing::expect_said(
      f.path, recorder_core::own_files::testing::unusable_files(kFileMostBytes, R"({"appearance": "dim"})", "not preferences"),
      "the default preferences are used",
      [&](const std::string& meaning) { EXPECT_EQ(read(f.path), Preferences::defaults()) << meaning; });
}

TEST(PreferencesFile, AFileUpToTheCapReadsAndOneByteMoreDoesNot) {
  const std::string text = R"({"railShown": false})";
  Folder f;
  f.put(text + std::string(kFileMostBytes - text.size(), ' '));
  EXPECT_FALSE(read(f.path).railShown) << "exactly the cap";
  f.put(text + std::string(kFileMostBytes - text.size() + 1, ' '));
  EXPECT_EQ(read(f.path), Preferences::defaults()) << "one byte over";
}

constexpr std::string_view kDefaultsText = R"({
  "neverRecord": [
    {
      "bundle": "com.1password.1password",
      "name": "1Password"
    },
    {
      "bundle": "com.agilebits.onepassword7",
      "name": "1Password 7"
    },
    {
      "bundle": "com.bitwarden.desktop",
      "name": "Bitwarden"
    },
    {
      "bundle": "com.dashlane.Dashlane",
      "name": "Dashlane"
    },
    {
      "bundle": "com.lastpass.LastPass",
      "name": "LastPass"
    },
    {
      "bundle": "com.apple.keychainaccess",
      "name": "Keychain Access"
    },
    {
      "bundle": "com.apple.Passwords",
      "name": "Passwords"
    }
  ],
  "recordKeys": "Ctrl+Alt+Cmd+R",
  "pauseKeys": "Ctrl+Alt+Cmd+P",
  "railShown": true,
  "shortcutSteps": false,
  "unblurred": []
})";

TEST(PreferencesFile, WrittenBytesMatchByteForByte) {
  Preferences full = Preferences::defaults();
  full.neverRecord = {{"com.example.a", "Ä \"quoted\"", false}, {"com.example.b", "B", true}};
  full.recordKeys = "Ctrl+R";
  full.pauseKeys = "Ctrl+P";
  full.railShown = false;
  full.shortcutSteps = true;
  full.unblurred = Unblurred::of({MarkKind::address, MarkKind::email});
  full.dataMasking = full.fullResolution = full.reportsOff = full.updatesOff = true;
  full.language = language::AppLanguage::it;
  full.appearance = appearance::Appearance::light;
  constexpr std::string_view kFullText = R"({
  "neverRecord": [
    {
      "bundle": "com.example.a",
      "name": "Ä \"quoted\""
    },
    {
      "bundle": "com.example.b",
      "name": "B",
      "chosen": true
    }
  ],
  "recordKeys": "Ctrl+R",
  "pauseKeys": "Ctrl+P",
  "railShown": false,
  "shortcutSteps": true,
  "unblurred": [
    "email",
    "address"
  ],
  "dataMasking": true,
  "fullResolution": true,
  "reportsOff": true,
  "updatesOff": true,
  "language": "it",
  "appearance": "light"
})";
  EXPECT_EQ(to_text(Preferences::defaults()), kDefaultsText);
  EXPECT_EQ(to_text(full), kFullText);
  EXPECT_EQ(parse(kFullText), full) << "what is written reads back";

  Folder f;
  ASSERT_THAT(write(f.path, full), HoldsValue()) << "the folders are made";
  EXPECT_EQ(f.text(), kFullText);
  EXPECT_FALSE(std::filesystem::exists(f.path.parent_path() / "preferences.json.partial"));
}

TEST(PreferencesFile, UnknownKeysAreGoneAfterTheNextWrite) {
  Folder f;
  f.put(R"({"railShown": false, "later": 1})");
  ASSERT_THAT(write(f.path, read(f.path)), HoldsValue());
  EXPECT_EQ(f.text().find("later"), std::string::npos);
}

TEST(PreferencesFile, AFailedWriteLeavesTheFileAsItWas) {
  Folder f;
  f.put("{}");
  for (auto failing : {base::files::Op::open, base::files::Op::write, base::files::Op::rename}) {
    base::files::HookedFs hooked(
        [&](base::files::Op op, std::string_view) { return op == failing ? EIO : 0; });
    std::optional<base::Seam<base::files::Fs>::Scoped> scope(base::files::fs_seam().scoped(hooked));
    auto written = write(f.path, Preferences::defaults());
    scope.reset();
    EXPECT_THAT(written, HoldsError(testing::Eq(std::errc::io_error)));
    EXPECT_EQ(f.text(), "{}");
  }
}

TEST(PreferencesFile, LaunchReadersReadTheFile) {
  Folder f;
  ::setenv("XDG_DATA_HOME", f.dir.c_str(), 1);
  EXPECT_EQ(language_at_launch("com.example.orlumo"), language::AppLanguage::system) << "no file";
  EXPECT_TRUE(sends_reports_at_launch("com.example.orlumo"));
  f.put(R"({"language": "fr", "reportsOff": true})");
  EXPECT_EQ(language_at_launch("com.example.orlumo"), language::AppLanguage::fr);
  EXPECT_FALSE(sends_reports_at_launch("com.example.orlumo"));
  f.put(R"({"language": "fr", "reportsOff": true,)");
  EXPECT_EQ(language_at_launch("com.example.orlumo"), language::AppLanguage::system) << "unreadable";
  EXPECT_TRUE(sends_reports_at_launch("com.example.orlumo"));
  ::unsetenv("XDG_DATA_HOME");
}

// ---- Changes ---------------------------------------------------------------------------

TEST(PreferencesChange, OutcomesInMemoryOnDiskAndAnswer) {
  enum class Place { writable, save_fails, no_folder };
  struct Case {
    const char* meaning;
    bool kept;  // change_kept, else change
    Place place;
    bool held_after;  // the new value is what readers see
    bool on_disk;     // the file holds the new value
    bool answered;    // change_kept answered the record (else its error)
    std::string error;
  };
  const std::vector<Case> cases = {
      {"change saves", false, Place::writable, true, true, true, ""},
      {"change keeps the edit when the save fails", false, Place::save_fails, true, false, true, ""},
      {"change without a data folder holds in memory", false, Place::no_folder, true, false, true, ""},
      {"change_kept saves", true, Place::writable, true, true, true, ""},
      {"change_kept keeps the old value when the save fails", true, Place::save_fails, false, false, false,
       std::make_error_code(std::errc::io_error).message()},
      {"change_kept without a data folder", true, Place::no_folder, false, false, false, "no data directory"},
  };
  for (const Case& c : cases) {
    Folder f;
    f.put("{}");
    load_from(f.path);
    std::optional<std::filesystem::path> path =
        c.place == Place::no_folder ? std::nullopt : std::optional(f.path);
    base::files::HookedFs hooked([&](base::files::Op op, std::string_view) {
      return c.place == Place::save_fails && op == base::files::Op::rename ? EIO : 0;
    });
    std::optional<base::Seam<base::files::Fs>::Scoped> scope;
    if (c.place == Place::save_fails) scope.emplace(base::files::fs_seam().scoped(hooked));
    const Edit edit = [](Preferences& p) { p.railShown = false; };
    bool answered = true;
    std::string error;
    if (c.kept) {
      auto r = change_kept_at(path, edit);
      answered = r.has_value();
      if (r) {
        EXPECT_FALSE(r->railShown) << c.meaning;
      }
      if (!r) error = r.error().message();
    } else {
      EXPECT_FALSE(change_at(path, edit).railShown) << c.meaning;
    }
    scope.reset();
    EXPECT_EQ(answered, c.answered) << c.meaning;
    EXPECT_EQ(error, c.error) << c.meaning;
    EXPECT_EQ(!with([](const Preferences& p) { return p.railShown; }), c.held_after) << c.meaning;
    EXPECT_EQ(!read(f.path).railShown, c.on_disk) << c.meaning;
    if (!c.on_disk) {
      EXPECT_EQ(f.text(), "{}") << c.meaning;
    }
  }
}

TEST(PreferencesChange, BeforeLoadKeepsWhatTheFileSaved) {
  Folder f;
  f.put(R"({"language": "de", "railShown": false})");
  EXPECT_TRUE(with([](const Preferences& p) { return p.railShown; })) << "defaults before load";
  EXPECT_EQ(current(), Preferences::defaults());

  change_at(f.path, [](Preferences& p) { p.shortcutSteps = true; });
  Preferences expected = Preferences::defaults();
  expected.language = language::AppLanguage::de;
  expected.railShown = false;
  expected.shortcutSteps = true;
  EXPECT_EQ(read(f.path), expected);
  EXPECT_EQ(current(), expected);

  reset_for_tests();
  EXPECT_THAT(change_kept_at(f.path, [](Preferences& p) { p.dataMasking = true; }),
              HoldsValue(testing::Field(&Preferences::language, language::AppLanguage::de)));
  EXPECT_EQ(read(f.path).language, language::AppLanguage::de);
  EXPECT_TRUE(read(f.path).shortcutSteps);
}

TEST(PreferencesChange, ABrandNewFileHoldsExactlyTheDefaultsAndTheEdit) {
  Folder f;
  EXPECT_FALSE(f.exists()) << "nothing is written until a change";
  change_at(f.path, [](Preferences& p) { p.railShown = false; });
  Preferences expected = Preferences::defaults();
  expected.railShown = false;
  EXPECT_EQ(f.text(), to_text(expected));
}

TEST(PreferencesChange, AFileThatDidNotReadIsKeptBesideBeforeItIsWrittenOver) {
  struct Case {
    const char* meaning;
    std::function<void(const Folder&)> make;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"broken JSON", [](const Folder& f) { f.put(R"({"neverRecord": [{"bundle": "com.example.vault",)"); },
       true},
      {"a repeated key", [](const Folder& f) { f.put(R"({"railShown": false, "railShown": true})"); }, true},
      {"a value out of its table", [](const Folder& f) { f.put(R"({"language": "pt"})"); }, true},
      {"a FIFO", [](const Folder& f) { make_fifo(f.path); }, true},
      {"a file over the cap", [](const Folder& f) { make_just_too_big(f.path); }, true},
      {"a folder in its place", [](const Folder& f) { make_folder(f.path); }, true},
      {"no file: nothing to keep", [](const Folder&) {}, false},
      {"a file that reads", [](const Folder& f) { f.put(R"({"shortcutSteps": true})"); }, false},
  };
  for (bool kept_change : {false, true}) {
    for (const Case& c : cases) {
      const std::string meaning = std::string(c.meaning) + (kept_change ? " (change_kept)" : " (change)");
      Folder f;
      std::filesystem::create_directories(f.path.parent_path());
      c.make(f);
      const auto before = identity_of(f.path);
      const Preferences first = read(f.path);
      const Edit edit = [](Preferences& p) { p.railShown = false; };
      if (kept_change)
        EXPECT_THAT(change_kept_at(f.path, edit), HoldsValue()) << meaning;
      else
        change_at(f.path, edit);
      Preferences expected = first;
      expected.railShown = false;
      EXPECT_EQ(f.text(), to_text(expected)) << meaning << ": the change is saved";
      if (c.kept) {
        EXPECT_EQ(identity_of(f.kept()), before) << meaning << ": the very file is kept";
      } else {
        EXPECT_FALSE(identity_of(f.kept())) << meaning;
      }
    }
  }
}

// Setting the file aside is said once, after the write it made room for; a write that fails
// puts the file back and says nothing of a setting aside.
TEST(PreferencesChange, AFileSetAsideIsSaid) {
  const std::string aside = " is not used (it did not read): set aside as preferences.json.unreadable";
  for (bool fails : {false, true}) {
    Folder f;
    f.put("{broken");
    base::log::Capture log;
    {
      base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
        return fails && op == base::files::Op::rename && path.ends_with(".partial") ? EIO : 0;
      });
      auto scoped = base::files::fs_seam().scoped(hooked);
      (void)change_kept_at(f.path, [](Preferences& p) { p.railShown = false; });
    }
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const base::log::Line& l) { return l.text == f.path.string() + aside; }),
              fails ? 0 : 1)
        << (fails ? "failed write" : "write");
  }
}

TEST(PreferencesChange, OnlyTheFirstUnreadableFileIsKept) {
  Folder f;
  f.put("{first");
  load_from(f.path);
  change_at(f.path, [](Preferences& p) { p.railShown = false; });
  f.put("{second");
  reset_for_tests();
  change_at(f.path, [](Preferences& p) { p.shortcutSteps = true; });
  change_at(f.path, [](Preferences& p) { p.railShown = false; });
  EXPECT_EQ(base::files::read_whole(f.kept()).value_or("<none>"), "{first");
  Preferences expected = Preferences::defaults();
  expected.shortcutSteps = true;
  expected.railShown = false;
  EXPECT_EQ(f.text(), to_text(expected));
}

TEST(PreferencesChange, ASaveThatFailsLeavesTheUnreadableFileWhereItWas) {
  struct Case {
    const char* meaning;
    const char* failing_rename;  // what the path moved from ends in, after the file's own path
  };
  for (const Case& c : std::vector<Case>{
           {"the temporary cannot replace it", ".partial"},
           {"it cannot be moved aside", ""},
       }) {
    Folder f;
    const std::string failing_from = f.path.string() + c.failing_rename;
    f.put("{broken");
    {
      base::files::HookedFs hooked([&](base::files::Op op, std::string_view p) {
        return op == base::files::Op::rename && p == failing_from ? EIO : 0;
      });
      auto scope = base::files::fs_seam().scoped(hooked);
      EXPECT_THAT(change_kept_at(f.path, [](Preferences& p) { p.railShown = false; }),
                  HoldsError(testing::Field(&SaveError::io, std::make_error_code(std::errc::io_error))))
          << c.meaning;
    }
    EXPECT_EQ(f.text(), "{broken") << c.meaning;
    EXPECT_FALSE(std::filesystem::exists(f.kept())) << c.meaning;
    EXPECT_THAT(change_kept_at(f.path, [](Preferences& p) { p.railShown = false; }), HoldsValue())
        << c.meaning << ": the next save keeps it";
    EXPECT_EQ(base::files::read_whole(f.kept()).value_or("<none>"), "{broken") << c.meaning;
  }
}

TEST(PreferencesChange, TwoThreadsChangingDifferentFieldsBothReachTheFile) {
  Folder f;
  load_from(f.path);
  for (int round = 0; round < 20; ++round) {
    std::thread a(
        [&] { change_at(f.path, [round](Preferences& p) { p.recordKeys = "A" + std::to_string(round); }); });
    std::thread b([&] {
      (void)change_kept_at(f.path, [round](Preferences& p) { p.pauseKeys = "B" + std::to_string(round); });
    });
    a.join();
    b.join();
    const Preferences saved = read(f.path);
    EXPECT_EQ(saved.recordKeys, "A" + std::to_string(round));
    EXPECT_EQ(saved.pauseKeys, "B" + std::to_string(round));
  }
}

TEST(PreferencesChange, WhatTheUserChoseNeverReachesTheLog) {
  Folder f;
  f.put(R"({"neverRecord": [{"bundle": "com.example.vault", "name": "hunter2 password"}], "railShown": 1})");
  base::log::Capture log;
  const NeverApp secret{"com.example.hunter2", "hunter2 password", true};
  (void)read(f.path);
  load_from(f.path);
  change_at(f.path, [&](Preferences& p) { p.neverRecord.push_back(secret); });
  change_at(std::nullopt, [](Preferences& p) { p.recordKeys = "hunter2+R"; });
  {
    base::files::HookedFs hooked(
        [](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; });
    auto failing = base::files::fs_seam().scoped(hooked);
    EXPECT_THAT(change_kept_at(f.path, [&](Preferences& p) { p.neverRecord = {secret}; }),
                HoldsError(testing::_));
  }
  EXPECT_THAT(change_kept_at(std::nullopt, [](Preferences& p) { p.pauseKeys = "hunter2+P"; }),
              HoldsError(testing::_));
  EXPECT_EQ(current().neverRecord.back(), secret);
  EXPECT_FALSE(log.holds("hunter2")) << "a change, a failed save and a spoiled file log nothing of it";
}

}  // namespace
}  // namespace recorder_core::preferences
