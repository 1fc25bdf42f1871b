#pragma once
// Stand-in until the recording target lands: the target in use (the whole screen until a
// recording begins), the chosen target as tests set it (the whole screen unless set), no
// process counted regular, and a target window kept alone.
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/log.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/displays.hpp"
#include "recorder_core/capture/target/watch.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::capture::target {

// The chosen target resolved against the system.
struct Resolved {
  struct AnyScreen {
    bool operator==(const AnyScreen&) const = default;
  };
  struct OnDisplay {
    displays::Sought display;
    bool operator==(const OnDisplay&) const = default;
  };
  struct App {
    std::int32_t pid = 0;
    bool operator==(const App&) const = default;
  };
  struct Window {
    std::uint32_t number = 0;
    std::int32_t pid = 0;  // the owner
    bool operator==(const Window&) const = default;
  };
  std::variant<AnyScreen, OnDisplay, App, Window> value = AnyScreen{};
  bool operator==(const Resolved&) const = default;
};

// The target in use; held only to copy or store it.
struct InUse {
  std::mutex mutex;
  Resolved target;
};
inline InUse IN_USE;

// Why the chosen target cannot be recorded now.
enum class Unready { noApp, appNotOpen, noWindow, windowClosed, displayNotConnected };
constexpr auto names_of(Unready) {
  using U = Unready;
  return base::names<U>({{U::noApp, "noApp"},
                         {U::appNotOpen, "appNotOpen"},
                         {U::noWindow, "noWindow"},
                         {U::windowClosed, "windowClosed"},
                         {U::displayNotConnected, "displayNotConnected"}});
}
// The reason's words in the language in use ("capture.appNotOpen" ...).
inline std::string says(Unready reason) {
  return words::t_in(std::string("capture.") + std::string(base::code_of(reason)), language::IN_USE.get());
}

using ForRecording = std::expected<Resolved, Unready>;
namespace detail {
struct Chosen {
  std::mutex mutex;
  ForRecording answer = Resolved{};
};
inline Chosen& chosen() {
  static Chosen held;
  return held;
}
}  // namespace detail

// The chosen target when it can be recorded now.
inline ForRecording for_recording() {
  std::lock_guard lock(detail::chosen().mutex);
  return detail::chosen().answer;
}
// Tests: what for_recording answers.
inline void set_for_recording(ForRecording answer) {
  std::lock_guard lock(detail::chosen().mutex);
  detail::chosen().answer = std::move(answer);
}

// Makes the target the one in use, then starts its generation.
inline void begin(const Resolved& target) {
  {
    std::lock_guard lock(IN_USE.mutex);
    IN_USE.target = target;
  }
  watch::WATCHES.fetch_add(1);
  base::log::debug("capture::target::begin");
}

inline bool is_regular(std::int32_t pid) {
  (void)pid;
  return false;
}

namespace press {

// The numbers of the windows shown with the target window, in list order.
inline std::vector<std::uint32_t> kept_with(const std::vector<windows::Listed>& windows,
                                            const windows::Listed& target) {
  std::vector<std::uint32_t> out;
  for (const windows::Listed& w : windows)
    if (w.number == target.number) out.push_back(w.number);
  return out;
}

}  // namespace press

}  // namespace recorder_core::capture::target
