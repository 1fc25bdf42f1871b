#include "recorder_core/capture/screen_capture_kit.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "recorder_core/capture/displays/platform.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/spotlight.hpp"

namespace recorder_core::capture::screen_capture_kit {
namespace {

using platform::Configuration;
using platform::Filter;
using platform::ShareableContent;
using Kind = CaptureError::Kind;

constexpr auto kEachWait = std::chrono::seconds(1);

CaptureError failed(std::string message) { return {Kind::Failed, std::move(message)}; }

// Sent without waiting: a waiting side that has gone takes nothing, and the value is dropped.
bool offer(const Answers& answers, Answer answer) { return answers->try_send(std::move(answer)).has_value(); }

// Rounded half away from zero; negative or NaN gives 0, too large the largest.
std::uint32_t saturated(double v) {
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  if (r >= double(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return std::uint32_t(r);
}

template <class T, class I>
std::vector<T> at_indices(const std::vector<T>& all, const std::vector<I>& indices) {
  std::vector<T> out;
  out.reserve(indices.size());
  for (I i : indices) out.push_back(all[i]);
  return out;
}

struct Planned {
  Filter filter;
  Configuration configuration;
  DisplayBounds rect;  // the frame's rectangle
};

std::expected<Planned, CaptureError> planned(platform::ContentSystem& system, const ShareableContent& content,
                                             const std::vector<DisplayBounds>& displays,
                                             const Subject::Display& subject) {
  const std::int32_t own = windows::own_pid();
  std::vector<std::pair<std::uint32_t, bool>> pairs;
  std::vector<std::uint32_t> numbers;
  for (const auto& w : content.windows) {
    pairs.emplace_back(w.number, w.owner && *w.owner == own);
    numbers.push_back(w.number);
  }
  std::vector<std::uint32_t> leave_out = outline::windows();
  leave_out.insert(leave_out.end(), subject.own_windows.begin(), subject.own_windows.end());
  for (std::uint32_t n : spotlight::windows()) leave_out.push_back(n);
  auto shot = source::shot_of(displays, pairs, leave_out, subject.x, subject.y);
  if (!shot) return std::unexpected(shot.error());

  std::vector<std::int32_t> excluded;
  for (const auto& app : content.applications)
    if (app.pid == own) {
      excluded.push_back(app.pid);
      break;
    }
  for (const auto& app : content.applications)
    if (app.bundle && never::is_never_recorded(*app.bundle)) excluded.push_back(app.pid);

  Planned p;
  p.filter.display = content.displays[shot->display].number;
  if (!excluded.empty()) {
    // Whole apps go (this program, the never-recorded ones); our windows not left out stay.
    p.filter.form = Filter::Form::excluding_applications;
    p.filter.applications = std::move(excluded);
    p.filter.windows = at_indices(numbers, shot->kept_of_ours);
  } else {
    p.filter.form = Filter::Form::excluding_windows;
    p.filter.windows = at_indices(numbers, shot->left_out);
  }
  p.configuration = kept_at(system, p.filter, shot->width, shot->height);
  p.rect = displays[shot->display];
  return p;
}

std::expected<Planned, CaptureError> planned(platform::ContentSystem& system, const ShareableContent& content,
                                             const std::vector<DisplayBounds>& displays,
                                             const Subject::Window& subject) {
  std::vector<std::pair<std::uint32_t, std::optional<std::int32_t>>> pairs;
  std::vector<std::uint32_t> numbers;
  for (const auto& w : content.windows) {
    pairs.emplace_back(w.number, w.owner);
    numbers.push_back(w.number);
  }
  source::Request request{subject.window_bounds, subject.x, subject.y, subject.number, subject.pid};
  auto plan =
      source::window_shot_of(displays, pairs, subject.kept, request, subject.rect, windows::own_pid());
  if (!plan) return std::unexpected(plan.error());
  Planned p;
  p.filter.form = Filter::Form::including_windows;
  p.filter.display = content.displays[plan->display].number;
  p.filter.windows = at_indices(numbers, plan->kept);
  p.configuration = kept_at(system, p.filter, plan->width, plan->height);
  cut_at(system, p.configuration, plan->source);
  p.rect = plan->bounds;
  return p;
}

std::expected<Planned, CaptureError> planned(platform::ContentSystem& system, const ShareableContent& content,
                                             const std::vector<DisplayBounds>& displays,
                                             const Subject::App& subject) {
  std::vector<std::int32_t> pids;
  for (const auto& app : content.applications) pids.push_back(app.pid);
  auto plan = source::app_shot_of(displays, pids, subject.pid, subject.x, subject.y, windows::own_pid());
  if (!plan) return std::unexpected(plan.error());
  Planned p;
  p.filter.form = Filter::Form::including_applications;
  p.filter.display = content.displays[plan->display].number;
  p.filter.applications = {pids[plan->app]};
  with_menu_bar(system, p.filter);
  p.configuration = kept_at(system, p.filter, plan->width, plan->height);
  p.rect = displays[plan->display];
  return p;
}

}  // namespace

std::expected<Grabbed, CaptureError> ScreenCaptureKit::window(const source::Request& request) {
  auto listed = windows::on_screen();
  auto target = std::ranges::find_if(
      listed, [&](const windows::Listed& w) { return w.number == request.number && w.pid == request.pid; });
  if (target == listed.end()) return std::unexpected(CaptureError{Kind::NotFound, {}});
  Subject::Window subject{.window_bounds = request.window_bounds,
                          .x = request.x,
                          .y = request.y,
                          .number = request.number,
                          .pid = request.pid,
                          .kept = target::press::kept_with(listed, *target),
                          .rect = request.window_bounds.value_or(target->bounds)};
  return frame_of(Subject{std::move(subject)});
}

std::expected<Grabbed, CaptureError> frame_of(Subject subject, base::clock::Clock& clock) {
  auto answers = std::make_shared<base::threads::Channel<Answer>>(2);
  // Whatever answers after this returns finds the channel closed and is dropped with it.
  struct Closing {
    base::threads::Channel<Answer>& channel;
    ~Closing() { channel.close(); }
  } closing{*answers};
  const auto asked_at = clock.now();
  auto system = platform::system();
  ask_for_listing(*system, ask_for_frame(*system, std::move(subject), answers),
                  [answers] { return !answers->closed(); });

  auto answer = answers->recv_until(clock, asked_at + kEachWait);
  if (!answer) return std::unexpected(CaptureError{Kind::TimedOut, {}});
  if (std::holds_alternative<Answer::Asked>(answer->value)) {
    answer = answers->recv_until(clock, asked_at + 2 * kEachWait);
    if (!answer || std::holds_alternative<Answer::Asked>(answer->value))
      return std::unexpected(CaptureError{Kind::TimedOut, {}});
  }
  if (auto* error = std::get_if<CaptureError>(&answer->value)) return std::unexpected(std::move(*error));
  return std::move(std::get<Grabbed>(answer->value));
}

std::expected<void, CaptureError> listing(base::clock::Clock& clock) {
  using Probe = std::expected<void, CaptureError>;
  auto probe = std::make_shared<base::threads::Channel<Probe>>(1);
  struct Closing {
    base::threads::Channel<Probe>& channel;
    ~Closing() { channel.close(); }
  } closing{*probe};
  const auto deadline = clock.now() + kEachWait;
  ask_for_listing(*platform::system(), [probe](std::optional<ShareableContent> content,
                                               std::optional<platform::SystemError> error) {
    (void)probe->try_send(content ? Probe{} : Probe(std::unexpect, refusal(error)));
  }, [probe] { return !probe->closed(); });
  auto answer = probe->recv_until(clock, deadline);
  if (!answer) return std::unexpected(CaptureError{Kind::TimedOut, {}});
  return *answer;
}

void ask_for_listing(platform::ContentSystem& system, platform::ContentDone done, platform::Waiting waiting) {
  if (waiting) return system.shareable_content_if(std::move(waiting), std::move(done));
  system.shareable_content(std::move(done));
}

platform::ContentDone ask_for_frame(platform::ContentSystem& system, Subject subject, Answers answers) {
  // The system outlives every completion it calls.
  return [system = &system, subject = std::move(subject), answers = std::move(answers)](
             std::optional<ShareableContent> content, std::optional<platform::SystemError> error) {
    on_listing(*system, std::move(content), error, subject, answers);
  };
}

void on_listing(platform::ContentSystem& system, std::optional<ShareableContent> content,
                const std::optional<platform::SystemError>& error, const Subject& subject,
                const Answers& answers) {
  if (!content) {
    offer(answers, Answer{refusal(error)});
    return;
  }
  std::vector<DisplayBounds> displays;
  displays.reserve(content->displays.size());
  for (const auto& d : content->displays) displays.push_back(d.bounds);
  auto plan = std::visit([&](const auto& s) { return planned(system, *content, displays, s); }, subject.of);
  if (!plan) {
    offer(answers, Answer{std::move(plan.error())});
    return;
  }
  // Once the waiting side has given up, no screenshot is asked for.
  if (!offer(answers, Answer{Answer::Asked{}})) return;
  system.screenshot(plan->filter, plan->configuration,
                    [answers, rect = plan->rect](std::optional<platform::Image> image,
                                                 std::optional<platform::SystemError> error) {
                      if (!image) {
                        offer(answers, Answer{refusal(error)});
                        return;
                      }
                      auto frame = grabbed(*image, rect);
                      if (frame) {
                        offer(answers, Answer{std::move(*frame)});
                      } else {
                        offer(answers, Answer{std::move(frame.error())});
                      }
                    });
}

Configuration configuration(std::uint32_t width, std::uint32_t height) {
  Configuration c;
  c.width = width;
  c.height = height;
  c.capture_resolution = platform::CaptureResolution::nominal;
  c.pixel_format = platform::kPixelFormatBgra;
  c.color_space = std::string(platform::kColorSpaceSrgb);
  c.shows_cursor = false;
  return c;
}

Configuration kept_at(platform::ContentSystem& system, const Filter& filter, std::uint32_t width,
                      std::uint32_t height) {
  const double scale = system.point_pixel_scale(filter);
  if (resolution::IN_FORCE.load() && scale > 1.0) {
    Configuration c = configuration(saturated(width * scale), saturated(height * scale));
    c.capture_resolution = platform::CaptureResolution::best;
    return c;
  }
  return configuration(width, height);
}

void cut_at(platform::ContentSystem& system, Configuration& configuration, const DisplayBounds& source) {
  configuration.source_rect = source;
  if (system.configurations_take_child_windows()) configuration.include_child_windows = true;
}

void with_menu_bar(platform::ContentSystem& system, Filter& filter) {
  if (system.filters_take_menu_bar()) filter.include_menu_bar = true;
}

CaptureError refusal(const std::optional<platform::SystemError>& error) {
  if (!error) return failed("the screen answered with nothing");
  if (error->domain == platform::kStreamErrorDomain && error->code == platform::kUserDeclined)
    return {Kind::Refused, {}};
  return failed(fmt::format("the screen refused the capture ({})", error->code));
}

std::expected<Repacked, CaptureError> repacked(const platform::Image& image) {
  using platform::AlphaInfo;
  using platform::ByteOrder;
  const CaptureError unreadable = failed("the frame came back in a layout this cannot read");
  bool big = false;
  switch (image.byte_order) {
    case ByteOrder::default_:
    case ByteOrder::big32:
      big = true;
      break;
    case ByteOrder::little32:
      break;
    default:
      return std::unexpected(unreadable);
  }
  const bool eight_bit = image.bits_per_pixel == 32 && image.bits_per_component == 8;
  bool alpha_last = false;
  switch (image.alpha_info) {
    case AlphaInfo::premultiplied_last:
    case AlphaInfo::last:
    case AlphaInfo::none_skip_last:
      if (!eight_bit || !big) return std::unexpected(unreadable);
      alpha_last = true;
      break;
    case AlphaInfo::premultiplied_first:
    case AlphaInfo::first:
    case AlphaInfo::none_skip_first:
      if (!eight_bit || big) return std::unexpected(unreadable);
      break;
    default:
      return std::unexpected(unreadable);
  }
  if (!image.data) return std::unexpected(failed("the frame had no pixels"));
  auto pixels = source::repack(*image.data, image.bytes_per_row, image.width, image.height, alpha_last);
  if (!pixels) return std::unexpected(failed("the frame was short of the size reported with it"));
  return Repacked{std::move(*pixels), image.width, image.height};
}

std::expected<Grabbed, CaptureError> grabbed(const platform::Image& image, const DisplayBounds& rect) {
  auto read = repacked(image);
  if (!read) return std::unexpected(read.error());
  const double w = double(read->width);
  const double h = double(read->height);
  const bool shaped = read->width > 0 && read->height > 0 && std::isfinite(rect.width) && rect.width > 0 &&
                      std::isfinite(rect.height) && rect.height > 0 &&
                      std::fabs(h - rect.height * (w / rect.width)) <= 1;
  if (!shaped) return std::unexpected(failed("the frame is not the shape of its display"));
  constexpr std::size_t kTooLarge = std::size_t{1} << 32;
  if (read->width >= kTooLarge || read->height >= kTooLarge)
    return std::unexpected(failed("the frame is too large to hold"));
  Grabbed g;
  g.pixels = std::move(read->pixels);
  g.bounds = rect;
  g.scale = w / rect.width;
  g.width = std::uint32_t(read->width);
  g.height = std::uint32_t(read->height);
  return g;
}

// ---- Previews ----------------------------------------------------------------------------

namespace {

bool sized(double width, double height) {
  return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1;
}

PlannedPicture planned_picture(std::uint32_t key, Filter filter, double width, double height,
                               std::uint32_t max_width, std::uint32_t max_height) {
  const auto [w, h] = fitted(width, height, max_width, max_height);
  Configuration c = configuration(w, h);
  c.scales_to_fit = true;
  c.preserves_aspect_ratio = true;
  return {key, std::move(filter), std::move(c)};
}

// Sent without waiting; a waiting side that has gone drops it.
void hand_back(const PictureAnswers& answers, std::optional<Picture> answer) {
  (void)answers->try_send(std::move(answer));
}

using Shots = std::vector<PlannedPicture> (*)(const ShareableContent&, const std::vector<std::uint32_t>&,
                                              std::uint32_t, std::uint32_t, std::int32_t);

// The pictures of the wanted keys as `shots` plans them, each handed on as it arrives.
void gather(Shots shots, const std::vector<std::uint32_t>& keys, std::uint32_t max_width, std::uint32_t max_height,
            const PictureHandler& handler, base::clock::Clock& clock) {
  const std::size_t wanted = keys.size();
  PicturePlan plan = [shots, keys, max_width, max_height, own = windows::own_pid()](const ShareableContent& c) {
    return shots(c, keys, max_width, max_height, own);
  };
  auto count = std::make_shared<base::threads::Channel<std::size_t>>(1);
  auto answers = std::make_shared<base::threads::Channel<std::optional<Picture>>>(std::max<std::size_t>(wanted, 1));
  // Completions that come after this returns find both closed.
  struct Closing {
    base::threads::Channel<std::size_t>& count;
    base::threads::Channel<std::optional<Picture>>& answers;
    ~Closing() {
      count.close();
      answers.close();
    }
  } closing{*count, *answers};
  const auto asked_at = clock.now();
  auto system = platform::system();
  ask_for_listing(*system, pictures(*system, std::move(plan), count, answers), [count] { return !count->closed(); });
  const auto asked = count->recv_until(clock, asked_at + kEachWait);
  if (!asked) return;
  const auto deadline = clock.now() + kEachWait;
  for (std::size_t i = 0; i < *asked; ++i) {
    auto answer = answers->recv_until(clock, deadline);
    if (!answer) return;
    if (!*answer) continue;
    handler((*answer)->key, std::move((*answer)->pixels));
  }
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fitted(double width, double height, std::uint32_t max_width,
                                               std::uint32_t max_height) {
  // fmin takes the other side when one is not a number.
  const double factor = std::fmin(std::fmin(max_width / width, max_height / height), 1.0);
  return {std::min(max_width, saturated(width * factor)), std::min(max_height, saturated(height * factor))};
}

std::vector<PlannedPicture> picture_shots(const ShareableContent& content, const std::vector<std::uint32_t>& wanted,
                                          std::uint32_t max_width, std::uint32_t max_height, std::int32_t own_pid) {
  std::vector<PlannedPicture> out;
  for (const auto& w : content.windows) {
    if (std::ranges::find(wanted, w.number) == wanted.end()) continue;
    if (!w.owner || *w.owner == own_pid) continue;
    auto app = std::ranges::find(content.applications, *w.owner, &ShareableContent::Application::pid);
    if (app != content.applications.end() && app->bundle && never::is_never_recorded(*app->bundle)) continue;
    if (!sized(w.frame.width, w.frame.height)) continue;
    Filter filter;
    filter.form = Filter::Form::independent_window;
    filter.windows = {w.number};
    out.push_back(planned_picture(w.number, std::move(filter), w.frame.width, w.frame.height, max_width, max_height));
  }
  return out;
}

std::vector<PlannedPicture> display_shots(const ShareableContent& content, const std::vector<std::uint32_t>& wanted,
                                          std::uint32_t max_width, std::uint32_t max_height, std::int32_t own_pid) {
  std::vector<std::int32_t> excluded;
  for (const auto& app : content.applications)
    if (app.pid == own_pid || (app.bundle && never::is_never_recorded(*app.bundle))) excluded.push_back(app.pid);
  std::vector<PlannedPicture> out;
  for (const auto& d : content.displays) {
    const auto key = displays::platform::key_of_number(d.number);
    if (!key || std::ranges::find(wanted, *key) == wanted.end()) continue;
    if (!sized(d.bounds.width, d.bounds.height)) continue;
    Filter filter;
    filter.form = Filter::Form::excluding_applications;
    filter.display = d.number;
    filter.applications = excluded;
    out.push_back(planned_picture(*key, std::move(filter), d.bounds.width, d.bounds.height, max_width, max_height));
  }
  return out;
}

platform::ContentDone pictures(platform::ContentSystem& system, PicturePlan plan, PictureCount count,
                               PictureAnswers answers) {
  // The system outlives every completion it calls.
  return [system = &system, plan = std::move(plan), count = std::move(count), answers = std::move(answers)](
             std::optional<ShareableContent> content, std::optional<platform::SystemError>) {
    if (!content) {
      (void)count->try_send(0);
      return;
    }
    auto planned = plan(*content);
    (void)count->try_send(planned.size());
    for (auto& p : planned)
      system->screenshot(p.filter, p.configuration,
                         [answers, key = p.key](std::optional<platform::Image> image,
                                                std::optional<platform::SystemError>) {
                           if (!image) return hand_back(answers, std::nullopt);
                           auto read = repacked(*image);
                           constexpr std::size_t kTooLarge = std::size_t{1} << 32;
                           if (!read || read->width >= kTooLarge || read->height >= kTooLarge)
                             return hand_back(answers, std::nullopt);
                           hand_back(answers, Picture{key, thumbnail::Pixels{std::move(read->pixels),
                                                                             std::uint32_t(read->width),
                                                                             std::uint32_t(read->height)}});
                         });
  };
}

void window_pictures(const std::vector<std::uint32_t>& numbers, std::uint32_t max_width, std::uint32_t max_height,
                     const PictureHandler& handler, base::clock::Clock& clock) {
  gather(picture_shots, numbers, max_width, max_height, handler, clock);
}

void display_pictures(const std::vector<std::uint32_t>& keys, std::uint32_t max_width, std::uint32_t max_height,
                      const PictureHandler& handler, base::clock::Clock& clock) {
  gather(display_shots, keys, max_width, max_height, handler, clock);
}

}  // namespace recorder_core::capture::screen_capture_kit

namespace recorder_core::capture::source::platform {
namespace {
screen_capture_kit::ScreenCaptureKit kit;
}  // namespace
FrameSource& SOURCE = kit;
}  // namespace recorder_core::capture::source::platform
