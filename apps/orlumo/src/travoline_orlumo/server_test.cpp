#include "travoline_orlumo/server.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "travoline_orlumo/testing/managed.hpp"
#include "travoline_orlumo/testing/server.hpp"

namespace travoline_orlumo::server {
namespace {

namespace fsys = std::filesystem;
using base::test_files::mode_of;
using base::test_files::plant;
using base::test_files::slurp;
using recorder_core::session::testing::file_guide;
using MemOp = keychain::platform::MemoryKeys::Op;

const std::string kA = std::string(32, 'a');
const std::string kB = std::string(32, 'b');
const std::string kC = std::string(32, 'c');

class PairedState : public testing::PairedTest {};

TEST(PairedFile, ReadsAsTheTableSays) {
  struct Case {
    std::string meaning;
    std::string text;
    std::optional<Paired> read;
  };
  Paired three;
  three.address = "10.0.0.2:7443";
  three.fingerprint = "AB";
  three.device = "Desk";
  Paired full = three;
  full.server = "Shelf";
  full.trust = KeptTrust::system;
  full.managed = true;
  full.guides[kA] = InStep{.etag = std::string(64, 'e'), .savedAt = 5, .deleted = true, .keptHere = false};
  full.guides[kB] = InStep{};
  const std::vector<Case> cases = {
      {"the three required keys alone", R"({"address":"10.0.0.2:7443","fingerprint":"AB","device":"Desk"})", three},
      {"an unknown key reads",
       R"({"address":"10.0.0.2:7443","fingerprint":"AB","device":"Desk","colour":[1,{"x":null}]})", three},
      {"every key, a record with none of its own",
       R"({"address":"10.0.0.2:7443","fingerprint":"AB","device":"Desk","server":"Shelf","trust":"system",)"
       R"("managed":true,"guides":{")" + kA + R"(":{"etag":")" + std::string(64, 'e') +
           R"(","savedAt":5,"deleted":true},")" + kB + R"(":{}}})",
       full},
      {"nulls where nulls may be", R"({"address":"10.0.0.2:7443","fingerprint":"AB","device":"Desk","server":null,)"
                                   R"("trust":null,"managed":null,"guides":null})",
       three},
      {"no device", R"({"address":"10.0.0.2:7443","fingerprint":"AB"})", std::nullopt},
      {"a device that is no string", R"({"address":"a","fingerprint":"AB","device":7})", std::nullopt},
      {"an unknown trust", R"({"address":"a","fingerprint":"AB","device":"d","trust":"any"})", std::nullopt},
      {"the array form", R"(["10.0.0.2:7443","AB","Desk"])", std::nullopt},
      {"not JSON", "address=10.0.0.2", std::nullopt},
      {"two values", R"({"address":"a","fingerprint":"AB","device":"d"} {})", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(read_paired(c.text), c.read);
  }
}

TEST(PairedFile, WritesPinnedBytes) {
  Paired p;
  p.address = "[fe80::1]:7443";
  p.fingerprint = testing::PairedTest::fingerprint_text();
  p.device = "Desk";
  p.guides[kB] = InStep{.etag = std::nullopt, .savedAt = 1700000000123, .deleted = false, .keptHere = true};
  p.guides[kA] = InStep{.etag = std::string(64, 'f'), .savedAt = std::nullopt, .deleted = true, .keptHere = false};
  const std::string expected = "{\n"
                               "  \"address\": \"[fe80::1]:7443\",\n"
                               "  \"fingerprint\": \"" + testing::PairedTest::fingerprint_text() + "\",\n"
                               "  \"device\": \"Desk\",\n"
                               "  \"server\": null,\n"
                               "  \"trust\": \"pinned\",\n"
                               "  \"managed\": false,\n"
                               "  \"guides\": {\n"
                               "    \"" + kA + "\": {\n"
                               "      \"etag\": \"" + std::string(64, 'f') + "\",\n"
                               "      \"savedAt\": null,\n"
                               "      \"deleted\": true,\n"
                               "      \"keptHere\": false\n"
                               "    },\n"
                               "    \"" + kB + "\": {\n"
                               "      \"etag\": null,\n"
                               "      \"savedAt\": 1700000000123,\n"
                               "      \"deleted\": false,\n"
                               "      \"keptHere\": true\n"
                               "    }\n"
                               "  }\n"
                               "}";
  EXPECT_EQ(written(p), expected);
  EXPECT_EQ(read_paired(expected), p);
}

