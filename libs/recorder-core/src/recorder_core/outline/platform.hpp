#pragma once
// The outline's side of the window system: the displays with their corner radii, which
// screens have a camera housing, and the pools of small windows that draw the pieces.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/outline.hpp"

namespace recorder_core::outline::platform {

// The display ids of the screens with a camera housing in their top edge.
struct Housings {
  std::mutex mutex;
  std::vector<std::uint32_t> ids;
};
inline Housings HOUSINGS;

// What makes and moves the outline's windows. Numbers are the system's own, which may not fit
// 32 bits. Main thread only.
class Desk {
 public:
  virtual ~Desk() = default;
  // A new window, hidden: opaque in the outline's colour (a strip), or see-through holding a
  // quarter of a ring (a corner); none when it cannot be made.
  virtual std::optional<std::uint64_t> make(Piece::Kind kind) = 0;
  // Places a strip's window over the rectangle, in points.
  virtual void frame_strip(std::uint64_t window, const Piece& piece) = 0;
  // Places a corner's window over its s x s square, showing the quarter of a ring of radius s
  // that lies in that corner.
  virtual void frame_corner(std::uint64_t window, const Piece& piece) = 0;
  // Shows it in front, without taking the focus.
  virtual void show(std::uint64_t window) = 0;
  virtual void hide(std::uint64_t window) = 0;
  virtual bool visible(std::uint64_t window) = 0;
  // The display ids of the screens whose top safe area is not empty.
  virtual std::vector<std::uint32_t> housings() = 0;
  // Calls `notice` on the main thread after the screens change, while the token is held.
  virtual std::shared_ptr<void> on_screens_change(std::function<void()> notice) = 0;
};

// The process's desk: an in-memory one unless a host's was installed.
base::Seam<Desk>& desk_seam();

// A desk in memory: it keeps every window's kind, frame and visibility, hands out numbers
// from where it is told, and keeps the housings it is given.
class MemoryDesk final : public Desk {
 public:
  struct Made {
    Piece::Kind kind = Piece::Kind::strip;
    std::optional<Piece> framed;
    bool visible = false;
    int shown = 0;  // times brought in front
  };
  explicit MemoryDesk(std::uint64_t first_number = 1) : next_(first_number) {}

  std::optional<std::uint64_t> make(Piece::Kind kind) override;
  void frame_strip(std::uint64_t window, const Piece& piece) override;
  void frame_corner(std::uint64_t window, const Piece& piece) override;
  void show(std::uint64_t window) override;
  void hide(std::uint64_t window) override;
  bool visible(std::uint64_t window) override;
  std::vector<std::uint32_t> housings() override;
  std::shared_ptr<void> on_screens_change(std::function<void()> notice) override;

  void set_housings(std::vector<std::uint32_t> ids);
  void set_next_number(std::uint64_t number);
  // Tells every observer still held.
  void change_screens();
  std::map<std::uint64_t, Made> windows() const;
  // The pieces the visible windows show, strips then corners, each in order of making.
  std::vector<Piece> drawn() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_;
  std::map<std::uint64_t, Made> made_;
  std::vector<std::uint64_t> order_;
  std::vector<std::uint32_t> housings_;
  std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> observers_;
};

// The active displays (at most 16) that mirror no other, with their corner radii.
std::vector<Screen> displays();
// Main thread: HOUSINGS from the desk.
void read_housings();
// Main thread: the housings now and after every change of the screens.
void follow_housings(const shell::App& app);
// Main thread (ignored elsewhere): shows the pieces in the pools' windows, hides the rest.
void draw(const shell::App& app, const std::vector<Piece>& pieces);

// Tests only: empty pools, no observer, no housings.
void reset_for_tests();

}  // namespace recorder_core::outline::platform
