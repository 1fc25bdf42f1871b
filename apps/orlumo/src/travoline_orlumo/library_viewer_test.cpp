// The viewer window as the library and viewer pages drive it: presenting a guide, its view and
// pictures, its links, full screen, and hiding.
#include <gtest/gtest.h>

#include "recorder_core/host.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "shell/platform/headless_opener.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/main.hpp"
#include "travoline_orlumo/testing/library_places.hpp"

namespace travoline_orlumo::library::viewer_tests {
namespace {

namespace fsys = std::filesystem;
namespace guides = recorder_core::session::testing;
namespace manifest = recorder_core::session::manifest;
namespace extras = recorder_core::session::extras;
using shell::Json;

std::string id_of(char c) { return std::string(32, c); }

int status_of(const std::string& url) {
  return recorder_core::session::library::serve(shell::Request{.url = url}).status;
}

class Viewer : public testing::LibraryPlaces {
 protected:
  std::optional<base::Seam<const recorder_core::host::Host>::Scoped> scoped_host;

  void SetUp() override {
    windows.push_back("viewer");
    LibraryPlaces::SetUp();
    scoped_host.emplace(recorder_core::host::host_seam().scoped(
        std::make_shared<const recorder_core::host::Host>(travoline_orlumo::host())));
    forget();
  }
  void TearDown() override {
    forget();
    scoped_host.reset();
    LibraryPlaces::TearDown();
  }
  void forget() {
    std::lock_guard lock(PRESENTED().mutex);
    PRESENTED().guide.reset();
    keys_back_after_full_screen::HOOKED().store(false);
  }
  std::string viewer(std::string name, Json args = Json::object()) { return call(std::move(name), std::move(args), "viewer"); }
  std::string present(std::string_view library, const std::string& id) {
    const std::string answer = call("present_guide", {{"library", library}, {"id", id}}, "library");
    headless->pump();
    return answer;
  }
  std::size_t presents_heard(std::string_view window = "viewer") {
    std::size_t n = 0;
    for (const auto& r : headless->events_of(window))
      if (r.event == "viewer://present") {
        EXPECT_TRUE(r.payload.is_null());
        ++n;
      }
    return n;
  }
  // A guide whose first step is shown and carries text steps with these links (seqs 3, 4, ...),
  // its second step not redacted and carrying one more.
  void file_linked(const fsys::path& root, const std::string& id, std::vector<std::string> urls) {
    manifest::Manifest m = guides::manifest_of({.id = id, .texts = {}});
    std::uint64_t seq = 3;
    for (const auto& url : urls) m.steps[0].after.push_back({seq++, "Read on", {}, extras::Link{"More", url}, {}, {}});
    m.steps[1].redacted = false;
    m.steps[1].after.push_back({seq, "Hidden", {}, extras::Link{"More", "https://example.com/hidden"}, {}, {}});
    guides::file_guide(root, {.id = id}, m);
  }
};

TEST_F(Viewer, APresentedGuideShowsTheViewerAndAnswersItsView) {
  EXPECT_EQ(viewer("presented_guide"), "null") << "nothing presented";
  EXPECT_EQ(present("local", id_of('f')), "null");
  EXPECT_TRUE(app->window("viewer")->is_visible()) << "shown even for a guide that is not there";
  EXPECT_EQ(presents_heard(), 1u);
  EXPECT_EQ(presents_heard("library"), 0u) << "to the viewer only";
  EXPECT_EQ(viewer("presented_guide"), "null");

  guides::file_guide(local_root(), {.id = id_of('a'), .title = "First"});
  guides::file_guide(local_root(), {.id = id_of('b'), .title = "Second"});
  present("local", id_of('a'));
  const std::string answered = viewer("presented_guide");
  EXPECT_TRUE(answered.starts_with(R"({"library":"local","id":")")) << "the library, then the view's keys";
  auto first = Json::parse(answered);
  EXPECT_EQ(first["library"], "local");
  EXPECT_EQ(first["id"], id_of('a'));
  EXPECT_EQ(first["title"], "First");
  ASSERT_EQ(first["steps"].size(), 2u);
  const std::string old_frame = first["steps"][0]["frame"]["url"];
  EXPECT_EQ(status_of(old_frame), 200);

  present("local", id_of('b'));
  EXPECT_EQ(presents_heard(), 3u);
  auto second = Json::parse(viewer("presented_guide"));
  EXPECT_EQ(second["title"], "Second");
  EXPECT_EQ(status_of(second["steps"][0]["frame"]["url"]), 200);
  EXPECT_EQ(status_of(old_frame), 404) << "only the latest view's pictures load";
}

TEST_F(Viewer, HidingTheViewerForgetsTheGuideAndItsPictures) {
  guides::file_guide(local_root(), {.id = id_of('a')});
  present("local", id_of('a'));
  auto view = Json::parse(viewer("presented_guide"));
  const std::string frame = view["steps"][0]["frame"]["url"];
  EXPECT_EQ(viewer("close_viewer"), "null");
  headless->pump();
  EXPECT_FALSE(app->window("viewer")->is_visible());
  EXPECT_EQ(viewer("presented_guide"), "null");
  EXPECT_EQ(status_of(frame), 404);
  EXPECT_EQ(viewer("open_step_link", {{"seq", std::uint64_t{3}}}), "false");

  // Another window hiding leaves the viewer's guide as it is.
  present("local", id_of('a'));
  shell::App a = *app;
  window_hidden(a, "library");
  EXPECT_NE(viewer("presented_guide"), "null");
}

TEST_F(Viewer, AGuideInALibraryAwayIsRefusedAndOneWithoutARootIsNull) {
  const fsys::path folder = choose("Shared");
  guides::file_guide(folder / "library.noindex", {.id = id_of('a')});
  fsys::rename(folder, dir_ / "unplugged");
  present("folder", id_of('a'));
  EXPECT_EQ(viewer("presented_guide"), R"(!"libraryAway")");
  EXPECT_EQ(viewer("open_step_link", {{"seq", std::uint64_t{3}}}), "false");
  present("server", id_of('a'));
  EXPECT_EQ(viewer("presented_guide"), "null") << "not paired: no root";
}

TEST_F(Viewer, OnlyAWebOrMailLinkOfAShownStepOpens) {
  file_linked(local_root(), id_of('a'), {"ftp://example.com/f", "mailto:help@example.com", "https://example.com/a"});
  EXPECT_EQ(viewer("open_step_link", {{"seq", std::uint64_t{4}}}), "false") << "nothing presented";
  present("local", id_of('a'));
  struct Case {
    std::uint64_t seq;
    std::string answer;
    std::optional<std::string> opened;
  } cases[] = {
      {3, "false", std::nullopt},  // ftp
      {4, "true", "mailto:help@example.com"},
      {5, "true", "https://example.com/a"},
      {6, "false", std::nullopt},  // behind a step that is not shown
      {1, "false", std::nullopt},  // a picture step
  };
  for (const Case& c : cases) {
    const std::size_t before = opener->requests().size();
    EXPECT_EQ(viewer("open_step_link", {{"seq", c.seq}}), c.answer) << c.seq;
    const auto requests = opener->requests();
    if (c.opened) {
      ASSERT_EQ(requests.size(), before + 1) << c.seq;
      EXPECT_EQ(requests.back(), (shell::platform::HeadlessOpener::Request{
                                     shell::platform::HeadlessOpener::Kind::url, *c.opened}));
    } else {
      EXPECT_EQ(requests.size(), before) << c.seq;
    }
  }
  opener->fail_with("no handler");
  EXPECT_EQ(viewer("open_step_link", {{"seq", std::uint64_t{4}}}), "false") << "the opener failed";
}

TEST_F(Viewer, FullScreenHooksTheKeysBackOnce) {
  auto focus_asked = [&] {
    std::size_t n = 0;
    for (const auto& r : headless->requests()) n += r == "viewer focus_view";
    return n;
  };
  auto leave_by_the_system = [&] {
    headless->set_full_screen("viewer", false);
    headless->fire_window_event("viewer", shell::WindowEvent{shell::WindowEvent::Kind::left_full_screen});
    headless->pump();
  };
  leave_by_the_system();
  EXPECT_EQ(focus_asked(), 0u) << "no hook before the page used full screen";
  EXPECT_EQ(viewer("set_viewer_fullscreen", {{"on", true}}), "true");
  EXPECT_EQ(viewer("set_viewer_fullscreen", {{"on", true}}), "true");
  EXPECT_TRUE(headless->native("viewer")->full_screen);
  EXPECT_TRUE(keys_back_after_full_screen::HOOKED().load());
  leave_by_the_system();
  EXPECT_EQ(focus_asked(), 1u) << "one hook, one focus";
  EXPECT_EQ(viewer("set_viewer_fullscreen", {{"on", false}}), "false");
  headless->pump();
  EXPECT_EQ(focus_asked(), 1u) << "leaving while not in full screen is no end of one";
}

using NoViewer = testing::LibraryPlaces;

TEST_F(NoViewer, FullScreenWithoutTheViewerWindowIsFalse) {
  EXPECT_EQ(call("set_viewer_fullscreen", {{"on", true}}, "viewer"), "false");
  EXPECT_FALSE(keys_back_after_full_screen::HOOKED().load());
}

}  // namespace
}  // namespace travoline_orlumo::library::viewer_tests