TEST_F(PairedState, KeepWritesThroughAPartFilePrivateAndDropsUnknownKeys) {
  plant(state_file(), R"({"address":"10.0.0.2:7443","fingerprint":"AB","device":"Desk","colour":"red"})");
  auto p = paired(*app);
  ASSERT_TRUE(p);
  std::vector<std::string> renamed;
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
    if (op == base::files::Op::rename) renamed.emplace_back(fsys::path(path).filename());
    return 0;
  });
  {
    auto scoped = base::files::fs_seam().scoped(hooked);
    ASSERT_TRUE(keep(*app, *p));
  }
  EXPECT_EQ(renamed, std::vector<std::string>{"library-server.json.part"});
  EXPECT_EQ(slurp(state_file()).find("colour"), std::string::npos);
  EXPECT_EQ(mode_of(state_file()), 0600u);
  EXPECT_EQ(paired(*app), p);

  shell::App without = testing::app_over_both_tables(shell::platform::Headless::make({}), {"settings"});
  EXPECT_FALSE(server_file(without));
  EXPECT_FALSE(paired(without));
  EXPECT_FALSE(keep(without, *p));
}

// The order of the steps, across the file system and the keychain.
class Steps final : public keychain::Keys {
 public:
  Steps(std::shared_ptr<keychain::Keys> inner, std::vector<std::string>& log) : inner_(std::move(inner)), log_(log) {}
  std::expected<std::optional<std::string>, keychain::Failed> get(std::string_view account) override {
    log_.push_back("get " + std::string(account));
    return inner_->get(account);
  }
  std::expected<void, keychain::Failed> set(std::string_view account, std::string_view secret) override {
    log_.push_back("set " + std::string(account));
    return inner_->set(account, secret);
  }
  std::expected<void, keychain::Failed> remove(std::string_view account) override {
    log_.push_back("remove " + std::string(account));
    return inner_->remove(account);
  }

 private:
  std::shared_ptr<keychain::Keys> inner_;
  std::vector<std::string>& log_;
};

TEST_F(PairedState, ACommitTakesItsStepsInOrder) {
  ASSERT_TRUE(keep(*app, stored("10.0.0.9:7443")));
  keys->plant("library-server", token('b'));
  file_guide(working_copy(), {.id = kA});
  plant(data / "library-server-left.json", "{}");
  set_reach(Reach::inStep);

  std::vector<std::string> log;
  base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
    const std::string name = fsys::path(path).filename();
    if (op == base::files::Op::rmdir && name == "server-library.noindex") log.push_back("empty the working copy");
    if (op == base::files::Op::unlink && name == "library-server-left.json") log.push_back("delete the left file");
    if (op == base::files::Op::rename && name == "library-server.json.part") log.push_back("write the state");
    return 0;
  });
  auto scoped_fs = base::files::fs_seam().scoped(hooked);
  auto scoped_steps = keychain::keys_seam().scoped(std::make_shared<Steps>(keys, log));
  const std::size_t wakes = notify::NOTIFY().signals();
  const std::uint64_t before = generation();

  auto view = keep_paired(*app, outcome(), "Desk", false);

  ASSERT_TRUE(view);
  EXPECT_EQ(log, (std::vector<std::string>{"empty the working copy", "delete the left file", "get library-server",
                                           "set library-server", "write the state"}));
  EXPECT_EQ(generation(), before + 1);
  EXPECT_EQ(keys->entries().at("library-server"), token());
  EXPECT_FALSE(fsys::exists(working_copy()));
  EXPECT_FALSE(fsys::exists(data / "library-server-left.json"));
  Paired expected = stored();
  expected.device = "Desk (2)";
  EXPECT_EQ(paired(*app), expected) << "the server's name for the device, no guides";
  EXPECT_EQ(reach(), Reach::unknown);
  EXPECT_EQ(notify::NOTIFY().signals(), wakes + 1) << "one permit";
  for (std::string_view window : {"settings", "library"}) {
    EXPECT_EQ(heard("library://server", window), 1u) << window;
    EXPECT_EQ(heard("library://changed", window), 1u) << window;
  }
  EXPECT_EQ(*view, (ServerView{.name = "Shelf", .address = "10.0.0.2:7443", .device = "Desk (2)"}));

  // Without a name from the server, the one asked for.
  auto unnamed = keep_paired(*app, outcome(token(), std::nullopt), "Desk", true);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->device, "Desk");
  EXPECT_TRUE(paired(*app)->managed);
}

