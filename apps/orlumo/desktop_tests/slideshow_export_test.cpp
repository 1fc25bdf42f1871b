// The real program's library page making a filed guide's slideshow into an animated GIF and an
// H.264 video under WebDriver: WebKitGTK paints and encodes (the video through GStreamer), the
// system save panel is answered with xdotool, and the files are read by Pillow and ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "export_fixtures.hpp"
#include "outside.hpp"
#include "pictures.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "shell/paths.hpp"
#include "travoline_orlumo/context.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using orlumo_desktop_testing::answer_save_panel;
using orlumo_desktop_testing::kPython;
using orlumo_desktop_testing::on_path;
using orlumo_desktop_testing::run;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;

constexpr const char* kLoadSlideshowWriters = R"(
  (async () => {
    const manifest = await (await fetch('./manifest.json')).json();
    globalThis.__ORLUMO_EXPORT__ = await import('./' + manifest['src/library/export/entry.js'].file);
    globalThis.__MADE__ = {};
    return typeof globalThis.__ORLUMO_EXPORT__.renderGif === 'function';
  })()
)";

// Page code that starts a job under a name; its outcome lands in globalThis.__MADE__[name] as
// { ok } or { error: { name, message } }, so a long encode outlives no script's time limit.
std::string start_job(const std::string& name, const std::string& body) {
  return "(() => { globalThis.__MADE__['" + name + "'] = null; (async () => {" + body + "})().then(" +
         "(ok) => { globalThis.__MADE__['" + name + "'] = { ok }; }," +
         "(e) => { globalThis.__MADE__['" + name + "'] = { error: { name: e.name, message: e.message } }; });" +
         " return true; })()";
}

constexpr const char* kSlideshowModel = R"(
    const x = globalThis.__ORLUMO_EXPORT__;
    const bytes = await globalThis.__TRAVOLINE_IPC__.invoke('export_source', { library: 'local', id: globalThis.__ID__ });
    const { model, release } = x.orlumoExportGuide({ source: x.readExportSource(bytes), choices: { marks: true }, zoom: true });
)";

constexpr const char* kPillow = R"(
import json, sys
from PIL import Image
im = Image.open(sys.argv[1])
durations = set()
for k in range(im.n_frames):
    im.seek(k)
    durations.add(im.info.get("duration"))
print(json.dumps({"frames": im.n_frames, "size": list(im.size), "loop": im.info.get("loop"), "durations": sorted(durations)}))
)";

