// Shots over xcb. A display shot is the root's pixels; a window left out of it is painted over
// in the desktop colour and the kept windows below it are drawn again from their Composite
// pixmaps, back to front. Shots of only some windows draw those alone, the same way.
#include "recorder_core/capture/screen_capture_kit/platform/linux_x11.hpp"

#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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
enum Code : std::int64_t { no_display = 1, no_window = 2, unreadable = 3, busy = 4 };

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
  Bytes bytes;  // word-aligned: from new[] or a page of shared memory
  // The root's bytes as the server keeps them, their top byte unset: the image says so rather
  // than setting 8 MB of alpha that every reader drops.
  bool alpha_unset = false;
  // Unset pixels unless a colour is given.
  Canvas(Rect r, std::optional<std::uint32_t> colour)
      : at(r), bytes(Bytes::unset(std::size_t(r.width) * std::size_t(r.height) * 4)) {
    if (colour) std::fill_n(pixels(), bytes.size() / 4, *colour);
  }
  Canvas(Rect r, Bytes lent) : at(r), bytes(std::move(lent)) {}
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

// Render formats of the root's pixels and of opaque-or-not BGRA, when the server can draw the
// one into the other straight into shared memory: a single pass that also sets the alpha.
struct Formats {
  xcb_render_pictformat_t root = 0;
  xcb_render_pictformat_t argb = 0;
};

std::optional<Formats> render_formats(Connection& connection) {
  xcb_connection_t* c = connection.xcb();
  const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
  const auto* render = xcb_get_extension_data(c, &xcb_render_id);
  if (!shm || !shm->present || !render || !render->present) return std::nullopt;
  auto shm_version = held(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
  if (!shm_version || !shm_version->shared_pixmaps || shm_version->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
    return std::nullopt;
  auto version = held(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
  if (!version) return std::nullopt;
  const xcb_setup_t* setup = xcb_get_setup(c);
  bool four_bytes = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    four_bytes = four_bytes || (f.data->depth == 32 && f.data->bits_per_pixel == 32);
  if (!four_bytes) return std::nullopt;
  auto formats = held(xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
  if (!formats) return std::nullopt;
  Formats found;
  for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem;
       xcb_render_pictforminfo_next(&f)) {
    const xcb_render_directformat_t& d = f.data->direct;
    if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == 32 && d.alpha_shift == 24 &&
        d.alpha_mask == 0xff && d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8 &&
        d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff)
      found.argb = f.data->id;
  }
  const xcb_visualid_t visual = xcb_setup_roots_iterator(setup).data->root_visual;
  for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats.get()); screen.rem;
       xcb_render_pictscreen_next(&screen))
    for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem; xcb_render_pictdepth_next(&depth))
      for (auto v = xcb_render_pictdepth_visuals_iterator(depth.data); v.rem; xcb_render_pictvisual_next(&v))
        if (v.data->visual == visual && !found.root) found.root = v.data->format;
  if (!found.root || !found.argb) return std::nullopt;
  return found;
}

// Shared memory the server writes the root's pixels into. Each segment is lent to one canvas,
// then to the image made of it, and comes back once that is dropped, so a run of shots of one
// size keeps reusing the same one or two.
class Segments : public std::enable_shared_from_this<Segments> {
 public:
  // With an ARGB format, each segment is also a picture the server can draw into.
  Segments(std::shared_ptr<Connection> connection, xcb_render_pictformat_t argb)
      : connection_(std::move(connection)), argb_(argb) {}
  Segments(const Segments&) = delete;
  Segments& operator=(const Segments&) = delete;
  ~Segments() {
    for (const Segment& s : free_) drop(s);
  }

  struct Lent {
    Bytes bytes;
    xcb_shm_seg_t id = 0;
    xcb_render_picture_t picture = 0;  // none: the server cannot draw into it
  };