TEST_F(PairedState, AFailedCommitLeavesThePairingBeforeItWhole) {
  struct Case {
    std::string meaning;
    std::optional<std::string> old_token;
    bool refuse_set;
    bool fail_write;
  };
  const std::vector<Case> cases = {
      {"the keychain refuses the token", token('b'), true, false},
      {"the state is not written: the old token comes back", token('b'), false, true},
      {"the state is not written, no token before: none after", std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    ASSERT_TRUE(keep(*app, stored("10.0.0.9:7443")));
    const std::string before = slurp(state_file());
    keys->fail({});
    if (c.old_token) {
      keys->plant("library-server", *c.old_token);
    } else {
      ASSERT_TRUE(keys->remove("library-server"));
    }
    keys->fail({.set = c.refuse_set});
    base::files::HookedFs hooked([&](base::files::Op op, std::string_view path) {
      return c.fail_write && op == base::files::Op::rename && path.ends_with("library-server.json.part") ? EIO : 0;
    });
    const std::size_t wakes = notify::NOTIFY().signals();
    std::optional<ServerView> view;
    {
      auto scoped = base::files::fs_seam().scoped(hooked);
      view = keep_paired(*app, outcome(), "Desk", false);
    }
    keys->fail({});
    EXPECT_FALSE(view);
    EXPECT_EQ(slurp(state_file()), before);
    auto held = keys->entries();
    if (c.old_token) {
      EXPECT_EQ(held.at("library-server"), *c.old_token);
    } else {
      EXPECT_FALSE(held.contains("library-server"));
    }
    EXPECT_EQ(notify::NOTIFY().signals(), wakes);
    EXPECT_EQ(heard("library://server"), 0u);
  }
}

TEST_F(PairedState, ACommitWithoutAWorkingCopyToEmptyAnswersNone) {
  shell::App without = testing::app_over_both_tables(shell::platform::Headless::make({}), {"settings"});
  EXPECT_FALSE(keep_paired(without, outcome(), "Desk", false));
  EXPECT_TRUE(keys->calls().empty()) << "nothing stored";
}

TEST_F(PairedState, AForgetDoesEveryStepEvenWhenEachFails) {
  ASSERT_TRUE(keep(*app, stored()));
  keys->plant("library-server", token());
  file_guide(working_copy(), {.id = kA});
  set_reach(Reach::notTheServer);
  keys->fail({.remove = true});
  base::files::HookedFs hooked([](base::files::Op op, std::string_view) {
    return op == base::files::Op::unlink || op == base::files::Op::rmdir ? EIO : 0;
  });
  const std::uint64_t before = generation();
  {
    auto scoped = base::files::fs_seam().scoped(hooked);
    forget_server(*app);
  }
  EXPECT_EQ(generation(), before + 1);
  EXPECT_TRUE(fsys::exists(state_file())) << "the failures are swallowed";
  const auto calls = keys->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(MemOp::remove, std::string("library-server")));
  EXPECT_EQ(reach(), Reach::unknown);
  EXPECT_EQ(heard("library://server"), 1u);
  EXPECT_EQ(heard("library://changed", "library"), 1u);

  keys->fail({});
  forget_server(*app);
  EXPECT_FALSE(fsys::exists(state_file()));
  EXPECT_FALSE(fsys::exists(working_copy()));
  EXPECT_FALSE(keys->entries().contains("library-server"));
  EXPECT_FALSE(paired(*app));
}

