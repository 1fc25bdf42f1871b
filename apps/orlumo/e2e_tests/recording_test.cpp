// A guide recorded end to end: the real program on a virtual X11 desktop with the accessibility
// bus, recording the "Orders" window as xdotool works it, saving it into its library from the
// review window, then the filed guide read back from disk with the program's own readers and
// opened again for editing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "orders_desktop.hpp"
#include "pictures.hpp"
#include "pqz/read.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/pqz_export.hpp"

namespace travoline_orlumo::e2e {
namespace {

namespace fs = std::filesystem;
namespace manifest = recorder_core::session::manifest;
namespace store = recorder_core::session::store;
namespace frame = recorder_core::capture::frame;
using recorder_core::capture::redact::Mark;
using recorder_core::capture::redact::MarkKind;

constexpr const char* kWord = "Lindqvist";
constexpr const char* kPassword = "Zq7#pw!x";

// Sum of squared steps between neighbouring pixels over a rectangle of an RGB picture: sharp
// text has many, a blur few.
double edges(const std::vector<std::uint8_t>& rgb, int width, const Mark& m) {
  double sum = 0;
  for (std::uint32_t y = m.y; y < m.y + m.height; ++y)
    for (std::uint32_t x = m.x + 1; x < m.x + m.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double(rgb[(y * width + x) * 3 + c]) - rgb[(y * width + x - 1) * 3 + c];
        sum += d * d;
      }
  return sum;
}

// RGB of a decoded frame (RGBA).
std::vector<std::uint8_t> rgb_of(const frame::Grabbed& g) {
  std::vector<std::uint8_t> out(std::size_t(g.width) * g.height * 3);
  for (std::size_t i = 0; i < std::size_t(g.width) * g.height; ++i)
    for (int c = 0; c < 3; ++c) out[i * 3 + c] = g.pixels[i * 4 + c];
  return out;
}

// What one recording left on disk once filed.
struct Filed {
  fs::path library;
  std::string id;
  manifest::Loaded loaded;
};

class Recording : public DesktopCase {
 protected:
  // Aims the recording at the Orders window's app and starts it; the recording's folder.
  fs::path start_recording() {
    auto chose = desktop->invoke("choose_target", {{"pick", {{"kind", "app"}, {"pid", desktop->orders_pid()}}}});
    EXPECT_FALSE(chose.contains("rejected")) << chose.dump();
    auto started = desktop->invoke("start_session");
    EXPECT_EQ(started.value("outcome", ""), "started") << started.dump();
    if (!started.contains("session") || !started["session"]["folder"].is_string()) return {};
    return started["session"]["folder"].get<std::string>();
  }

  // Presses there and waits for the recording's n-th step. A menu item acts on the release and
  // closes its menu, so there the button is held until the step is in, as a hand holds it
  // longer than xdotool does.
  void click_for_step(const Place& place, std::size_t n, bool hold = false) {
    const std::vector<std::string> to{"mousemove", std::to_string(place.cx()), std::to_string(place.cy())};
    std::vector<std::string> press = to;
    press.insert(press.end(), {hold ? "mousedown" : "click", "1"});
    ASSERT_EQ(xdotool(press), 0);
    const bool seen = desktop->steps_seen(n).size() == n;
    if (hold) {
      EXPECT_EQ(xdotool({"mouseup", "1"}), 0);
    }
    ASSERT_TRUE(seen) << "no step " << n << " for the press at " << place.cx() << "," << place.cy();
  }

  // Asks the driven page until its answer is what `ready` wants, 30 s at most; the last answer.
  Json answer_when(const std::string& command, const Json& args, const std::function<bool(const Json&)>& ready) {
    Json last;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      last = desktop->invoke(command, args);
      if (ready(last)) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    return last;
  }
  // The program ended and started again on the same data folder, driving the window `label`;
  // `folder` is the recording whose lock it must let go of first.
  void restart(const fs::path& folder, const std::string& label) {
    ASSERT_TRUE(desktop->terminate_program(folder)) << "the program did not end";
    ASSERT_TRUE(desktop->start_program(label)) << "the program did not start driving " << label;
  }