  // Room for so many pixels until the bytes are dropped; none when the server takes none.
  std::optional<Lent> lend(int width, int height) {
    Segment segment;
    {
      std::lock_guard lock(mutex_);
      auto same = std::ranges::find_if(free_, [&](const Segment& s) { return s.width == width && s.height == height; });
      if (same != free_.end()) {
        segment = *same;
        free_.erase(same);
      }
    }
    if (!segment.address) {
      auto made = made_segment(width, height);
      if (!made) return std::nullopt;
      segment = *made;
    }
    std::shared_ptr<void> keeper(new Segment(segment), [self = shared_from_this()](void* p) {
      std::unique_ptr<Segment> back(static_cast<Segment*>(p));
      self->give_back(*back);
    });
    return Lent{Bytes(segment.address, segment.size(), std::move(keeper)), segment.id, segment.picture};
  }

 private:
  struct Segment {
    xcb_shm_seg_t id = 0;
    std::uint8_t* address = nullptr;
    int width = 0, height = 0;
    xcb_pixmap_t pixmap = 0;
    xcb_render_picture_t picture = 0;
    std::size_t size() const { return std::size_t(width) * std::size_t(height) * 4; }
  };

  std::optional<Segment> made_segment(int width, int height) {
    Segment segment{0, nullptr, width, height, 0, 0};
    const int id = shmget(IPC_PRIVATE, segment.size(), IPC_CREAT | 0600);
    if (id < 0) return std::nullopt;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return std::nullopt;
    }
    xcb_connection_t* c = connection_->xcb();
    segment.id = xcb_generate_id(c);
    auto attached = xcb_request_check(c, xcb_shm_attach_checked(c, segment.id, std::uint32_t(id), 0));
    // Removed now: the segment goes once both sides have let it go.
    shmctl(id, IPC_RMID, nullptr);
    if (attached) {
      std::free(attached);
      shmdt(address);
      return std::nullopt;
    }
    segment.address = static_cast<std::uint8_t*>(address);
    if (argb_) {
      const xcb_pixmap_t pixmap = xcb_generate_id(c);
      auto made = xcb_request_check(c, xcb_shm_create_pixmap_checked(c, pixmap, connection_->root(), std::uint16_t(width),
                                                                     std::uint16_t(height), 32, segment.id, 0));
      if (made) {
        std::free(made);
      } else {
        segment.pixmap = pixmap;
        segment.picture = xcb_generate_id(c);
        xcb_render_create_picture(c, segment.picture, pixmap, argb_, 0, nullptr);
      }
    }
    return segment;
  }

  // Kept for the next shot of its size; those of another size (the display changed) go, and
  // more than two of one size are not kept.
  void give_back(const Segment& segment) {
    std::vector<Segment> dropped;
    {
      std::lock_guard lock(mutex_);
      for (auto s = free_.begin(); s != free_.end();) {
        if (s->width != segment.width || s->height != segment.height) {
          dropped.push_back(*s);
          s = free_.erase(s);
        } else {
          ++s;
        }
      }
      if (free_.size() < 2) {
        free_.push_back(segment);
      } else {
        dropped.push_back(segment);
      }
    }
    for (const Segment& s : dropped) drop(s);
  }

  void drop(const Segment& segment) {
    if (segment.picture) xcb_render_free_picture(connection_->xcb(), segment.picture);
    if (segment.pixmap) xcb_free_pixmap(connection_->xcb(), segment.pixmap);
    xcb_shm_detach(connection_->xcb(), segment.id);
    xcb_flush(connection_->xcb());
    shmdt(segment.address);
  }

  std::shared_ptr<Connection> connection_;
  xcb_render_pictformat_t argb_ = 0;
  std::mutex mutex_;
  std::vector<Segment> free_;
};

class X11ContentSystem final : public ContentSystem {
 public:
  X11ContentSystem(std::shared_ptr<Connection> connection, AppOf app_of)
      : connection_(std::move(connection)), app_of_(std::move(app_of)) {
    xcb_connection_t* c = connection_->xcb();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    screen_ = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
    has_shm_ = shm && shm->present;
    const auto formats = render_formats(*connection_);
    segments_ = std::make_shared<Segments>(connection_, formats ? formats->argb : 0);
    if (formats) {
      // What the root shows, its children's pixels included.
      const std::uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
      root_picture_ = xcb_generate_id(c);
      xcb_render_create_picture(c, root_picture_, connection_->root(), formats->root, XCB_RENDER_CP_SUBWINDOW_MODE,
                                &inferiors);
    }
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
    if (root_picture_) {
      xcb_render_free_picture(connection_->xcb(), root_picture_);
      xcb_flush(connection_->xcb());
    }
  }