TEST_F(PairedState, AWorkingCopyThatIsALinkIsNeverEmptiedThroughIt) {
  const fsys::path elsewhere = dir_ / "elsewhere";
  file_guide(elsewhere, {.id = kA});
  fsys::create_directory_symlink(elsewhere, working_copy());
  ASSERT_TRUE(keep(*app, stored()));
  forget_server(*app);
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(working_copy()))) << "the link goes as a link";
  EXPECT_TRUE(fsys::exists(elsewhere / kA / "manifest.json"));

  fsys::create_directory_symlink(elsewhere, working_copy());
  ASSERT_TRUE(keep_paired(*app, outcome(), "Desk", false));
  EXPECT_TRUE(fsys::exists(elsewhere / kA / "manifest.json"));
  EXPECT_EQ(empty_working_copy(dir_ / "never-there"), (std::expected<void, std::error_code>{}));
}

TEST_F(PairedState, DeletedMarksARecordAndWakesOnlyWhenPaired) {
  struct Case {
    std::string meaning;
    bool paired;
    std::string id;
    bool file_changes;
    bool wakes;
  };
  const std::vector<Case> cases = {
      {"a record", true, kA, true, true},
      {"no record: nothing on disk changes", true, kC, false, true},
      {"not paired: nothing at all", false, kA, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    fsys::remove(state_file());
    Paired p = stored();
    p.guides[kA] = InStep{.etag = std::string(64, 'e'), .savedAt = 3};
    if (c.paired) {
      ASSERT_TRUE(keep(*app, p));
    }
    const std::string before = c.paired ? slurp(state_file()) : "";
    const std::size_t wakes = notify::NOTIFY().signals();
    deleted(*app, c.id);
    EXPECT_EQ(notify::NOTIFY().signals(), wakes + (c.wakes ? 1 : 0));
    if (!c.paired) {
      EXPECT_FALSE(fsys::exists(state_file()));
      continue;
    }
    EXPECT_EQ(slurp(state_file()) != before, c.file_changes);
    EXPECT_EQ(paired(*app)->guides.at(kA).deleted, c.file_changes);
  }
}

TEST_F(PairedState, WritersTakeTurnsSoNoRecordIsLost) {
  Paired p = stored();
  std::vector<std::string> ids;
  for (int i = 0; i < 16; ++i) {
    std::string id(32, '0');
    id[31] = "0123456789abcdef"[i];
    ids.push_back(id);
    p.guides[id] = InStep{.etag = std::string(64, 'e')};
  }
  ASSERT_TRUE(keep(*app, p));
  std::vector<std::thread> writers;
  for (const std::string& id : ids) writers.emplace_back([&, id] { deleted(*app, id); });
  for (std::thread& t : writers) t.join();
  const auto after = paired(*app);
  ASSERT_TRUE(after);
  for (const std::string& id : ids) EXPECT_TRUE(after->guides.at(id).deleted) << id;
}

TEST_F(PairedState, MergeBasesAreKeptByGuideIdOnly) {
  const fsys::path root = working_copy();
  pqz::doc::Guide guide;
  guide.id = kA;
  guide.title = "Send the report";
  guide.kind = "STANDARD";
  guide.visibility = "private";
  keep_agreed(root, kA, guide);
  EXPECT_EQ(mode_of(root / ".agreed"), 0700u);
  const auto back = agreed(root, kA);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "Send the report");
  EXPECT_FALSE(agreed(root, kB)) << "none kept";
  plant(root / ".agreed" / (kC + ".json"), "{not json");
  EXPECT_FALSE(agreed(root, kC)) << "unparsable";

  for (const std::string& id : std::vector<std::string>{"../x", "../../x", std::string(32, 'A'), ""}) {
    SCOPED_TRACE(id);
    keep_agreed(root / "deep", id, guide);
    EXPECT_FALSE(agreed(root / "deep", id));
  }
  EXPECT_FALSE(fsys::exists(root / "deep")) << "no path was reached";
  EXPECT_FALSE(fsys::exists(root / "x.json"));
}