TEST(OrlumoSlideshowExport, TheLibraryPageMakesAFiledGuideIntoAGifAndAVideo) {
  auto desktop = Desktop::get();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  for (const char* tool : {"xdotool", "ffprobe"})
    if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  if (run({kPython, "-c", "import PIL"}).status != 0) GTEST_SKIP() << "Pillow (python3-pil) is not installed";

  const auto data = shell::paths::data_dir(travoline_orlumo::kIdentifier);
  ASSERT_TRUE(data);
  auto root = recorder_core::session::store::own_library_root(*data);
  ASSERT_TRUE(root);
  auto id = travoline_orlumo::export_fixtures::file_redacted(*root, 2);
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
  // Waits for a started job's outcome.
  auto outcome = [&](const std::string& name) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (std::chrono::steady_clock::now() < until) {
      const Json seen = page("globalThis.__MADE__['" + name + "']");
      if (!seen.contains("ok") || !seen["ok"].is_null()) return seen.value("ok", Json());
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return Json();
  };
  // "choose_export" with its save panel answered as a user would, typing the path.
  auto choose = [&](const std::string& format, const fs::path& target) {
    std::set<std::uint32_t> before;
    for (const auto& w : shell::testing::top_windows((*desktop)->display())) before.insert(w.id);
    page("(() => { globalThis.__CHOSEN__ = globalThis.__TRAVOLINE_IPC__.invoke('choose_export', "
         "{ library: 'local', id: globalThis.__ID__, format: '" + format + "' }); return true; })()");
    fs::remove(target);
    if (!answer_save_panel((*desktop)->display(), before, target.string())) return false;
    return page("globalThis.__CHOSEN__") == Json{{"ok", target.filename().string()}};
  };
  // The bytes in globalThis[bytes] saved where the user chose.
  auto save = [&](const std::string& format, const std::string& bytes, const fs::path& target) {
    if (!choose(format, target)) return Json("nothing chosen");
    return page("globalThis.__TRAVOLINE_IPC__.invoke('write_export', globalThis." + bytes + ")");
  };

  ASSERT_EQ(page(kLoadSlideshowWriters), (Json{{"ok", true}}));
  page("(() => { globalThis.__ID__ = arguments[0]; return true; })()", Json::array({*id}));

  // The GIF.
  page(start_job("gif", std::string(kSlideshowModel) + R"(
    const frames = x.slideshowFrames(model, { fps: 15, maxFrames: 1350 }).frames.length;
    const { blob } = await x.renderGif(model, x.loadStepImages(model), { maxDim: 640, titles: true }).promise;
    release();
    globalThis.__GIF__ = new Uint8Array(await blob.arrayBuffer());
    return { frames, bytes: globalThis.__GIF__.length };)"));
  const Json gif = outcome("gif");
  ASSERT_TRUE(gif.contains("ok")) << gif.dump();
  const fs::path gif_file = shell::testing::test_output() / "Redacted guide.gif";
  const Json gif_saved = save("gif", "__GIF__", gif_file);
  ASSERT_TRUE(gif_saved.contains("ok")) << gif_saved.dump();
  ASSERT_TRUE(fs::is_regular_file(gif_file));
  EXPECT_EQ(fs::file_size(gif_file), gif["ok"]["bytes"].get<std::uintmax_t>());
  const auto pillow = run({kPython, "-c", kPillow, gif_file.string()});
  ASSERT_EQ(pillow.status, 0);
  EXPECT_EQ(Json::parse(pillow.out), (Json{{"frames", gif["ok"]["frames"]}, {"size", {640, 400}}, {"loop", 0}, {"durations", {70}}}));

  // The video, through the engine's own H.264 encoder.
  page(start_job("mp4", std::string(kSlideshowModel) + R"(
    const { renderMp4 } = await x.loadMp4();
    const frames = x.slideshowFrames(model, { fps: 30, maxFrames: 18000 }).frames.length;
    const { blob, durationMs } = await renderMp4(model, x.loadStepImages(model), { maxDim: 1280, titles: true }).promise;
    release();
    globalThis.__MP4__ = new Uint8Array(await blob.arrayBuffer());
    return { frames, durationMs, bytes: globalThis.__MP4__.length };)"));
  const Json mp4 = outcome("mp4");
  ASSERT_TRUE(mp4.contains("ok")) << mp4.dump();
  const fs::path mp4_file = shell::testing::test_output() / "Redacted guide.mp4";
  const Json mp4_saved = save("video", "__MP4__", mp4_file);
  ASSERT_TRUE(mp4_saved.contains("ok")) << mp4_saved.dump();
  ASSERT_TRUE(fs::is_regular_file(mp4_file));
  const auto probe = run({"ffprobe", "-v", "error", "-count_frames", "-of", "json", "-show_entries",
                          "stream=codec_name,width,height,r_frame_rate,nb_read_frames", mp4_file.string()});
  ASSERT_EQ(probe.status, 0) << probe.out;
  const Json streams = Json::parse(probe.out)["streams"];
  ASSERT_EQ(streams.size(), 1u) << probe.out;
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["width"], 1280);
  EXPECT_EQ(streams[0]["height"], 800);
  EXPECT_EQ(streams[0]["r_frame_rate"], "30/1");
  EXPECT_EQ(streams[0]["nb_read_frames"], std::to_string(mp4["ok"]["frames"].get<int>()));
  const auto keys = run({"ffprobe", "-v", "error", "-select_streams", "v", "-of", "csv=p=0", "-show_entries",
                         "packet=pts_time,flags", mp4_file.string()});
  std::string key_frames;
  std::istringstream rows(keys.out);
  for (std::string line; std::getline(rows, line);)
    if (line.find(",K") != std::string::npos) key_frames += std::to_string(std::lround(std::stod(line) * 30)) + " ";
  EXPECT_EQ(key_frames, "0 60 120 180 240 ");

  // A video cancelled after its first progress report: its encoder closed, its place forgotten.
  page(start_job("cancelled", std::string(kSlideshowModel) + R"(
    const { renderMp4 } = await x.loadMp4();
    const Native = globalThis.VideoEncoder;
    const made = [];
    globalThis.VideoEncoder = class extends Native {
      constructor(init) {
        super(init);
        made.push(this);
      }
    };
    const job = renderMp4(model, x.loadStepImages(model), { maxDim: 1280, titles: true });
    job.onProgress = () => job.cancel();
    try {
      await job.promise;
      return 'not cancelled';
    } catch (error) {
      return { name: error.name, message: error.message, states: made.map((e) => e.state) };
    } finally {
      globalThis.VideoEncoder = Native;
      release();
    })"));
  EXPECT_EQ(outcome("cancelled"),
            (Json{{"ok", {{"name", "AbortError"}, {"message", "Export cancelled"}, {"states", {"closed"}}}}}));
  const fs::path dropped = shell::testing::test_output() / "Cancelled guide.mp4";
  ASSERT_TRUE(choose("video", dropped));
  EXPECT_EQ(page("globalThis.__TRAVOLINE_IPC__.invoke('cancel_export')"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(page("globalThis.__TRAVOLINE_IPC__.invoke('write_export', globalThis.__MP4__)"),
            (Json{{"rejected", "notWritten"}}));
  EXPECT_FALSE(fs::exists(dropped));
  EXPECT_FALSE(fs::exists(dropped.string() + ".part"));

  // A frame painted mid-zoom into the window: the first step unzoomed, the second zooming in.
  page(std::string("(async () => {") + kSlideshowModel + R"(
    model.steps[0].zoom = false;
    const steps = x.picturedSteps(model);
    const frame = x.slideshowFrames(model, { fps: 30 }).frames.find((f) => f.stepIndex === 1 && f.tMs >= 4200);
    const { w, h } = x.frameSize(x.frameAspect(model), 640);
    const { canvas, ctx } = x.frameCanvas(w, h);
    const images = x.loadStepImages(model);
    await x.paintSlide(ctx, frame, images, { w, h, appearance: model.appearance, titles: true }, steps);
    images.closeAll();
    release();
    canvas.id = 'slideshow-frame';
    document.body.prepend(canvas);
    return frame.scale;
  })())");
  auto picture = shell::testing::screenshot(**session, "slideshow-frame");
  EXPECT_TRUE(picture.has_value()) << (picture ? "" : picture.error());
  std::printf("the GIF: %s\nthe video: %s\n", gif_file.c_str(), mp4_file.c_str());
}

}  // namespace