  void shareable_content(ContentDone done) override { shareable_content_if({}, std::move(done)); }

  void shareable_content_if(Waiting waiting, ContentDone done) override {
    auto shared = std::make_shared<ContentDone>(std::move(done));
    later(
        [this, waiting = std::move(waiting), shared] {
          if (waiting && !waiting()) return;  // its asker gave up: the listing would go unread
          auto content = listing();
          if (!content) return (*shared)(std::nullopt, SystemError{std::string(kDomain), no_display});
          (*shared)(std::move(content), std::nullopt);
        },
        [shared] { (*shared)(std::nullopt, SystemError{std::string(kDomain), busy}); });
  }

  void screenshot(const Filter& filter, const Configuration& configuration, ShotDone done) override {
    auto shared = std::make_shared<ShotDone>(std::move(done));
    later(
        [this, filter, configuration, shared] {
          std::int64_t code = unreadable;
          auto image = shot(filter, configuration, code);
          if (!image) return (*shared)(std::nullopt, SystemError{std::string(kDomain), code});
          (*shared)(std::move(image), std::nullopt);
        },
        [shared] { (*shared)(std::nullopt, SystemError{std::string(kDomain), busy}); });
  }

  double point_pixel_scale(const Filter&) override { return 1.0; }
  bool filters_take_menu_bar() override { return false; }
  bool configurations_take_child_windows() override { return false; }