TEST(DeviceNames, Numbered) {
  struct Case {
    std::string meaning;
    std::string name;
    unsigned n;
    std::string expected;
  };
  const std::string seventy = std::string(59, 'x') + " " + std::string(10, 'y');  // a space at 60
  const std::vector<Case> cases = {
      {"n 0: unchanged, even past 64", seventy, 0, seventy},
      {"n 1: 60 kept, the trailing space trimmed", seventy, 1, std::string(59, 'x') + " (2)"},
      {"n 9: two digits", "Desk", 9, "Desk (10)"},
      {"short names keep everything", "Desk", 1, "Desk (2)"},
      {"trailing White_Space of any kind", "Desk\u3000\u00a0\t", 2, "Desk (3)"},
      {"characters, not bytes, are counted", [] {
         std::string s;
         for (int i = 0; i < 70; ++i) s += "é";
         return s;
       }(),
       1,
       [] {
         std::string s;
         for (int i = 0; i < 60; ++i) s += "é";
         return s + " (2)";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(numbered(c.name, c.n), c.expected);
  }
}

TEST(DeviceNames, ComputerName) {
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  struct Case {
    std::string meaning;
    std::optional<std::string> file;  // none: no file
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"double quotes undone", "PRETTY_HOSTNAME=\"Anna's \\\"Desk\\\"\"\n", "Anna's \"Desk\""},
      {"single quotes undone", "ICON_NAME=computer\nPRETTY_HOSTNAME='Büro 2'\nCHASSIS=laptop\n", "Büro 2"},
      {"unquoted, with an escape", "PRETTY_HOSTNAME=Work\\ Mac\n", "Work Mac"},
      {"trimmed", "PRETTY_HOSTNAME=\"  Desk \u00a0\"", "Desk"},
      {"blank", "PRETTY_HOSTNAME=\"   \"\n", ""},
      {"not UTF-8", "PRETTY_HOSTNAME=\"\xff\xfe\"\n", ""},
      {"no pretty name: the host name", "CHASSIS=laptop\n", host},
      {"no file: the host name", std::nullopt, host},
  };
  const fsys::path folder = fsys::path(::testing::TempDir()) / ("machine-info-" + std::to_string(getpid()));
  fsys::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    const fsys::path file = folder / "machine-info";
    fsys::remove(file);
    if (c.file) plant(file, *c.file);
    auto scoped = machine_info_seam().scoped(std::make_shared<fsys::path>(file));
    EXPECT_EQ(computer_name(), c.expected);
  }
  fsys::remove_all(folder);
}

TEST_F(PairedState, ServerNameAndClock) {
  EXPECT_FALSE(server_name(*app));
  Paired p = stored();
  ASSERT_TRUE(keep(*app, p));
  EXPECT_EQ(server_name(*app), "Shelf");
  p.server.reset();
  ASSERT_TRUE(keep(*app, p));
  EXPECT_EQ(server_name(*app), "10.0.0.2:7443");
  EXPECT_GT(now_ms(), 1'700'000'000'000u);
}

TEST_F(PairedState, TheViewSortsTheWorkingCopysGuides) {
  const fsys::path root = working_copy();
  struct Guide {
    std::string id;
    std::function<std::optional<InStep>(std::uint64_t saved)> record;  // given the save time
  };
  const std::string d(32, 'd'), e(32, 'e'), f(32, 'f');
  const std::string etag(64, '0');
  const std::vector<Guide> guides = {
      {kA, [](std::uint64_t) { return std::nullopt; }},  // no record: waiting
      {kB, [&](std::uint64_t s) { return InStep{.etag = std::nullopt, .savedAt = s}; }},  // never agreed
      {kC, [&](std::uint64_t s) { return InStep{.etag = etag, .savedAt = s, .keptHere = true}; }},
      {d, [&](std::uint64_t s) { return InStep{.etag = etag, .savedAt = s - 1, .keptHere = true}; }},  // saved again
      {e, [&](std::uint64_t s) { return InStep{.etag = etag, .savedAt = s}; }},      // in step
      {f, [&](std::uint64_t s) { return InStep{.etag = etag, .savedAt = s + 1}; }},  // changed here
  };
  Paired p = stored();
  p.managed = true;
  {
    const ServerView empty = view_of(*app, p);
    EXPECT_TRUE(empty.waiting.empty());
    EXPECT_TRUE(empty.keptHere.empty()) << "no working copy";
    EXPECT_FALSE(empty.managed) << "managed, but no managed address";
  }
  for (const Guide& g : guides) {
    file_guide(root, {.id = g.id});
    const auto saved = recorder_core::session::store::guide_saved_at(root, g.id);
    ASSERT_TRUE(saved);
    if (auto r = g.record(*saved)) p.guides[g.id] = *r;
  }
  fsys::create_directories(root / std::string(32, '9'));  // no manifest: not listed
  p.guides["../x"] = InStep{};                             // no guide of that id anywhere

  managed::Managed policy;
  policy.address = library_client::address::Address::parse("10.0.0.2");
  auto scoped = managed::source_seam().scoped(std::make_shared<testing::Forced>(policy));
  set_reach(Reach::unreachable);
  const ServerView view = view_of(*app, p);
  EXPECT_EQ(view.waiting, (std::vector<std::string>{kA, kB, d, f}));
  EXPECT_EQ(view.keptHere, std::vector<std::string>{kC});
  EXPECT_EQ(view.reach, Reach::unreachable);
  EXPECT_TRUE(view.managed);
  EXPECT_EQ(view.name, "Shelf");
  EXPECT_EQ(view.device, "Desk");

  // A working copy that is a link is no working copy.
  fsys::rename(root, dir_ / "moved");
  fsys::create_directory_symlink(dir_ / "moved", root);
  EXPECT_TRUE(view_of(*app, p).waiting.empty());
}

