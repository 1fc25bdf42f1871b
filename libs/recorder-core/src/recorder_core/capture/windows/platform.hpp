#pragma once
// The window server as the window list reads it: loosely typed entries, one per window, that
// may hold anything, so the reader's checks are the only thing between them and a Listed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/seam.hpp"

namespace recorder_core::capture::windows::platform {

// One window's description: normally an object of the keys below, but a server may answer
// any value, and any key may be missing or of another type.
using Entry = base::json::Value;

inline constexpr std::string_view kNumber = "number";  // integer, the window number
inline constexpr std::string_view kPid = "pid";        // integer, the owning process
inline constexpr std::string_view kLayer = "layer";    // integer
inline constexpr std::string_view kBounds = "bounds";  // object of numbers "x", "y", "width", "height"
inline constexpr std::string_view kAlpha = "alpha";    // number, 0 to 1
inline constexpr std::string_view kName = "name";      // text, the title

class WindowServer {
 public:
  virtual ~WindowServer() = default;
  // The windows on screen, desktop elements left out, front to back; none when the server
  // gives no list.
  virtual std::optional<std::vector<Entry>> on_screen() = 0;
  // The entries describing the window with that number, on screen or not; none when the
  // server gives no list.
  virtual std::optional<std::vector<Entry>> including(std::uint32_t number) = 0;
};

// While one is open on a thread, the window listings asked on that thread are taken once and
// shared, so that one press is judged against one look at the screen. A scope opened inside
// another shares the outer one's listing.
class SharedListing {
 public:
  SharedListing();
  ~SharedListing();
  SharedListing(const SharedListing&) = delete;
  SharedListing& operator=(const SharedListing&) = delete;
  // The scope open on this thread, unique in the process; 0 when none is.
  static std::uint64_t open();

 private:
  bool outer_ = false;
};

// What one source listed within the scope open on this thread: listed once for the scope, and
// again for another scope or another source. Kept per thread (`thread_local`).
template <class T>
class TakenInScope {
 public:
  template <class List>
  std::optional<T> get(const void* source, List&& list) {
    const std::uint64_t scope = SharedListing::open();
    if (scope == 0) return list();
    if (scope_ != scope || source_ != source) {
      value_ = list();
      scope_ = scope;
      source_ = source;
    }
    return value_;
  }
  void clear() { *this = {}; }

 private:
  std::uint64_t scope_ = 0;
  const void* source_ = nullptr;
  std::optional<T> value_;
};

// The process's window server: the in-memory one (no windows) unless a test put in another
// (`server_seam().scoped(fake)`). Hold what `server()` answers for one use only.
base::Seam<WindowServer>& server_seam();
std::shared_ptr<WindowServer> server();
// The server's on-screen entries, taken once per shared listing.
std::optional<std::vector<Entry>> on_screen_entries();

}  // namespace recorder_core::capture::windows::platform
