#pragma once
// Press observation: which gestures become work for the step pipeline, and starting that
// work at the press. Runs on the event tap's thread (a closed typing burst on whichever
// thread closed it) and never waits on the pipeline.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/capture/element/reading.hpp"
#include "recorder_core/capture/step/pipeline.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/title/phrase.hpp"
#include "recorder_core/capture/windows.hpp"
#include "shell/app.hpp"

namespace recorder_core::capture::step {

// A button press; the tap passes a pid only when it is a process id.
void observe_click(const shell::App& app, const tap::Click& click, std::optional<std::int32_t> pid);
// A left-button release: a drag when it lies 12 points or more from the held press.
void observe_release(const shell::App& app, double x, double y);
// A key chord with the pointer's location.
void observe_chord(const shell::App& app, const title::Chord& chord, std::optional<std::int32_t> pid, double x,
                   double y);
// A closed typing burst; the caller holds typing::BURSTS.
void observe_typing(const shell::App& app, TypedBurst burst);

// The first window of the list on layer 0, of the pid (any owner without one), holding the point.
std::optional<windows::Listed> window_under(const std::vector<windows::Listed>& windows,
                                            std::optional<std::int32_t> pid, double x, double y);
// The held window was moved, not resized: its size within 2 points, its origin 2 or more away.
bool was_moved(const windows::Listed& held, const std::vector<windows::Listed>& now);

// A drag's reading is waited for this long on the drag thread.
inline constexpr base::clock::Duration kDragReadWait = std::chrono::seconds(3);
// A release this far from its press, or farther, ends a drag.
inline constexpr double kDragDistance = 12;
// Gestures let into the queue while the worker waits for Screen Recording.
inline constexpr std::uint64_t kMostHeld = 10;

// What the observers ask of the rest of the program, replaced by tests.
struct Observing {
  std::function<std::optional<target::press::Stack>()> stack;
  std::function<bool(const std::optional<target::press::Stack>&, bool named, std::int32_t pid, double x, double y)>
      takes;
  std::function<bool(std::optional<std::int32_t> host, double x, double y)> excludes_press;
  std::function<bool(std::int32_t pid)> excludes;
  std::function<bool(std::int32_t pid)> draws_for_another;
  std::function<std::int32_t(std::int32_t pid, bool draws, double x, double y)> press_host_if;
  std::function<std::optional<std::int32_t>()> regular_in_front;
  std::function<std::vector<windows::Listed>()> on_screen;
  std::function<void(const shell::App&, std::uint64_t pressed_at, std::int32_t pid,
                     const std::vector<windows::Listed>& windows, double x, double y)>
      begin_outcome;
  std::function<void()> carry_on_outcome;
  std::function<void()> end_outcome;  // LIVE to none
  // typing::on_click with the press function, and its ignore form.
  std::function<bool(const std::function<bool(std::optional<TypedBurst>)>& press)> close_burst;
  std::function<void(const shell::App&)> close_burst_ignored;
  std::function<void(const shell::App&, std::optional<std::string> place, bool moved, double x, double y)>
      drag_ended;
  std::function<std::optional<std::string>(const element::Read& read)> drop_place;
};
base::Seam<Observing>& observing_seam();

}  // namespace recorder_core::capture::step
