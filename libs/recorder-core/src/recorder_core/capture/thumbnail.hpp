#pragma once
// The small pictures the pages load through "qxthumb": previews of the displays and windows
// that can be recorded and the icons of apps, each encoded as WebP and held in memory under a
// random id. A preview is handed out once and dropped by the next read of its kind; an icon
// stays until it is replaced.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/json_fields.hpp"
#include "recorder_core/capture/thumbnail/pixels.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::capture::thumbnail {

// ---- Pictures to WebP -------------------------------------------------------------------

// Lossy WebP at quality 80; none for an empty picture, one short of its size, or one the
// encoder refuses.
std::optional<std::vector<std::uint8_t>> encoded(const Pixels& pixels);
// The same size, its visible part (a centred square around it) scaled up to fill the
// picture; unchanged when there is nothing to crop.
Pixels filled(const Pixels& pixels);
// The installed app's icon, filled, as WebP.
std::optional<std::vector<std::uint8_t>> app_icon(std::string_view bundle);

// ---- Held pictures ------------------------------------------------------------------------

// What a held picture shows, and so how long it lives.
struct Offered {
  bool operator==(const Offered&) const = default;
};
struct WindowShot {
  bool operator==(const WindowShot&) const = default;
};
struct DisplayShot {
  bool operator==(const DisplayShot&) const = default;
};
struct Chosen {
  std::int32_t pid = 0;
  bool operator==(const Chosen&) const = default;
};
struct Never {
  std::string bundle;
  bool operator==(const Never&) const = default;
};
using Of = std::variant<Offered, WindowShot, DisplayShot, Chosen, Never>;

struct Held {
  std::string id;     // 32 lower-case hex digits
  shell::Bytes bytes;  // the WebP file
  Of of;
};

// Every held picture, in the order held. Drawing and encoding happen outside its lock.
struct HeldList {
  std::mutex mutex;
  std::vector<Held> entries;
};
inline HeldList HELD;

// The generation of the newest read of each kind; changed and compared under HELD's lock.
inline std::atomic<std::uint64_t> WINDOW_READS{0};
inline std::atomic<std::uint64_t> DISPLAY_READS{0};

enum class Read { window, display };

// A fresh id from the system's random source.
std::string new_id();
// "qxthumb://localhost/<id>".
std::string url_of(std::string_view id);

// One window preview as the page receives it.
struct Preview {
  std::uint32_t id = 0;  // the window number
  std::string url;
  bool operator==(const Preview&) const = default;
};
// One display preview; with several displays a second URL of the same picture for the
// arrangement's tile, since each URL loads once.
struct DisplayPreview {
  std::uint32_t display = 0;  // the display key
  std::string url;
  std::optional<std::string> tile;
  bool operator==(const DisplayPreview&) const = default;
};
const base::json::Fields<Preview>& json_fields(std::type_identity<Preview>);
const base::json::Fields<DisplayPreview>& json_fields(std::type_identity<DisplayPreview>);

// Starts a read of that kind: the previews of the read before are dropped. Gives its generation.
std::uint64_t begin_read(Read kind);
// Holds `count` copies of the bytes as previews of the read; none once a newer read began.
std::optional<std::vector<std::string>> hold_shot(Read kind, std::uint64_t generation, const shell::Bytes& bytes,
                                                  std::size_t count);
std::optional<Preview> hold_window(std::uint64_t generation, std::uint32_t number, const Pixels& pixels);
std::optional<DisplayPreview> hold_display(std::uint64_t generation, std::uint32_t key, const Pixels& pixels,
                                           bool several);

// The offered apps' icons, replacing those held before: one URL per icon, in order.
std::vector<std::optional<std::string>> hold_icons(const std::vector<std::optional<Pixels>>& icons);
// The chosen app's icon: the same URL while the process stays the same.
std::optional<std::string> hold_chosen(std::int32_t pid);
// One never-recorded app: its bundle identifier and where its lookup found it installed.
struct ListedApp {
  std::string bundle;
  std::optional<std::string> path;
};
// The listed apps' icons, in order, reusing those held; icons of apps no longer listed go.
std::vector<std::optional<std::string>> hold_listed(const std::vector<ListedApp>& items);

// The "qxthumb" scheme: a held picture by the id in the path, else 404.
shell::Response serve(shell::App& app, const shell::Request& request);

// ---- The preview commands -----------------------------------------------------------------

inline constexpr std::uint32_t kPreviewWidth = 256;
inline constexpr std::uint32_t kPreviewHeight = 160;
inline constexpr std::size_t kMostWindowPreviews = 40;

// Takes the display previews and sends one DisplayPreview per picture over the channel.
void display_previews_now(const shell::Channel& channel, base::clock::Clock& clock = base::clock::system());
// Takes previews of the requested windows that are offered, at most 40, each once.
void previews_now(const std::vector<std::uint32_t>& requested, const shell::Channel& channel,
                  base::clock::Clock& clock = base::clock::system());

// "display_previews" and "window_previews".
void register_commands(commands::Bodies& b);

// Tests only: nothing held.
void reset_for_tests();

}  // namespace recorder_core::capture::thumbnail