TEST_F(PairedState, TheCommandsAnswerTheViewAndWake) {
  EXPECT_EQ(call("library_server"), "null") << "no reach is sent without a pairing";
  ASSERT_TRUE(keep(*app, stored()));
  set_reach(Reach::inStep);
  EXPECT_EQ(call("library_server", "library"),
            R"({"name":"Shelf","address":"10.0.0.2:7443","device":"Desk","reach":"inStep","waiting":[],)"
            R"("keptHere":[],"managed":false})");
  const std::size_t wakes = notify::NOTIFY().signals();
  EXPECT_EQ(call("sync_library", "library"), "null");
  EXPECT_EQ(call("sync_library", "library"), "null");
  EXPECT_EQ(notify::NOTIFY().signals(), wakes + 2);
}

TEST_F(PairedState, StartMovesServerGuidesIntoANewWorkingCopyOnce) {
  namespace store = recorder_core::session::store;
  struct Case {
    std::string meaning;
    std::function<fsys::path()> set;  // the source library
    bool working_copy_there;
    std::vector<std::string> moved;
  };
  const std::vector<Case> cases = {
      {"records and no working copy: moved from the own library",
       [&] { return data / "library.noindex"; }, false, {kA, kB}},
      {"from the chosen folder's library",
       [&] {
         EXPECT_TRUE(store::set_library_place(data, dir_ / "chosen"));
         return dir_ / "chosen" / "library.noindex";
       },
       false,
       {kA, kB}},
      {"a working copy already there: nothing moves", [&] { return data / "library.noindex"; }, true, {}},
      {"the chosen folder is no directory: nothing moves",
       [&] {
         plant(dir_ / "plain", "x");
         EXPECT_TRUE(store::set_library_place(data, dir_ / "plain"));
         return data / "library.noindex";
       },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    fsys::remove_all(data);
    fsys::remove_all(dir_ / "chosen");
    fsys::remove(dir_ / "plain");
    fsys::create_directories(data);
    const fsys::path source = c.set();
    for (const std::string& id : {kA, kB, kC}) file_guide(source, {.id = id});
    fsys::create_directories(data / "x");  // "../x" from the working copy
    Paired p = stored();
    p.guides[kA] = InStep{};
    p.guides[kB] = InStep{.etag = std::string(64, 'e')};
    p.guides[std::string(32, 'd')] = InStep{};  // a record with no guide folder
    p.guides["../x"] = InStep{};
    ASSERT_TRUE(keep(*app, p));
    if (c.working_copy_there) fsys::create_directories(working_copy());

    move_into_working_copy(*app);

    for (const std::string& id : {kA, kB}) {
      const bool moved = std::find(c.moved.begin(), c.moved.end(), id) != c.moved.end();
      EXPECT_EQ(fsys::exists(working_copy() / id / "manifest.json"), moved) << id;
      EXPECT_EQ(fsys::exists(source / id / "manifest.json"), !moved) << id;
    }
    EXPECT_TRUE(fsys::exists(source / kC)) << "not the server's";
    EXPECT_TRUE(fsys::exists(data / "x")) << "a record keyed ../x reaches no path";
    if (!c.moved.empty()) {
      EXPECT_EQ(mode_of(working_copy()), 0700u);
    }
  }
}

}  // namespace
}  // namespace travoline_orlumo::server
