#pragma once
// A step's picture: the pixels one shot captured, the WebP frame made of them under the
// upload byte cap, and the way back from kept WebP bytes to pixels.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.hpp"
#include "recorder_core/capture/frame/bounds.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/windows.hpp"

namespace recorder_core::capture::frame {

// Why a step has no frame. Some kinds carry a message.
struct CaptureError {
  enum class Kind : std::uint8_t {
    NoDisplay,        // no display holds the press
    NoSize,           // the area to capture rounds outside 1..4294967295 points
    Failed,           // this program, off the display, or the system gave nothing readable
    Refused,          // Screen Recording is not allowed
    TimedOut,         // the system did not answer in time
    Encoding,         // no quality fits the upload byte cap
    NotRedacted,      // the picture's redaction failed
    RedactionBehind,  // redaction fell behind the recording
    NotFound,         // the target window or app is not there
    NotAllowed,       // capture was given up for the recording
  };
  Kind kind = Kind::Failed;
  std::string message;  // empty for the kinds without one
  bool operator==(const CaptureError&) const = default;
};
constexpr auto names_of(CaptureError::Kind) {
  using K = CaptureError::Kind;
  return base::names<K>({{K::NoDisplay, "NoDisplay"},
                         {K::NoSize, "NoSize"},
                         {K::Failed, "Failed"},
                         {K::Refused, "Refused"},
                         {K::TimedOut, "TimedOut"},
                         {K::Encoding, "Encoding"},
                         {K::NotRedacted, "NotRedacted"},
                         {K::RedactionBehind, "RedactionBehind"},
                         {K::NotFound, "NotFound"},
                         {K::NotAllowed, "NotAllowed"}});
}
inline std::string_view code(CaptureError::Kind kind) { return base::code_of(kind); }
inline std::string_view code(const CaptureError& error) { return code(error.kind); }

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct Frame;

// Frames at most this many pixels a side, and this many in all, may be padded or imported.
inline constexpr std::uint32_t kMostSide = 16383;
inline constexpr std::uint64_t kMostPixels = 25000000;

// One captured picture. Moved from the capturing thread to the stage thread, never shared.
struct Grabbed {
  std::vector<std::uint8_t> pixels;           // RGBA, rows without gaps, width × height × 4 bytes
  std::vector<windows::Listed> shown;         // the target's windows just after the shot
  std::vector<windows::Listed> shown_around;  // gone since just before the shot, then `shown`
  std::function<bool(std::int32_t)> regular = [](std::int32_t) { return true; };
  DisplayBounds bounds;  // the area the pixels show
  double scale = 1;      // pixels per point
  std::uint32_t pad_left = 0;
  std::uint32_t pad_top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // The WebP frame of these pixels.
  std::expected<Frame, CaptureError> encode() &&;
  // Kept WebP bytes back to pixels of the expected size.
  static std::expected<Grabbed, CaptureError> decoded(std::span<const std::uint8_t> webp, std::uint32_t width,
                                                      std::uint32_t height, DisplayBounds bounds,
                                                      double scale);
  // Bordered in black to the target's shape, when it differs by more than a pixel; unchanged
  // whenever that cannot be done.
  Grabbed padded_to(std::optional<PixelSize> target) &&;
};

// An encoded frame.
struct Frame {
  std::vector<std::uint8_t> webp;
  std::optional<std::vector<redact::Mark>> boxes;  // none when encoded straight from a capture
  DisplayBounds bounds;
  double scale = 1;
  std::uint32_t pad_left = 0;
  std::uint32_t pad_top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The qualities tried, best first.
inline constexpr std::array<int, 4> kQualityLadder = {90, 75, 60, 45};

using Encoded = std::expected<std::vector<std::uint8_t>, CaptureError>;

// How one encode sets libwebp apart from its defaults (always lossy, alpha compressed).
struct WebpSettings {
  float quality = 75;  // libwebp's own
  std::optional<int> method;  // none: libwebp's default
};
// Frames trade a little size for speed.
inline constexpr int kFrameMethod = 2;
// The pixels as lossy WebP: the one encoder of frames and thumbnails. Extra bytes past
// width × height × 4 are ignored; fewer are refused.
Encoded webp_of(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                const WebpSettings& settings);
// One pass of the ladder: the pixels as lossy WebP at one quality, in the configuration every
// frame is encoded with.
Encoded encode_pass(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                    float quality);
using EncodePass = std::function<Encoded(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t, float)>;

// The first quality of the ladder whose bytes fit the upload byte cap. Extra bytes past
// width × height × 4 are ignored.
Encoded encode_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                     const EncodePass& pass = encode_pass);

// A picture of an imported guide re-encoded under the same rules; none when it is not a
// still WebP of the stated size within the limits.
std::optional<std::vector<std::uint8_t>> imported_frame(std::span<const std::uint8_t> webp,
                                                        std::uint32_t width, std::uint32_t height);

// How many WebP pictures this process has decoded, so that a refusal can be seen to have
// decoded nothing.
std::uint64_t decodes();

// ---- Grabbing -------------------------------------------------------------------------

// What the step pipeline knows at the press.
struct Hints {
  // The target window's bounds in the window stack at the press, for a window target only.
  std::optional<DisplayBounds> window_bounds;
  // This program's windows and panels on screen at the press; a display shot leaves them out.
  std::vector<std::uint32_t> own_windows;
};

// The windows of the list that belong to the target: all for a screen, the app's, or the
// target window with the windows kept with it.
std::vector<windows::Listed> shown_in(const target::Resolved& target,
                                      const std::vector<windows::Listed>& windows);

// The shot of one step at the point of its press, of whatever the target in use records.
// Blocks for at most about two seconds.
std::expected<Grabbed, CaptureError> grab_at(const Hints& hints, double x, double y);

}  // namespace recorder_core::capture::frame
