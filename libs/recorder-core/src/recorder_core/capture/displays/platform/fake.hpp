#pragma once
// A display system in memory: the displays it is given, names and change notices on demand.
#include <mutex>
#include <thread>

#include "recorder_core/capture/displays/platform.hpp"

namespace recorder_core::capture::displays::platform {

struct FakeDisplay {
  std::uint32_t number = 0;
  std::optional<std::array<std::uint8_t, 16>> uuid;
  DisplayBounds bounds;
  std::uint32_t mirrors = 0;
  bool active = true;
  bool built_in = false;
  double width_mm = 0;
  std::optional<std::string> name;  // none: no screen reports this display
};

class FakeDisplayReport final : public DisplayReport {
 public:
  // The main thread is the one that makes the report, unless told otherwise.
  FakeDisplayReport();

  std::optional<std::vector<std::uint32_t>> online() override;
  std::optional<std::vector<std::uint32_t>> active() override;
  DisplayBounds bounds(std::uint32_t number) override;
  std::uint32_t mirrors(std::uint32_t number) override;
  bool built_in(std::uint32_t number) override;
  double width_mm(std::uint32_t number) override;
  std::optional<std::array<std::uint8_t, 16>> uuid(std::uint32_t number) override;
  std::vector<std::pair<std::uint32_t, std::string>> names() override;
  bool on_main_thread() override;
  std::shared_ptr<void> on_change(std::function<void()> notice) override;

  void set_displays(std::vector<FakeDisplay> displays);
  // The online or the active list cannot be read.
  void fail_online(bool fails);
  void fail_active(bool fails);
  void set_main_thread(std::thread::id id);
  // Tells every observer still held, on the calling thread.
  void change();
  std::size_t observers() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<FakeDisplay> displays;
    bool online_fails = false;
    bool active_fails = false;
    std::thread::id main_thread;
    std::uint64_t next_observer = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> observers;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace recorder_core::capture::displays::platform