  // Saves the stopped recording into the program's own library as the review window does: the
  // program started again driving that window, whose grants saving needs, where the recording
  // comes back as the draft in review.
  Filed save(const fs::path& recording) {
    restart(recording, "main");
    const Json state = answer_when("save_state", Json::object(), [](const Json& j) { return j.is_object(); });
    EXPECT_EQ(state.value("editing", true), false) << state.dump();
    const Json saved = desktop->invoke("save_to_library", {{"library", nullptr}, {"collection", nullptr}});
    EXPECT_EQ(saved.value("library", ""), "local") << saved.dump();
    EXPECT_EQ(saved.value("id", ""), recording.filename().string()) << "a guide keeps its recording's id";
    EXPECT_EQ(saved.value("edited", true), false);
    auto library = store::own_library_root(desktop->data());
    EXPECT_TRUE(library.has_value());
    Filed filed{library.value_or(fs::path()), saved.value("id", ""), {}};
    EXPECT_FALSE(fs::exists(recording)) << "the recording's folder became the guide's";
    auto loaded = manifest::parse(bytes_of(filed.library / filed.id / "manifest.json"));
    EXPECT_TRUE(loaded.has_value()) << "the filed manifest does not read";
    if (loaded) filed.loaded = std::move(*loaded);
    return filed;
  }

};

TEST_F(Recording, AGuideRecordedOnTheDesktopIsFiledWordedBlurredAndExported) {
  const fs::path recording = start_recording();
  ASSERT_FALSE(recording.empty());
  const Place button = desktop->at("button");
  click_for_step(button, 1);
  ASSERT_EQ(xdotool({"key", "ctrl+s"}), 0);
  ASSERT_EQ(desktop->steps_seen(2).size(), 2u) << "no step for Ctrl+S";
  click_for_step(desktop->at("file"), 3);
  ASSERT_TRUE(desktop->menu_opened()) << "the File menu did not open";
  click_for_step(desktop->at("export"), 4, true);
  // The screen as it is, to compare the blurred frame with.
  const auto unredacted = desktop->grab();
  ASSERT_FALSE(unredacted.empty());
  click_for_step(desktop->at("label"), 5);
  auto stopped = desktop->invoke("stop_session");
  EXPECT_EQ(stopped["state"], (Json{{"phase", "stopped"}, {"stepCount", 5}})) << stopped.dump();

  Filed filed = save(recording);
  const manifest::Manifest& m = filed.loaded.manifest;
  EXPECT_TRUE(m.check().has_value()) << "the filed manifest fails its checks";
  ASSERT_TRUE(m.recording.end.has_value());
  EXPECT_EQ(m.recording.end->how, manifest::End::How::finished);

  std::vector<std::string> titles;
  for (const auto& s : m.steps) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Click Save draft", "Press ⌃S", "Open the File menu",
                                              "Choose File > Export…", "Click the label"}))
      << fmt::format("{}", fmt::join(titles, " | "));
  ASSERT_EQ(m.steps.size(), 5u);

  // Every frame decodes at the display's size.
  std::vector<frame::Grabbed> frames;
  for (const auto& s : m.steps) {
    SCOPED_TRACE(s.title);
    EXPECT_EQ(s.frame.pixelWidth, unsigned(kScreenWidth));
    EXPECT_EQ(s.frame.pixelHeight, unsigned(kScreenHeight));
    const std::string webp = bytes_of(filed.library / filed.id / s.frame.file);
    auto decoded = frame::Grabbed::decoded(
        {reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()}, s.frame.pixelWidth, s.frame.pixelHeight,
        {0, 0, double(kScreenWidth), double(kScreenHeight)}, 1);
    ASSERT_TRUE(decoded.has_value()) << s.frame.file << " does not decode";
    frames.push_back(std::move(*decoded));
  }

  // The click on the button, inside the button as the accessibility bus placed it.
  const auto& first = m.steps[0];
  EXPECT_TRUE(button.holds(first.click.x, first.click.y)) << first.click.x << "," << first.click.y;
  ASSERT_TRUE(first.element && first.element->bounds);
  EXPECT_NEAR(first.element->bounds->x, button.x, 2);
  EXPECT_NEAR(first.element->bounds->width, button.width, 2);

  // The e-mail address and the IBAN: marked, and blurred where the screen showed them sharp.
  const auto& last = m.steps[4];
  EXPECT_TRUE(last.redacted);
  const Place label = desktop->at("label");
  for (MarkKind kind : {MarkKind::email, MarkKind::iban}) {
    SCOPED_TRACE(recorder_core::capture::redact::code(kind));
    auto mark = std::find_if(last.redactions.begin(), last.redactions.end(),
                             [&](const Mark& r) { return r.kind == kind; });
    ASSERT_NE(mark, last.redactions.end()) << "no mark";
    EXPECT_TRUE(label.holds(mark->x + mark->width / 2.0, mark->y + mark->height / 2.0));
    const double sharp = edges(unredacted, kScreenWidth, *mark);
    const double kept = edges(rgb_of(frames[4]), kScreenWidth, *mark);
    EXPECT_GT(sharp, 0);
    EXPECT_LT(kept, sharp / 4) << "the mark's pixels are not blurred";
  }
  // The button, never redacted, shows as sharp in the frame as on the screen.
  const Mark button_area{MarkKind::other, std::uint32_t(button.x), std::uint32_t(button.y),
                         std::uint32_t(button.width), std::uint32_t(button.height)};
  EXPECT_GT(edges(rgb_of(frames[4]), kScreenWidth, button_area), edges(unredacted, kScreenWidth, button_area) / 2);

  // Out as a pqz archive, and back in through the archive reader.
  const fs::path archive = desktop->data().parent_path() / "Orders.pqz";
  ASSERT_TRUE(pqz_export::export_one(filed.library, filed.id, archive).has_value());
  auto source = pqz::read::FileSource::open(archive);
  ASSERT_TRUE(source.has_value());
  auto package = pqz::read::read(*source);
  ASSERT_TRUE(package.has_value()) << "the archive does not read back";
  ASSERT_EQ(package->guides.size(), 1u);
  EXPECT_EQ(package->guides[0].guide.steps.size(), m.steps.size());
  // Identical frames (two clicks that left the same screen) are kept once: every step names an
  // entry, and the entries are the recording's distinct frames.
  std::set<std::string> named;
  for (const auto& step : package->guides[0].guide.steps) {
    ASSERT_TRUE(step.media.has_value());
    EXPECT_TRUE(package->frames.contains(step.media->file)) << step.media->file << " is not in the archive";
    named.insert(step.media->file);
  }
  std::set<std::string> distinct;
  for (const auto& s : m.steps) distinct.insert(bytes_of(filed.library / filed.id / s.frame.file));
  EXPECT_EQ(named.size(), distinct.size());
  EXPECT_EQ(package->frames.size(), distinct.size());

  // The library lists the guide, and opens it again as the copy to edit, claimed on disk.
  const Json listed = desktop->invoke("library_guides");
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const Json& card) {
    return card.value("library", "") == "local" && card.value("id", "") == filed.id;
  })) << listed.dump();
  restart(filed.library / filed.id, "library");
  EXPECT_EQ(desktop->invoke("open_guide", {{"library", "local"}, {"id", filed.id}}), Json(nullptr));
  auto sessions = store::sessions_root(desktop->data());
  ASSERT_TRUE(sessions.has_value());
  const fs::path copy = *sessions / filed.id;
  auto copied = manifest::parse(bytes_of(copy / "manifest.json"));
  ASSERT_TRUE(copied.has_value()) << "no copy to edit in " << copy;
  EXPECT_EQ(copied->manifest.steps.size(), m.steps.size());
  EXPECT_EQ(bytes_of(desktop->data() / "editing.json"), R"({"library":"local","id":")" + filed.id + "\"}");

  // Started again, the program takes the claim up: the draft in review is the guide's copy.
  restart(copy, "main");
  const Json state = answer_when("save_state", Json::object(), [](const Json& j) { return j.is_object(); });
  EXPECT_EQ(state.value("editing", false), true) << state.dump();
  EXPECT_EQ(state.value("steps", 0), int(m.steps.size())) << state.dump();
  // The review window over the copy, as the user sees it.
  std::optional<shell::testing::TopWindow> review;
  for (int i = 0; i < 100 && !review; ++i) {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && w.title == "Edit guide") review = w;
    if (!review) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(review.has_value()) << "the review window does not show the copy";
  desktop->page("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(shell::testing::grab_window(desktop->display(), review->id, "edit-guide").has_value());

  // Discarding the copy leaves the guide in the library, and the next test a session to start.
  const Json discarded = desktop->invoke("discard_session");
  EXPECT_EQ(discarded["session"]["state"], (Json{{"phase", "idle"}})) << discarded.dump();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(filed.library / filed.id / "manifest.json"));
}

