// Guide files and join links the application is opened with: sorted, kept until it is ready,
// the newest file read once no recording is under way and offered to the library page.
#include "travoline_orlumo/links.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "recorder_core/settings.hpp"
#include "shell/opened.hpp"
#include "travoline_orlumo/main.hpp"
#include "travoline_orlumo/pqz_export.hpp"
#include "travoline_orlumo/server_join.hpp"
#include "travoline_orlumo/testing/library_places.hpp"

namespace travoline_orlumo::links {
namespace {

namespace fsys = std::filesystem;
using shell::Json;

std::string id_of(char c) { return std::string(32, c); }

JoinLink link_to(std::string_view host) {
  return *JoinLink::parse("travoline-orlumo://join?address=" + std::string(host));
}

TEST(OpenedArguments, FilesAndLinksAreSortedOut) {
  const std::vector<std::string> args = {"/usr/bin/orlumo", "Guide.PQZ", "/tmp/b.pqz", "notes.txt", "--at-login",
                                         "TRAVOLINE-ORLUMO://join?address=nas.local", "travoline-orlumo://other",
                                         "dir/c.pqz"};
  EXPECT_EQ(guide_files(args, fsys::path("/home/me")),
            (std::vector<fsys::path>{"/home/me/Guide.PQZ", "/tmp/b.pqz", "/home/me/dir/c.pqz"}));
  EXPECT_EQ(guide_files(args, std::nullopt), (std::vector<fsys::path>{"Guide.PQZ", "/tmp/b.pqz", "dir/c.pqz"}))
      << "with no working folder a relative path stays as it is";
  EXPECT_EQ(join_links(args), (std::vector<JoinLink>{link_to("nas.local")}));
  EXPECT_TRUE(guide_files({"/tmp/a.pqz"}, std::nullopt).empty()) << "the program's own path is not an argument";
}

class Links : public testing::LibraryPlaces {
 protected:
  std::optional<base::Seam<const recorder_core::host::Host>::Scoped> scoped_host;
  OrlumoLinks links;
  fsys::path archive;

