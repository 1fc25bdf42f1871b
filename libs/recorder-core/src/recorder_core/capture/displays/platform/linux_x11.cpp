// Displays over RandR: one display per output, its place the CRTC's, its identity the EDID's
// vendor, product and serial (the output's name without one, as on a virtual server). Inside a
// shared listing the outputs are read once.
#include "recorder_core/capture/displays/platform/linux_x11.hpp"

#include <glib.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::displays::platform::x11 {

namespace {

using windows::platform::x11::Connection;

template <class R>
using Reply = std::unique_ptr<R, decltype(&std::free)>;
template <class R>
Reply<R> held(R* r) {
  return Reply<R>(r, &std::free);
}

std::vector<std::uint8_t> edid_of(const Connection& connection, xcb_randr_output_t output) {
  xcb_connection_t* c = connection.xcb();
  const xcb_atom_t edid = connection.atom("EDID");
  if (edid == XCB_ATOM_NONE) return {};
  auto reply = held(xcb_randr_get_output_property_reply(
      c, xcb_randr_get_output_property(c, output, edid, XCB_GET_PROPERTY_TYPE_ANY, 0, 256, 0, 0), nullptr));
  if (!reply || reply->format != 8) return {};
  const std::uint8_t* data = xcb_randr_get_output_property_data(reply.get());
  return {data, data + xcb_randr_get_output_property_data_length(reply.get())};
}

}  // namespace

std::array<std::uint8_t, 16> uuid_of(std::string_view identity) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(identity.data()), identity.size(), digest);
  std::array<std::uint8_t, 16> out{};
  std::copy_n(digest, 16, out.begin());
  // A name-based UUID (version 5, RFC 4122 variant).
  out[6] = std::uint8_t((out[6] & 0x0f) | 0x50);
  out[8] = std::uint8_t((out[8] & 0x3f) | 0x80);
  return out;
}

std::optional<Edid> read_edid(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kHeader[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  if (bytes.size() < 128 || !std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin())) return std::nullopt;
  const unsigned packed = unsigned(bytes[8]) << 8 | bytes[9];
  std::string vendor;
  for (int shift : {10, 5, 0}) vendor += char('A' - 1 + ((packed >> shift) & 0x1f));
  const unsigned product = unsigned(bytes[10]) | unsigned(bytes[11]) << 8;
  const std::uint32_t serial = std::uint32_t(bytes[12]) | std::uint32_t(bytes[13]) << 8 |
                               std::uint32_t(bytes[14]) << 16 | std::uint32_t(bytes[15]) << 24;
  Edid edid{fmt::format("{}-{:04x}-{:08x}", vendor, product, serial), std::nullopt};
  for (std::size_t at = 54; at + 18 <= 126; at += 18) {
    if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 3] != 0xfc) continue;
    std::string name(bytes.begin() + long(at + 5), bytes.begin() + long(at + 18));
    if (auto end = name.find('\n'); end != std::string::npos) name.resize(end);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) edid.name = std::move(name);
    break;
  }
  return edid;
}

bool built_in_connector(std::string_view name) {
  for (std::string_view kind : {"eDP", "LVDS", "DSI"})
    if (name.starts_with(kind)) return true;
  return false;
}

std::optional<std::vector<Output>> outputs(const Connection& connection) {
  xcb_connection_t* c = connection.xcb();
  auto resources = held(xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, connection.root()), nullptr));
  if (!resources) return std::nullopt;
  const xcb_timestamp_t when = resources->config_timestamp;
  const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  std::vector<Output> out;
  for (int i = 0; i < count; ++i) {
    auto info = held(xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, ids[i], when), nullptr));
    if (!info) continue;
    Output o;
    o.number = ids[i];
    o.online = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
    const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
    o.name.assign(name, std::size_t(xcb_randr_get_output_info_name_length(info.get())));
    o.built_in = built_in_connector(o.name);
    o.width_mm = double(info->mm_width);
    if (info->crtc != XCB_NONE) {
      auto crtc = held(xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, info->crtc, when), nullptr));
      if (crtc && crtc->mode != XCB_NONE) {
        o.active = o.online;
        o.bounds = {double(crtc->x), double(crtc->y), double(crtc->width), double(crtc->height)};
      }
    }
    std::string identity = "output:" + o.name;
    if (auto edid = read_edid(edid_of(connection, ids[i]))) {
      identity = "edid:" + edid->identity;
      if (edid->name) o.name = *edid->name;
    }
    o.uuid = uuid_of(identity);
    if (o.active)
      for (const Output& earlier : out)
        if (earlier.active && earlier.bounds == o.bounds) {
          o.mirrors = earlier.number;
          break;
        }
    out.push_back(std::move(o));
  }
  return out;
}

int follow_waits(const std::function<Waited()>& wait, const std::function<bool()>& read, base::clock::Clock& clock) {
  int waits = 0;
  int failed = 0;
  for (;;) {
    ++waits;
    switch (wait()) {
      case Waited::woken:
        return waits;
      case Waited::failed:
        // A wait that keeps failing is not tried again at once: that would spin.
        if (++failed >= kMostFailedWaits) {
          base::log::warning("the display follower stops: waiting for the server keeps failing");
          return waits;
        }
        clock.sleep_for(kFirstPause * (1 << (failed - 1)));
        continue;
      case Waited::ready:
        failed = 0;
        if (!read()) return waits;
        continue;
    }
  }
}

