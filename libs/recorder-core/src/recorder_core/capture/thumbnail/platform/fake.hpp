#pragma once
// Icons in memory: a drawing per path and per process, and how often each kind was drawn.
#include <map>
#include <mutex>
#include <string>

#include "recorder_core/capture/thumbnail/platform.hpp"

namespace recorder_core::capture::thumbnail::platform {

class FakeIcons final : public IconSystem {
 public:
  std::optional<Drawing> icon_at(std::string_view path) override;
  std::optional<Drawing> icon_of(std::int32_t pid) override;

  void set_icon_at(std::string path, Drawing drawing);
  void set_icon_of(std::int32_t pid, Drawing drawing);
  // Asks answered, found or not.
  int drawn_at() const;
  int drawn_of() const;

  // A whole icon of one premultiplied colour.
  static Drawing filled_with(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Drawing, std::less<>> at_;
  std::map<std::int32_t, Drawing> of_;
  int drawn_at_ = 0;
  int drawn_of_ = 0;
};

}  // namespace recorder_core::capture::thumbnail::platform
