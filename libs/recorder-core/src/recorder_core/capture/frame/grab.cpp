#include <algorithm>
#include <iterator>
#include <mutex>

#include "recorder_core/capture/frame.hpp"
#include "recorder_core/capture/screen_capture_kit.hpp"
#include "recorder_core/capture/source.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/windows.hpp"

namespace recorder_core::capture::frame {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// The fuzz tree's clang 16 deduces aggregates only through a guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::vector<windows::Listed> shown_in(const target::Resolved& target,
                                      const std::vector<windows::Listed>& listed) {
  using R = target::Resolved;
  return std::visit(Overloaded{
                        [&](const R::AnyScreen&) { return listed; },
                        [&](const R::OnDisplay&) { return listed; },
                        [&](const R::App& app) {
                          std::vector<windows::Listed> out;
                          std::ranges::copy_if(listed, std::back_inserter(out),
                                               [&](const windows::Listed& w) { return w.pid == app.pid; });
                          return out;
                        },
                        [&](const R::Window& window) {
                          std::vector<windows::Listed> out;
                          auto at = std::ranges::find_if(listed, [&](const windows::Listed& w) {
                            return w.number == window.number && w.pid == window.pid;
                          });
                          if (at == listed.end()) return out;
                          const auto kept = target::press::kept_with(listed, *at);
                          std::ranges::copy_if(listed, std::back_inserter(out),
                                               [&](const windows::Listed& w) {
                                                 return std::ranges::find(kept, w.number) != kept.end();
                                               });
                          return out;
                        },
                    },
                    target.value);
}

std::expected<Grabbed, CaptureError> grab_at(const Hints& hints, double x, double y) {
  namespace kit = screen_capture_kit;
  using R = target::Resolved;
  target::Resolved in_use;
  {
    std::lock_guard lock(target::IN_USE.mutex);
    in_use = target::IN_USE.target;
  }
  const auto before = windows::on_screen();
  auto shot = std::visit(
      Overloaded{
          [&](const R::AnyScreen&) {
            return kit::frame_of({kit::Subject::Display{hints.own_windows, x, y}});
          },
          [&](const R::OnDisplay&) {
            return kit::frame_of({kit::Subject::Display{hints.own_windows, x, y}});
          },
          [&](const R::App& app) {
            return kit::frame_of({kit::Subject::App{x, y, app.pid}});
          },
          [&](const R::Window& window) {
            return source::platform::SOURCE.window({hints.window_bounds, x, y, window.number, window.pid});
          },
      },
      in_use.value);
  if (!shot) return shot;

  shot->shown = shown_in(in_use, windows::on_screen());
  const auto previous = shown_in(in_use, before);
  // Windows gone since just before the shot come first, then those on screen now.
  for (const windows::Listed& w : previous)
    if (std::ranges::none_of(shot->shown, [&](const windows::Listed& s) { return s.number == w.number; }))
      shot->shown_around.push_back(w);
  shot->shown_around.insert(shot->shown_around.end(), shot->shown.begin(), shot->shown.end());
  shot->regular = target::is_regular;
  return shot;
}

}  // namespace recorder_core::capture::frame