// Pieces of the password `n` characters long.
std::vector<std::string> pieces_of(const std::string& secret, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + n <= secret.size(); ++i) out.push_back(secret.substr(i, n));
  return out;
}

// Waits for the typing watcher and the typing observer of the accessibility bus.
TEST_F(Recording, TypingMakesItsStepsAndNoPasswordCharacterIsKept) {
  const fs::path recording = start_recording();
  ASSERT_FALSE(recording.empty());
  click_for_step(desktop->at("entry"), 1);
  ASSERT_EQ(xdotool({"type", "--delay", "40", kWord}), 0);
  click_for_step(desktop->at("password"), 3);  // the burst's step, then the click's
  ASSERT_EQ(xdotool({"type", "--delay", "40", kPassword}), 0);
  click_for_step(desktop->at("button"), 5);
  auto stopped = desktop->invoke("stop_session");
  EXPECT_EQ(stopped["state"], (Json{{"phase", "stopped"}, {"stepCount", 5}})) << stopped.dump();

  Filed filed = save(recording);
  const manifest::Manifest& m = filed.loaded.manifest;
  ASSERT_EQ(m.steps.size(), 5u);
  // A typing step names the field, never what was typed into it.
  const auto& word = m.steps[1];
  EXPECT_EQ(word.action, manifest::Verb::type);
  EXPECT_EQ(word.title, "Type into Customer");
  const auto& secret = m.steps[3];
  EXPECT_EQ(secret.action, manifest::Verb::type);
  // Its label is read within the field reader's second; a loaded machine may run past it, and
  // the step then names the kind of field.
  EXPECT_TRUE(secret.title == "Type into Password" || secret.title == "Type into the password field")
      << secret.title;
  ASSERT_TRUE(secret.element.has_value());
  EXPECT_TRUE(secret.element->secure);
  // The password field is marked and blurred on the frame of the step typed into it.
  const Place field = desktop->at("password");
  EXPECT_TRUE(std::any_of(secret.redactions.begin(), secret.redactions.end(), [&](const Mark& r) {
    return r.kind == MarkKind::password && field.holds(r.x + r.width / 2.0, r.y + r.height / 2.0);
  })) << "no password mark over the field";
  for (const std::string& piece : pieces_of(kPassword, 2)) {
    EXPECT_EQ(secret.title.find(piece), std::string::npos) << secret.title;
    EXPECT_EQ(secret.description.value_or("").find(piece), std::string::npos) << *secret.description;
  }

  // Not in any file of the guide, nor in the program's log: text files hold no four characters
  // of it in a row, frames not the whole of it.
  std::vector<fs::path> files{desktop->log()};
  for (const auto& entry : fs::recursive_directory_iterator(filed.library / filed.id))
    if (entry.is_regular_file()) files.push_back(entry.path());
  for (const fs::path& path : files) {
    const std::string bytes = bytes_of(path);
    const bool picture = path.extension() == ".webp";
    for (const std::string& piece : picture ? std::vector<std::string>{kPassword} : pieces_of(kPassword, 4))
      EXPECT_EQ(bytes.find(piece), std::string::npos) << path << " holds " << piece;
  }
}

TEST_F(Recording, ADisplayThatGoesAwayEndsTheRecordingAndKeepsItsSteps) {
  const fs::path recording = start_recording();
  ASSERT_FALSE(recording.empty());
  click_for_step(desktop->at("button"), 1);
  ASSERT_EQ(xdotool({"key", "ctrl+s"}), 0);
  ASSERT_EQ(desktop->steps_seen(2).size(), 2u);
  desktop->end_display();

  // The program writes how the recording ended; nothing else can be asked of it now.
  std::optional<manifest::Manifest> ended;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended && std::chrono::steady_clock::now() < until) {
    if (auto loaded = manifest::parse(bytes_of(recording / "manifest.json")); loaded && loaded->manifest.recording.end)
      ended = loaded->manifest;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ended.has_value()) << "the recording never ended";
  EXPECT_EQ(ended->recording.end->how, manifest::End::How::stopped);
  EXPECT_EQ(ended->recording.end->because, recorder_core::session::recording::EndReason::captureLost);
  ASSERT_EQ(ended->steps.size(), 2u);
  for (const auto& s : ended->steps) EXPECT_TRUE(fs::is_regular_file(recording / s.frame.file)) << s.frame.file;
}

}  // namespace
}  // namespace travoline_orlumo::e2e
