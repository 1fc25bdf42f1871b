#pragma once
// The X11 displays: RandR outputs read as the display list reads displays, and a follower of
// the screen changes that tells on the GLib main context.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/capture/displays/platform.hpp"

namespace recorder_core::capture::windows::platform::x11 {
class Connection;
}

namespace recorder_core::capture::displays::platform::x11 {

struct Output {
  std::uint32_t number = 0;  // the RandR output id
  bool online = false;       // connected
  bool active = false;       // connected, with a CRTC that has a mode
  DisplayBounds bounds;      // the CRTC's rectangle
  std::uint32_t mirrors = 0;  // an earlier output with the same rectangle
  std::array<std::uint8_t, 16> uuid{};
  std::string name;
  bool built_in = false;  // a laptop's own panel, by its connector (eDP, LVDS, DSI)
  double width_mm = 0;    // as the output reports it; 0 when unknown
};

// Whether an output's connector name is one of a built-in panel.
bool built_in_connector(std::string_view name);

// The outputs in the server's order; none when RandR does not answer.
std::optional<std::vector<Output>> outputs(const windows::platform::x11::Connection& connection);

// The UUID of a monitor's identity text: the same monitors give the same one.
std::array<std::uint8_t, 16> uuid_of(std::string_view identity);
// The identity text and name an EDID block tells; none when it is not one.
struct Edid {
  std::string identity;               // vendor, product and serial
  std::optional<std::string> name;   // the monitor name descriptor
};
std::optional<Edid> read_edid(const std::vector<std::uint8_t>& bytes);

// How one wait of the display follower ended.
enum class Waited { ready, woken, failed };
// Failed waits in a row that end the follower; between them it pauses, twice as long each time.
inline constexpr int kMostFailedWaits = 6;
inline constexpr base::clock::Duration kFirstPause = std::chrono::milliseconds(50);
// The follower's loop: waits, and reads what came until `read` says the connection is gone,
// or until woken; a failed wait is tried again after a pause, and a run of them ends the loop.
// The number of waits made.
int follow_waits(const std::function<Waited()>& wait, const std::function<bool()>& read, base::clock::Clock& clock);

// The main thread is the one that makes the report.
std::shared_ptr<DisplayReport> make_report(std::shared_ptr<windows::platform::x11::Connection> connection);

}  // namespace recorder_core::capture::displays::platform::x11
