// Shots over xcb. A display shot is the root's pixels; a window left out of it is painted over
// in the desktop colour and the kept windows below it are drawn again from their Composite
// pixmaps, back to front. Shots of only some windows draw those alone, the same way.
#include "recorder_core/capture/screen_capture_kit/platform/linux_x11.hpp"

#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/displays/platform/linux_x11.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::screen_capture_kit::platform::x11 {

namespace {

using windows::platform::x11::Connection;
using XWindow = windows::platform::x11::Window;

template <class R>
using Reply = std::unique_ptr<R, decltype(&std::free)>;
template <class R>
Reply<R> held(R* r) {
  return Reply<R>(r, &std::free);
}

constexpr std::string_view kDomain = "X11";
enum Code : std::int64_t { no_display = 1, no_window = 2, unreadable = 3 };

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

Rect intersect(Rect a, Rect b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Rect rect_of(const DisplayBounds& b) {
  return {int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.width)), int(std::lround(b.height))};
}

Rect rect_of(const XWindow& w) { return rect_of(DisplayBounds{w.x, w.y, w.width, w.height}); }

// Pixels blue, green, red, alpha in memory, premultiplied, rows without padding, placed at
// `at` on the root. The bytes become the image's as they are when no scaling is asked for.
struct Canvas {
  Rect at;
  std::vector<std::uint8_t> bytes;  // new[]'s alignment holds words
  Canvas(Rect r, std::uint32_t colour) : at(r), bytes(std::size_t(r.width) * std::size_t(r.height) * 4) {
    if (colour != 0) std::fill_n(pixels(), bytes.size() / 4, colour);
  }
  std::uint32_t* pixels() { return reinterpret_cast<std::uint32_t*>(bytes.data()); }
  void fill(Rect r, std::uint32_t colour) {
    r = intersect(r, at);
    for (int y = r.y; y < r.y + r.height; ++y) {
      auto* row = pixels() + std::size_t(y - at.y) * std::size_t(at.width);
      std::fill(row + (r.x - at.x), row + (r.x - at.x + r.width), colour);
    }
  }
  // Source pixels of `from` (placed at `from_at` on the root) over the canvas within `clip`.
  void draw(const std::uint32_t* from, Rect from_at, Rect clip, bool opaque) {
    const Rect r = intersect(intersect(clip, at), from_at);
    for (int y = r.y; y < r.y + r.height; ++y) {
      const auto* src = from + std::size_t(y - from_at.y) * std::size_t(from_at.width) + (r.x - from_at.x);
      auto* dst = pixels() + std::size_t(y - at.y) * std::size_t(at.width) + (r.x - at.x);
      if (opaque) {
        for (int x = 0; x < r.width; ++x) dst[x] = src[x] | 0xff000000u;
        continue;
      }
      for (int x = 0; x < r.width; ++x) {
        const std::uint32_t s = src[x];
        const std::uint32_t keep = 255 - (s >> 24);
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          const std::uint32_t c = ((s >> shift) & 0xff) + (((dst[x] >> shift) & 0xff) * keep + 127) / 255;
          out |= std::min<std::uint32_t>(c, 255) << shift;
        }
        dst[x] = out;
      }
    }
  }
};

