// "display_previews" and "window_previews": pictures taken on the blocking pool and sent to
// the page as each arrives; the command itself answers null.
#include <algorithm>

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/screen_capture_kit.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/commands/dispatch.hpp"

namespace recorder_core::capture::thumbnail {

namespace {

template <class T>
void send(const shell::Channel& channel, const T& message) {
  // A page that has gone is no failure of the read; the next picture is still handled.
  (void)channel.send(shell::Json(base::json::to_ordered(message)));
}

// Screen Recording is asked without prompting; without it nothing is taken or sent.
bool may_capture() { return permissions::permission_state().screen_recording; }

}  // namespace

void display_previews_now(const shell::Channel& channel, base::clock::Clock& clock) {
  if (!may_capture()) return;
  std::vector<std::uint32_t> keys;
  for (const displays::Display& d : displays::listed()) keys.push_back(displays::key_of(d.identity));
  const std::uint64_t generation = begin_read(Read::display);
  if (keys.empty()) return;
  const bool several = keys.size() > 1;
  screen_capture_kit::display_pictures(
      keys, kPreviewWidth, kPreviewHeight,
      [&](std::uint32_t key, Pixels pixels) {
        if (auto preview = hold_display(generation, key, pixels, several)) send(channel, *preview);
      },
      clock);
}

void previews_now(const std::vector<std::uint32_t>& requested, const shell::Channel& channel,
                  base::clock::Clock& clock) {
  if (!may_capture()) return;
  const std::uint64_t generation = begin_read(Read::window);
  const auto offered = target::offered_windows();
  std::vector<std::uint32_t> chosen;
  for (std::uint32_t number : requested) {
    if (chosen.size() == kMostWindowPreviews) break;
    if (std::ranges::find(chosen, number) != chosen.end()) continue;
    if (std::ranges::find(offered, number, &std::pair<std::uint32_t, std::int32_t>::first) == offered.end())
      continue;
    chosen.push_back(number);
  }
  if (chosen.empty()) return;
  screen_capture_kit::window_pictures(
      chosen, kPreviewWidth, kPreviewHeight,
      [&](std::uint32_t number, Pixels pixels) {
        if (auto preview = hold_window(generation, number, pixels)) send(channel, *preview);
      },
      clock);
}

void register_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::reads;
  using commands::Result;
  const auto blocking = [](std::string_view command, std::function<void()> work) {
    auto done = base::tasks::runtime()->run_blocking(std::move(work));
    if (!done) base::log::warning("{} failed on the blocking pool: {}", command, done.error().message);
  };
  b.add("display_previews", reads(arg<shell::Channel>("onPicture")),
        [blocking](commands::Call&, const shell::Channel& channel) -> Result {
          blocking("display_previews", [&] { display_previews_now(channel); });
          return base::json::Value(nullptr);
        });
  b.add("window_previews", reads(arg<std::vector<std::uint32_t>>("windows"), arg<shell::Channel>("onPicture")),
        [blocking](commands::Call&, const std::vector<std::uint32_t>& windows,
                   const shell::Channel& channel) -> Result {
          blocking("window_previews", [&] { previews_now(windows, channel); });
          return base::json::Value(nullptr);
        });
}

}  // namespace recorder_core::capture::thumbnail