namespace {

// Reads RandR's notices on a connection of its own and posts each to the GLib main context.
class Follower {
 public:
  Follower(std::function<void()> notice) : notice_(std::move(notice)) {}
  bool start() {
    c_ = xcb_connect(nullptr, nullptr);
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (xcb_connection_has_error(c_) || wake_ < 0) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    auto version = held(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
    if (!version) return false;
    xcb_randr_select_input(c_, root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    xcb_flush(c_);
    thread_ = base::threads::spawn("display-follower", [this](std::stop_token) { run(); });
    return true;
  }
  ~Follower() {
    *alive_ = false;
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!write(wake_, &one, sizeof one);
      thread_.join();
    }
    if (wake_ >= 0) close(wake_);
    if (c_) xcb_disconnect(c_);
  }

 private:
  struct Posted {
    std::function<void()> notice;
    std::shared_ptr<std::atomic<bool>> alive;
  };

  void run() {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
    if (!randr || !randr->present) return;
    pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {wake_, POLLIN, 0}};
    auto wait = [&] {
      if (poll(fds, 2, -1) < 0) return Waited::failed;
      return fds[1].revents ? Waited::woken : Waited::ready;
    };
    auto read = [&] {
      bool changed = false;
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        const std::uint8_t type = e->response_type & 0x7f;
        if (type == randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr->first_event + XCB_RANDR_NOTIFY)
          changed = true;
        std::free(e);
      }
      if (xcb_connection_has_error(c_)) return false;
      if (changed) post();
      return true;
    };
    (void)follow_waits(wait, read, *base::clock::shared_system());
  }

  void post() {
    // Always queued on the main context, never run here, even when no one runs that context.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* posted = static_cast<Posted*>(data);
          if (posted->alive->load()) posted->notice();
          return G_SOURCE_REMOVE;
        },
        new Posted{notice_, alive_}, [](gpointer data) { delete static_cast<Posted*>(data); });
  }

  std::function<void()> notice_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  xcb_connection_t* c_ = nullptr;
  int wake_ = -1;
  std::jthread thread_;
};

// The outputs one shared listing read, and from which connection.
thread_local windows::platform::TakenInScope<std::vector<Output>> taken_outputs;

class X11DisplayReport final : public DisplayReport {
 public:
  explicit X11DisplayReport(std::shared_ptr<Connection> connection)
      : connection_(std::move(connection)), main_(std::this_thread::get_id()) {}

  std::optional<std::vector<std::uint32_t>> online() override { return numbers(&Output::online); }
  std::optional<std::vector<std::uint32_t>> active() override { return numbers(&Output::active); }
  DisplayBounds bounds(std::uint32_t number) override {
    auto o = output(number);
    return o ? o->bounds : DisplayBounds{};
  }
  std::uint32_t mirrors(std::uint32_t number) override {
    auto o = output(number);
    return o ? o->mirrors : 0;
  }
  bool built_in(std::uint32_t number) override {
    auto o = output(number);
    return o && o->built_in;
  }
  double width_mm(std::uint32_t number) override {
    auto o = output(number);
    return o ? o->width_mm : 0;
  }
  std::optional<std::array<std::uint8_t, 16>> uuid(std::uint32_t number) override {
    auto o = output(number);
    if (!o || !o->online) return std::nullopt;
    return o->uuid;
  }
  std::vector<std::pair<std::uint32_t, std::string>> names() override {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    if (auto all = outputs(*connection_))
      for (const Output& o : *all)
        if (o.active) out.emplace_back(o.number, o.name);
    return out;
  }
  bool on_main_thread() override { return std::this_thread::get_id() == main_; }
  std::shared_ptr<void> on_change(std::function<void()> notice) override {
    auto follower = std::make_shared<Follower>(std::move(notice));
    if (!follower->start()) return nullptr;
    return follower;
  }

 private:
  // Within a shared listing on this thread, RandR is read once for all the questions.
  std::optional<std::vector<Output>> read() {
    return taken_outputs.get(connection_.get(), [this] { return outputs(*connection_); });
  }
  std::optional<std::vector<std::uint32_t>> numbers(bool Output::*which) {
    auto all = read();
    if (!all) return std::nullopt;
    std::vector<std::uint32_t> out;
    for (const Output& o : *all)
      if (o.*which) out.push_back(o.number);
    return out;
  }
  std::optional<Output> output(std::uint32_t number) {
    auto all = read();
    if (!all) return std::nullopt;
    auto at = std::ranges::find(*all, number, &Output::number);
    if (at == all->end()) return std::nullopt;
    return *at;
  }

  std::shared_ptr<Connection> connection_;
  std::thread::id main_;
};

}  // namespace

std::shared_ptr<DisplayReport> make_report(std::shared_ptr<Connection> connection) {
  return std::make_shared<X11DisplayReport>(std::move(connection));
}

}  // namespace recorder_core::capture::displays::platform::x11