class X11ContentSystem final : public ContentSystem {
 public:
  X11ContentSystem(std::shared_ptr<Connection> connection, AppOf app_of)
      : connection_(std::move(connection)), app_of_(std::move(app_of)) {
    xcb_connection_t* c = connection_->xcb();
    const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
    has_shm_ = shm && shm->present;
    const auto* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (composite && composite->present) {
      auto version = held(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
      has_composite_ = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    if (has_composite_) {
      // Windows keep their pixels off screen only when redirected; a compositing manager does
      // that already, otherwise the server is asked to, still drawing them as before.
      auto owner = held(xcb_get_selection_owner_reply(
          c, xcb_get_selection_owner(c, connection_->atom("_NET_WM_CM_S0")), nullptr));
      if (!owner || owner->owner == XCB_NONE)
        xcb_composite_redirect_subwindows(c, connection_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
      xcb_flush(c);
    }
    thread_ = base::threads::spawn("x11-capture", [this](std::stop_token stop) { serve(stop); });
  }

  ~X11ContentSystem() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    drop_segment();
  }

  void shareable_content(ContentDone done) override {
    later([this, done = std::move(done)] {
      auto content = listing();
      if (!content) return done(std::nullopt, SystemError{std::string(kDomain), no_display});
      done(std::move(content), std::nullopt);
    });
  }

  void screenshot(const Filter& filter, const Configuration& configuration, ShotDone done) override {
    later([this, filter, configuration, done = std::move(done)] {
      std::int64_t code = unreadable;
      auto image = shot(filter, configuration, code);
      if (!image) return done(std::nullopt, SystemError{std::string(kDomain), code});
      done(std::move(image), std::nullopt);
    });
  }

  double point_pixel_scale(const Filter&) override { return 1.0; }
  bool filters_take_menu_bar() override { return false; }
  bool configurations_take_child_windows() override { return false; }

  // The root's pixels in that rectangle (within the screen), opaque.
  std::optional<Canvas> root_pixels(Rect area) {
    const Rect r = intersect(area, screen_rect());
    // Off the screen is the desktop colour; the screen's part is drawn over whole.
    const bool whole = r.x == area.x && r.y == area.y && r.width == area.width && r.height == area.height;
    Canvas canvas(area, whole ? 0 : kDesktopColour);
    if (r.empty()) return canvas;
    xcb_connection_t* c = connection_->xcb();
    const std::size_t bytes = std::size_t(r.width) * std::size_t(r.height) * 4;
    std::lock_guard lock(segment_mutex_);
    if (has_shm_ && segment_for(bytes)) {
      auto reply = held(xcb_shm_get_image_reply(
          c,
          xcb_shm_get_image(c, connection_->root(), std::int16_t(r.x), std::int16_t(r.y), std::uint16_t(r.width),
                            std::uint16_t(r.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
          nullptr));
      if (reply) {
        canvas.draw(static_cast<const std::uint32_t*>(address_), r, r, true);
        return canvas;
      }
    }
    auto reply = held(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), std::int16_t(r.x), std::int16_t(r.y),
                      std::uint16_t(r.width), std::uint16_t(r.height), ~0u),
        nullptr));
    if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < bytes) return std::nullopt;
    canvas.draw(reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get())), r, r, true);
    return canvas;
  }

 private:
  void later(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_one();
  }

  void serve(std::stop_token) {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      work = nullptr;
      lock.lock();
    }
  }

  Rect screen_rect() const {
    const xcb_setup_t* setup = xcb_get_setup(connection_->xcb());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    return {0, 0, screen->width_in_pixels, screen->height_in_pixels};
  }

  bool segment_for(std::size_t bytes) {
    if (bytes <= segment_size_) return true;
    drop_segment();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    xcb_connection_t* c = connection_->xcb();
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    auto attached = xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0));
    // Removed now: the segment goes once both sides have let it go.
    shmctl(id, IPC_RMID, nullptr);
    if (attached) {
      std::free(attached);
      shmdt(address);
      return false;
    }
    segment_ = segment;
    address_ = address;
    segment_size_ = bytes;
    return true;
  }

  void drop_segment() {
    if (!address_) return;
    xcb_shm_detach(connection_->xcb(), segment_);
    xcb_flush(connection_->xcb());
    shmdt(address_);
    address_ = nullptr;
    segment_size_ = 0;
  }

  std::optional<ShareableContent> listing() {
    auto outputs = displays::platform::x11::outputs(*connection_);
    auto listed = connection_->on_screen();
    if (!outputs || !listed) return std::nullopt;
    ShareableContent content;
    for (const auto& o : *outputs)
      if (o.active) content.displays.push_back({o.number, o.bounds});
    for (const XWindow& w : *listed) {
      ShareableContent::Window window{w.number, std::nullopt, {w.x, w.y, w.width, w.height}};
      if (w.pid > 0) {
        window.owner = std::int32_t(w.pid);
        if (std::ranges::find(content.applications, window.owner, &ShareableContent::Application::pid) ==
            content.applications.end())
          content.applications.push_back({*window.owner, app_of_ ? app_of_(*window.owner) : std::nullopt});
      }
      content.windows.push_back(std::move(window));
    }
    return content;
  }

  // A window's own pixels, from its Composite pixmap, else what the root shows of it.
  std::optional<Canvas> window_pixels(const XWindow& w, bool& opaque) {
    const Rect r = rect_of(w);
    if (r.empty()) return std::nullopt;
    xcb_connection_t* c = connection_->xcb();
    opaque = true;
    if (has_composite_) {
      const xcb_pixmap_t pixmap = xcb_generate_id(c);
      auto named = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, w.frame, pixmap));
      if (!named) {
        auto reply = held(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, std::uint16_t(r.width),
                          std::uint16_t(r.height), ~0u),
            nullptr));
        xcb_free_pixmap(c, pixmap);
        if (reply &&
            std::size_t(xcb_get_image_data_length(reply.get())) >= std::size_t(r.width) * std::size_t(r.height) * 4) {
          Canvas canvas(r, 0);
          opaque = reply->depth != 32;
          canvas.draw(reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get())), r, r, opaque);
          return canvas;
        }
      } else {
        std::free(named);
      }
    }
    return root_pixels(r);
  }

  std::optional<Image> shot(const Filter& filter, const Configuration& configuration, std::int64_t& code) {
    using Form = Filter::Form;
    std::optional<Canvas> canvas;
    if (filter.form == Form::independent_window) {
      code = no_window;
      if (filter.windows.size() != 1) return std::nullopt;
      auto listed = connection_->on_screen();
      if (!listed) return std::nullopt;
      auto w = std::ranges::find(*listed, filter.windows[0], &XWindow::number);
      if (w == listed->end()) return std::nullopt;
      bool opaque = true;
      canvas = window_pixels(*w, opaque);
    } else {
      code = no_display;
      auto outputs = displays::platform::x11::outputs(*connection_);
      if (!outputs) return std::nullopt;
      auto display = std::ranges::find_if(
          *outputs, [&](const auto& o) { return o.active && o.number == filter.display; });
      if (display == outputs->end()) return std::nullopt;
      Rect area = rect_of(display->bounds);
      if (configuration.source_rect) {
        const DisplayBounds& s = *configuration.source_rect;
        area = rect_of(DisplayBounds{display->bounds.x + s.x, display->bounds.y + s.y, s.width, s.height});
      }
      if (area.empty()) return std::nullopt;
      code = unreadable;
      canvas = composed(filter, area);
    }
    if (!canvas) return std::nullopt;
    return image_of(*canvas, configuration);
  }

  std::optional<Canvas> composed(const Filter& filter, Rect area) {
    using Form = Filter::Form;
    const bool of_display = filter.form == Form::excluding_windows || filter.form == Form::excluding_applications;
    std::vector<XWindow> listed;
    // A display shot that leaves nothing out needs no window list.
    if (!(filter.form == Form::excluding_windows && filter.windows.empty())) {
      auto windows = connection_->on_screen();
      if (!windows) return std::nullopt;
      listed = std::move(*windows);
    }
    auto named = [&](const XWindow& w) { return std::ranges::find(filter.windows, w.number) != filter.windows.end(); };
    auto of_apps = [&](const XWindow& w) {
      return w.pid > 0 && std::ranges::find(filter.applications, std::int32_t(w.pid)) != filter.applications.end();
    };
    // Whether the shot shows the window.
    auto kept = [&](const XWindow& w) {
      switch (filter.form) {
        case Form::excluding_windows:
          return !named(w);
        case Form::excluding_applications:
          return !of_apps(w) || named(w);
        case Form::including_windows:
          return named(w);
        case Form::including_applications:
          return of_apps(w) && !named(w);
        case Form::independent_window:
          break;
      }
      return false;
    };
    std::optional<Canvas> canvas;
    std::vector<Rect> holes;
    if (of_display) {
      canvas = root_pixels(area);
      if (!canvas) return std::nullopt;
      for (const XWindow& w : listed)
        if (!kept(w)) {
          const Rect hole = intersect(rect_of(w), area);
          if (!hole.empty()) holes.push_back(hole);
        }
      if (holes.empty()) return canvas;
      for (const Rect& hole : holes) canvas->fill(hole, kDesktopColour);
    } else {
      canvas.emplace(area, 0);
      holes.push_back(area);
    }
    // Back to front, so the front-most is drawn last.
    for (auto w = listed.rbegin(); w != listed.rend(); ++w) {
      if (!kept(*w)) continue;
      const Rect place = intersect(rect_of(*w), area);
      if (std::ranges::none_of(holes, [&](const Rect& h) { return !intersect(h, place).empty(); })) continue;
      bool opaque = true;
      auto pixels = window_pixels(*w, opaque);
      if (!pixels) continue;
      for (const Rect& hole : holes) canvas->draw(pixels->pixels(), pixels->at, hole, opaque);
    }
    return canvas;
  }

  static std::optional<Image> image_of(Canvas& canvas, const Configuration& configuration) {
    const int width = configuration.width ? int(configuration.width) : canvas.at.width;
    const int height = configuration.height ? int(configuration.height) : canvas.at.height;
    Image image;
    image.width = std::size_t(width);
    image.height = std::size_t(height);
    image.byte_order = ByteOrder::little32;
    image.alpha_info = AlphaInfo::premultiplied_first;
    image.bytes_per_row = image.width * 4;
    if (width == canvas.at.width && height == canvas.at.height) {
      image.data = std::move(canvas.bytes);
      return image;
    }
    std::vector<std::uint8_t> data(image.bytes_per_row * image.height);
    if (!scale(canvas, data, width, height)) return std::nullopt;
    image.data = std::move(data);
    return image;
  }

  static bool scale(Canvas& canvas, std::vector<std::uint8_t>& into, int width, int height) {
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, canvas.at.width, canvas.at.height,
                                                   canvas.pixels(), canvas.at.width * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                                   reinterpret_cast<std::uint32_t*>(into.data()), width * 4);
    if (!src || !dst) {
      if (src) pixman_image_unref(src);
      if (dst) pixman_image_unref(dst);
      return false;
    }
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(canvas.at.width) / width),
                                pixman_double_to_fixed(double(canvas.at.height) / height));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_GOOD, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, width, height);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return true;
  }

  std::shared_ptr<Connection> connection_;
  AppOf app_of_;
  bool has_shm_ = false;
  bool has_composite_ = false;
  std::mutex segment_mutex_;
  xcb_shm_seg_t segment_ = 0;
  void* address_ = nullptr;
  std::size_t segment_size_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::jthread thread_;
};

}  // namespace

std::shared_ptr<ContentSystem> make_system(std::shared_ptr<Connection> connection, AppOf app_of) {
  return std::make_shared<X11ContentSystem>(std::move(connection), std::move(app_of));
}

}  // namespace recorder_core::capture::screen_capture_kit::platform::x11
