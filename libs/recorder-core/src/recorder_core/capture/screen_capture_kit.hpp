#pragma once
// One step's shot through the system's screen capture: the shareable content is listed, the
// step's subject becomes a filter and a configuration, one screenshot is taken and its image
// read as a Grabbed. The waiting side gives the system a second for each of the two answers.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/screen_capture_kit/platform.hpp"
#include "recorder_core/capture/source.hpp"
#include "recorder_core/capture/thumbnail/pixels.hpp"

namespace recorder_core::capture::screen_capture_kit {

using frame::CaptureError;
using frame::DisplayBounds;
using frame::Grabbed;

// What one shot is of.
struct Subject {
  struct Window {
    std::optional<DisplayBounds> window_bounds;  // as the request carried them
    double x = 0;
    double y = 0;
    std::uint32_t number = 0;
    std::int32_t pid = 0;
    std::vector<std::uint32_t> kept;  // the windows kept with the target window
    DisplayBounds rect;               // the window rectangle to use
  };
  struct Display {
    std::vector<std::uint32_t> own_windows;  // to leave out
    double x = 0;
    double y = 0;
  };
  struct App {
    double x = 0;
    double y = 0;
    std::int32_t pid = 0;
  };
  std::variant<Window, Display, App> of;
};

// What travels back from the system's completions to the waiting thread.
struct Answer {
  struct Asked {};  // the content came and the screenshot is asked for
  std::variant<Grabbed, CaptureError, Asked> value;
};
// Room for the Asked marker and the result; closed by the waiting side when it stops waiting.
using Answers = std::shared_ptr<base::threads::Channel<Answer>>;

class ScreenCaptureKit final : public source::FrameSource {
 public:
  std::expected<Grabbed, CaptureError> window(const source::Request& request) override;
};

// The shot of the subject; blocks for at most two seconds on `clock`.
std::expected<Grabbed, CaptureError> frame_of(Subject subject,
                                              base::clock::Clock& clock = base::clock::system());
// Whether the system lists its content at all; blocks for at most one second.
std::expected<void, CaptureError> listing(base::clock::Clock& clock = base::clock::system());

// Asks for the shareable content (on-screen windows only, no desktop windows).
// Without `waiting`, the listing is taken even when no one waits for it any more.
void ask_for_listing(platform::ContentSystem& system, platform::ContentDone done, platform::Waiting waiting = {});
// The completion `frame_of` gives that request.
platform::ContentDone ask_for_frame(platform::ContentSystem& system, Subject subject, Answers answers);
// The shot's listing came: plan the subject, then ask for its screenshot.
void on_listing(platform::ContentSystem& system, std::optional<platform::ShareableContent> content,
                const std::optional<platform::SystemError>& error, const Subject& subject,
                const Answers& answers);

// A new configuration of that many pixels: BGRA, sRGB, no cursor, nominal resolution.
platform::Configuration configuration(std::uint32_t width, std::uint32_t height);
// The configuration for a filter and a size in points: at full pixel density when the switch
// in force says so and the filter's scale is above 1, else one pixel a point.
platform::Configuration kept_at(platform::ContentSystem& system, const platform::Filter& filter,
                                std::uint32_t width, std::uint32_t height);
// The window shot's crop, with child windows where the system takes them.
void cut_at(platform::ContentSystem& system, platform::Configuration& configuration,
            const DisplayBounds& source);
// The app shot's menu bar, where the system takes it.
void with_menu_bar(platform::ContentSystem& system, platform::Filter& filter);

CaptureError refusal(const std::optional<platform::SystemError>& error);

// An image's pixels as tight RGBA.
struct Repacked {
  std::vector<std::uint8_t> pixels;
  std::size_t width = 0;
  std::size_t height = 0;
};
std::expected<Repacked, CaptureError> repacked(const platform::Image& image);
// The image as a Grabbed of the rectangle it shows, when it has that rectangle's shape.
std::expected<Grabbed, CaptureError> grabbed(const platform::Image& image, const DisplayBounds& rect);

// ---- Previews ----------------------------------------------------------------------------
// Small pictures of several windows or displays at once, each scaled by the system to fit a
// size and handed on as it arrives. A second for the listing, then one for all the pictures.

// One picture to take: the window number or display key it is of.
struct PlannedPicture {
  std::uint32_t key = 0;
  platform::Filter filter;
  platform::Configuration configuration;
  bool operator==(const PlannedPicture&) const = default;
};
struct Picture {
  std::uint32_t key = 0;
  thumbnail::Pixels pixels;
};
// How many pictures were asked for, then each picture or none for one that failed.
using PictureCount = std::shared_ptr<base::threads::Channel<std::size_t>>;
using PictureAnswers = std::shared_ptr<base::threads::Channel<std::optional<Picture>>>;
using PicturePlan = std::function<std::vector<PlannedPicture>(const platform::ShareableContent&)>;
using PictureHandler = std::function<void(std::uint32_t key, thumbnail::Pixels pixels)>;

// Calls the handler for each picture that arrives in time, on the calling thread.
void window_pictures(const std::vector<std::uint32_t>& numbers, std::uint32_t max_width,
                     std::uint32_t max_height, const PictureHandler& handler,
                     base::clock::Clock& clock = base::clock::system());
void display_pictures(const std::vector<std::uint32_t>& keys, std::uint32_t max_width, std::uint32_t max_height,
                      const PictureHandler& handler, base::clock::Clock& clock = base::clock::system());
// The listing's completion: plans the pictures, sends their count, asks for each screenshot.
platform::ContentDone pictures(platform::ContentSystem& system, PicturePlan plan, PictureCount count,
                               PictureAnswers answers);
// The wanted windows that may be shown, in content order: not this program's, not without an
// owner, not of a never-recorded app, and of a size.
std::vector<PlannedPicture> picture_shots(const platform::ShareableContent& content,
                                          const std::vector<std::uint32_t>& wanted, std::uint32_t max_width,
                                          std::uint32_t max_height, std::int32_t own_pid);
// The wanted displays by key, in content order, without this program and never-recorded apps.
std::vector<PlannedPicture> display_shots(const platform::ShareableContent& content,
                                          const std::vector<std::uint32_t>& wanted, std::uint32_t max_width,
                                          std::uint32_t max_height, std::int32_t own_pid);
// The size a picture of `width` × `height` points is taken at: within the maximum, aspect
// kept, never enlarged.
std::pair<std::uint32_t, std::uint32_t> fitted(double width, double height, std::uint32_t max_width,
                                               std::uint32_t max_height);

}  // namespace recorder_core::capture::screen_capture_kit
