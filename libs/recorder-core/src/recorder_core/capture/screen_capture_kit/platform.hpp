#pragma once
// The system's screen capture as the adapter uses it: the shareable content, content filters
// and stream configurations as plain records, and one screenshot of a filter in a
// configuration. Both requests answer through a completion, on a thread of the system's choice.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/capture/frame/bounds.hpp"

namespace recorder_core::capture::screen_capture_kit::platform {

using frame::DisplayBounds;

// The displays, on-screen windows (desktop windows left out) and applications.
struct ShareableContent {
  struct Display {
    std::uint32_t number = 0;
    DisplayBounds bounds;  // the display's rectangle in global points
  };
  struct Window {
    std::uint32_t number = 0;
    std::optional<std::int32_t> owner;  // the owning application's process, when it has one
    DisplayBounds frame;
  };
  struct Application {
    std::int32_t pid = 0;
    std::optional<std::string> bundle;
  };
  std::vector<Display> displays;
  std::vector<Window> windows;
  std::vector<Application> applications;
};

// An error as the system reports it.
struct SystemError {
  std::string domain;
  std::int64_t code = 0;
  bool operator==(const SystemError&) const = default;
};
// The domain of the system's capture errors; its code -3801 means the user declined.
inline constexpr std::string_view kStreamErrorDomain = "SCStreamErrorDomain";
inline constexpr std::int64_t kUserDeclined = -3801;

// What a shot takes in: one display, and windows or applications by the form.
struct Filter {
  enum class Form {
    excluding_windows,       // the display but `windows`
    including_windows,       // only `windows`
    excluding_applications,  // the display but `applications`, yet with `windows`
    including_applications,  // only `applications`, but not `windows`
    independent_window,      // the one window of `windows` alone, wherever it is
  };
  Form form = Form::excluding_windows;
  std::uint32_t display = 0;
  std::vector<std::uint32_t> windows;
  std::vector<std::int32_t> applications;
  std::optional<bool> include_menu_bar;  // set only where the system takes it
  bool operator==(const Filter&) const = default;
};

enum class CaptureResolution { automatic, best, nominal };

// Four bytes a pixel, in memory blue, green, red, alpha.
inline constexpr std::uint32_t kPixelFormatBgra = 0x42475241;  // 'BGRA'
inline constexpr std::string_view kColorSpaceSrgb = "sRGB";

// A stream configuration: what a new one holds, until set.
struct Configuration {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  CaptureResolution capture_resolution = CaptureResolution::automatic;
  std::uint32_t pixel_format = 0;
  std::string color_space;
  bool shows_cursor = true;
  std::optional<DisplayBounds> source_rect;   // points, from the display's top-left corner
  std::optional<bool> include_child_windows;  // set only where the system takes it
  std::optional<bool> scales_to_fit;          // set for previews: scaled down into the size
  std::optional<bool> preserves_aspect_ratio;
  bool operator==(const Configuration&) const = default;
};

// An image's byte order and alpha as the system describes them.
enum class ByteOrder { default_, little16, little32, big16, big32 };
enum class AlphaInfo : std::uint32_t {
  none = 0,
  premultiplied_last = 1,
  premultiplied_first = 2,
  last = 3,
  first = 4,
  none_skip_last = 5,
  none_skip_first = 6,
  only = 7,
};

// An image's bytes: held by the image, or lent by the system that took the shot and given back
// to it once dropped. A copy holds its own.
class Bytes {
 public:
  Bytes() = default;
  Bytes(std::vector<std::uint8_t> own) : own_(std::move(own)), data_(own_.data()), size_(own_.size()) {}
  // `size` bytes at `data`, which `keeper` keeps until these bytes are dropped.
  Bytes(std::uint8_t* data, std::size_t size, std::shared_ptr<void> keeper)
      : data_(data), size_(size), keeper_(std::move(keeper)) {}
  // So many bytes, their values unset.
  static Bytes unset(std::size_t size);
  Bytes(const Bytes& other) : Bytes(std::vector<std::uint8_t>(other.begin(), other.end())) {}
  Bytes& operator=(const Bytes& other) { return *this = Bytes(other); }
  Bytes(Bytes&& other) noexcept { *this = std::move(other); }
  Bytes& operator=(Bytes&& other) noexcept {
    own_ = std::move(other.own_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    keeper_ = std::move(other.keeper_);
    return *this;
  }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }

 private:
  std::vector<std::uint8_t> own_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::shared_ptr<void> keeper_;
};

struct Image {
  std::size_t width = 0;
  std::size_t height = 0;
  ByteOrder byte_order = ByteOrder::default_;
  std::size_t bits_per_pixel = 32;
  std::size_t bits_per_component = 8;
  AlphaInfo alpha_info = AlphaInfo::premultiplied_last;
  std::size_t bytes_per_row = 0;
  std::optional<Bytes> data;  // none: the image gives no bytes
};

using ContentDone = std::function<void(std::optional<ShareableContent>, std::optional<SystemError>)>;
using ShotDone = std::function<void(std::optional<Image>, std::optional<SystemError>)>;
// Whether the asker still waits for the answer.
using Waiting = std::function<bool()>;

class ContentSystem {
 public:
  virtual ~ContentSystem() = default;
  // Calls `done` once, later and from another thread, or never.
  virtual void shareable_content(ContentDone done) = 0;
  // The same, left unasked (and `done` uncalled) when no one waits by the time it would start.
  virtual void shareable_content_if(Waiting waiting, ContentDone done) {
    (void)waiting;
    shareable_content(std::move(done));
  }
  virtual void screenshot(const Filter& filter, const Configuration& configuration, ShotDone done) = 0;
  // Pixels per point of what the filter takes in.
  virtual double point_pixel_scale(const Filter& filter) = 0;
  // Whether filters take the menu-bar switch, and configurations the child-windows one.
  virtual bool filters_take_menu_bar() = 0;
  virtual bool configurations_take_child_windows() = 0;
};

// The process's capture system: the in-memory one (no displays, answering at once) unless a
// test put in another. Hold what `system()` answers for one use only.
base::Seam<ContentSystem>& system_seam();
std::shared_ptr<ContentSystem> system();

}  // namespace recorder_core::capture::screen_capture_kit::platform