  void SetUp() override {
    LibraryPlaces::SetUp();
    scoped_host.emplace(recorder_core::host::host_seam().scoped(
        std::make_shared<const recorder_core::host::Host>(travoline_orlumo::host())));
    reset_for_tests();
    pqz_import::forget_waiting();
    // A pqz file as the export writes one.
    const fsys::path elsewhere = dir_ / "elsewhere";
    recorder_core::session::testing::file_guide(elsewhere, {.id = id_of('a'), .title = "Send the report"});
    archive = dir_ / "Guide.pqz";
    ASSERT_TRUE(pqz_export::export_one(elsewhere, id_of('a'), archive));
  }
  void TearDown() override {
    recorder_core::session::recording::COUNTING_IN = false;
    reset_for_tests();
    pqz_import::forget_waiting();
    {
      std::lock_guard lock(server::LINK().mutex);
      server::LINK().link.reset();
    }
    scoped_host.reset();
    LibraryPlaces::TearDown();
  }
  std::size_t heard_of(std::string_view window, std::string_view event) {
    std::size_t n = 0;
    for (const auto& r : headless->events_of(window)) n += r.event == event;
    return n;
  }
  // Pumps the loop until the library page has heard `n` imports (20 s at most).
  bool imports_heard(std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (heard_of("library", "library://import") < n && std::chrono::steady_clock::now() < until) {
      headless->wait_for_queued(1, std::chrono::milliseconds(10));
      headless->pump();
    }
    return heard_of("library", "library://import") >= n;
  }
  std::string file_url(const fsys::path& path) { return shell::opened::file_url(path.string()); }
  std::optional<JoinLink> opened_link() {
    std::lock_guard lock(server::LINK().mutex);
    return server::LINK().link;
  }
};

TEST_F(Links, AFileOpenedBeforeReadinessIsReadOnceReadyAndTheLaunchShowsItsOwnWindow) {
  EXPECT_EQ(links.chooses_surface(), recorder_core::host::kNoChoice) << "a launch with nothing opened";
  links.opened(*app, {file_url(archive)});
  EXPECT_EQ(links.chooses_surface(), 2);
  EXPECT_EQ(call("opened_import", Json::object(), "library"), "null") << "nothing is read before readiness";
  links.ready(*app);
  ASSERT_TRUE(imports_heard(1));
  EXPECT_TRUE(app->window("library")->is_visible());
  EXPECT_EQ(heard_of("main", "library://import"), 0u) << "to the library window only";
  const Json opened = Json::parse(call("opened_import", Json::object(), "library"));
  EXPECT_EQ(opened["kind"], "read");
  EXPECT_EQ(opened["view"]["guides"][0]["title"], "Send the report");
  EXPECT_EQ(call("opened_import", Json::object(), "library"), "null") << "taken once";
  EXPECT_EQ(pqz_import::WAITING().count(), 1u) << "the import waits for its confirmation";
  EXPECT_EQ(links.chooses_surface(), 2) << "until the launch is over";
  EXPECT_EQ(links.close_launch(), 2);
  EXPECT_EQ(links.close_launch(), recorder_core::host::kNoChoice);
  EXPECT_EQ(links.chooses_surface(), recorder_core::host::kNoChoice);
}

TEST_F(Links, OfSeveralFilesOnlyTheLastIsReadAndAnUnreadableOneIsRefused) {
  links.ready(*app);
  base::test_files::plant(dir_ / "broken.pqz", "not an archive");
  links.opened(*app, {file_url(dir_ / "first.pqz"), file_url(archive), file_url(dir_ / "broken.pqz")});
  ASSERT_TRUE(imports_heard(1));
  EXPECT_EQ(call("opened_import", Json::object(), "library"), R"({"kind":"refused","why":"notAGuideFile"})");
  EXPECT_FALSE(pqz_import::WAITING().count()) << "the earlier files were never read";
  EXPECT_EQ(links.chooses_surface(), recorder_core::host::kNoChoice) << "opened after readiness";
}

TEST_F(Links, OpenedUrlsAreSortedByTheirForm) {
  links.ready(*app);
  fsys::copy_file(archive, dir_ / "Caps.PQZ");
  struct Case {
    std::string url;
    bool read;
  } cases[] = {
      {"file://nas" + archive.string(), false},
      {"https://example.com/Guide.pqz", false},
      {file_url(dir_ / "notes.txt"), false},
      {"file://localhost" + file_url(dir_ / "Caps.PQZ").substr(7), true},
      {file_url(dir_ / "Caps.PQZ"), true},
  };
  std::size_t reads = 0;
  for (const Case& c : cases) {
    links.opened(*app, {c.url});
    if (c.read) ++reads;
    EXPECT_TRUE(imports_heard(reads)) << c.url;
    reset_for_tests();
    headless->pump();
    links.ready(*app);
    EXPECT_EQ(heard_of("library", "library://import"), reads) << c.url;
  }
}

TEST_F(Links, AFileOpenedWhileRecordingIsReadWhenTheRecordingEnds) {
  base::clock::VirtualClock clock;
  auto scoped_clock = clock_seam().scoped(std::shared_ptr<base::clock::Clock>(&clock, [](auto*) {}));
  links.ready(*app);
  recorder_core::session::recording::COUNTING_IN = true;
  links.opened(*app, {file_url(archive)});
  clock.wait_for_sleepers(1);
  clock.advance(std::chrono::milliseconds(500));
  clock.wait_for_sleepers(1);
  headless->pump();
  EXPECT_EQ(call("opened_import", Json::object(), "library"), "null") << "asked again every 0.5 s";
  recorder_core::session::recording::COUNTING_IN = false;
  for (int i = 0; i < 2000 && heard_of("library", "library://import") == 0; ++i) {
    clock.advance(std::chrono::milliseconds(500));
    headless->wait_for_queued(1, std::chrono::milliseconds(10));
    headless->pump();
  }
  ASSERT_TRUE(imports_heard(1));
  EXPECT_EQ(Json::parse(call("opened_import", Json::object(), "library"))["kind"], "read");
}

TEST_F(Links, OfSeveralJoinLinksOnlyTheLastReachesThePairingAtReadiness) {
  links.opened(*app, {"travoline-orlumo://join?address=first.local", "travoline-orlumo://join?address=last.local"});
  EXPECT_EQ(links.chooses_surface(), 2);
  EXPECT_FALSE(opened_link()) << "kept until ready";
  links.ready(*app);
  EXPECT_EQ(opened_link(), link_to("last.local"));
  EXPECT_EQ(recorder_core::settings::take_settings_section()->name(), "library");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (heard_of("settings", "settings://join-link") == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(heard_of("settings", "settings://join-link"), 1u);

  // Once ready, a link goes to the pairing at once.
  EXPECT_TRUE(links.second_launch(*app, {"orlumo", "travoline-orlumo://join?address=later.local"}));
  EXPECT_EQ(opened_link(), link_to("later.local"));
  EXPECT_FALSE(links.second_launch(*app, {"orlumo", "--at-login"}));
}

}  // namespace
}  // namespace travoline_orlumo::links