  // The root's pixels in that rectangle (within the screen), opaque.
  std::optional<Canvas> root_pixels(Rect area) {
    const Rect r = intersect(area, screen_);
    // Off the screen is the desktop colour; the screen's part is drawn over whole.
    const bool whole = r.x == area.x && r.y == area.y && r.width == area.width && r.height == area.height;
    xcb_connection_t* c = connection_->xcb();
    std::optional<Segments::Lent> lent;
    if (has_shm_ && !r.empty()) lent = segments_->lend(r.width, r.height);
    if (lent) {
      // The whole rectangle on screen: read as it is. Else drawn by the server as opaque BGRA,
      // or read as it is and drawn opaque onto the desktop colour.
      bool drawn = false;
      if (!whole && lent->picture && root_picture_) {
        auto failed = xcb_request_check(
            c, xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, root_picture_, XCB_NONE, lent->picture,
                                            std::int16_t(r.x), std::int16_t(r.y), 0, 0, 0, 0, std::uint16_t(r.width),
                                            std::uint16_t(r.height)));
        drawn = !failed;
        std::free(failed);
      }
      bool read = drawn;
      if (!drawn) {
        read = held(xcb_shm_get_image_reply(
                        c,
                        xcb_shm_get_image(c, connection_->root(), std::int16_t(r.x), std::int16_t(r.y),
                                          std::uint16_t(r.width), std::uint16_t(r.height), ~0u,
                                          XCB_IMAGE_FORMAT_Z_PIXMAP, lent->id, 0),
                        nullptr)) != nullptr;
      }
      if (read && whole) {
        // The server's bytes become the image's.
        Canvas canvas(area, std::move(lent->bytes));
        canvas.alpha_unset = true;
        return canvas;
      }
      if (read) {
        Canvas canvas(area, kDesktopColour);
        canvas.draw(reinterpret_cast<const std::uint32_t*>(lent->bytes.data()), r, r, true);
        return canvas;
      }
    }
    Canvas canvas(area, whole ? std::nullopt : std::optional(kDesktopColour));
    if (r.empty()) return canvas;
    const std::size_t bytes = std::size_t(r.width) * std::size_t(r.height) * 4;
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
  // The work on the capture thread; when its queue is full, `refused` at once instead.
  void later(std::function<void()> work, const std::function<void()>& refused) {
    {
      std::lock_guard lock(mutex_);
      if (queue_.size() < kMostQueued) {
        queue_.push_back(std::move(work));
        work = nullptr;
      }
    }
    if (work) return refused();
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

  // Whether the displays as last read still hold, by the answer to that question; when not,
  // they are read again with the screen's size. False when the server gives no layout.
  bool kept_layout(xcb_randr_get_screen_resources_current_cookie_t asked, bool& current) {
    xcb_connection_t* c = connection_->xcb();
    auto resources = held(xcb_randr_get_screen_resources_current_reply(c, asked, nullptr));
    if (!resources) return false;
    current = outputs_ && set_at_ == resources->timestamp && configured_at_ == resources->config_timestamp;
    if (current) return true;
    auto outputs = displays::platform::x11::outputs(*connection_);
    auto geometry = held(xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_->root()), nullptr));
    if (!outputs || !geometry) return false;
    outputs_ = std::move(*outputs);
    screen_ = {0, 0, geometry->width, geometry->height};
    set_at_ = resources->timestamp;
    configured_at_ = resources->config_timestamp;
    return true;
  }

  // The layout is asked after before the pixels are drawn and its answer read once they are,
  // so both share one wait; pixels drawn for a layout that changed meanwhile are drawn again.
  std::optional<Canvas> display_pixels(const Filter& filter, const Configuration& configuration, std::int64_t& code) {
    xcb_connection_t* c = connection_->xcb();
    for (int attempt = 0;; ++attempt) {
      const auto asked = xcb_randr_get_screen_resources_current(c, connection_->root());
      std::optional<Canvas> canvas;
      std::int64_t failed = no_display;
      const bool drawn = outputs_.has_value();
      if (drawn) canvas = display_canvas(filter, configuration, failed);
      bool current = false;
      code = no_display;
      if (!kept_layout(asked, current)) return std::nullopt;
      // A layout that keeps changing gives the last try's pixels.
      if (current || (drawn && attempt >= 2)) {
        code = failed;
        return canvas;
      }
    }
  }

  std::optional<Canvas> display_canvas(const Filter& filter, const Configuration& configuration, std::int64_t& code) {
    code = no_display;
    auto display =
        std::ranges::find_if(*outputs_, [&](const auto& o) { return o.active && o.number == filter.display; });
    if (display == outputs_->end()) return std::nullopt;
    Rect area = rect_of(display->bounds);
    if (configuration.source_rect) {
      const DisplayBounds& s = *configuration.source_rect;
      area = rect_of(DisplayBounds{display->bounds.x + s.x, display->bounds.y + s.y, s.width, s.height});
    }
    if (area.empty()) return std::nullopt;
    code = unreadable;
    return composed(filter, area);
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
          Canvas canvas(r, std::nullopt);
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
      canvas = display_pixels(filter, configuration, code);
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
      canvas.emplace(area, 0u);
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
    image.alpha_info = canvas.alpha_unset ? AlphaInfo::none_skip_first : AlphaInfo::premultiplied_first;
    image.bytes_per_row = image.width * 4;
    if (width == canvas.at.width && height == canvas.at.height) {
      image.data = std::move(canvas.bytes);
      return image;
    }
    Bytes data = Bytes::unset(image.bytes_per_row * image.height);
    if (!scale(canvas, data, width, height)) return std::nullopt;
    image.data = std::move(data);
    return image;
  }

  static bool scale(Canvas& canvas, Bytes& into, int width, int height) {
    const pixman_format_code_t format = canvas.alpha_unset ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
    pixman_image_t* src = pixman_image_create_bits(format, canvas.at.width, canvas.at.height,
                                                   canvas.pixels(), canvas.at.width * 4);
    pixman_image_t* dst = pixman_image_create_bits(format, width, height,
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
  std::shared_ptr<Segments> segments_;
  // The layout as last read; used on the capture thread only.
  Rect screen_;
  std::optional<std::vector<displays::platform::x11::Output>> outputs_;
  xcb_timestamp_t set_at_ = 0;
  xcb_timestamp_t configured_at_ = 0;
  xcb_render_picture_t root_picture_ = 0;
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
