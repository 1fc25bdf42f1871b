#include "recorder_core/window.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/dock.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/attempt.hpp"

namespace recorder_core::window {

namespace {

constexpr std::string_view kLabel = "main";
constexpr shell::Size kSentCard{360, 300};
constexpr shell::Size kRestoredMinimum{640, 480};
constexpr shell::Size kFallback{900, 680};

struct Before {
  shell::Size size;
  bool maximized = false;
};
struct BeforeSent {
  std::mutex mutex;
  std::optional<Before> value;
};
BeforeSent& BEFORE_SENT() {
  static BeforeSent b;
  return b;
}

}  // namespace

const base::json::Fields<ReviewRequest>& json_fields(std::type_identity<ReviewRequest>) {
  static const base::json::Fields<ReviewRequest> kFields{"ReviewRequest",
                                                         {base::json::field("at", &ReviewRequest::at)}};
  return kFields;
}

void show(const shell::App& app) {
  base::log::debug("window::show");
  auto w = app.window(kLabel);
  if (!w) return;
  // An attempt armed but not started is let go whenever the review comes back.
  (void)session::recording::let_go_of_armed(app);
  dock::before_showing(app, kLabel);
  (void)w->unminimize();
  (void)w->show();
  (void)w->focus();
}

void hide(const shell::App& app) {
  base::log::debug("window::hide");
  auto w = app.window(kLabel);
  if (!w) return;
  (void)w->hide();
  dock::after_hiding(app, kLabel);
}

void hide_instead_of_closing(const shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested || window.label() != kLabel) return;
  event.prevent_close();
  (void)window.hide();
  auto app = window.app();
  if (!app) return;
  dock::after_hiding(*app, kLabel);
  (void)base::tasks::runtime()->spawn_blocking(
      [app = *app] { session::recording::let_go_of_unchanged_copy(app); });
}

void place(const shell::Window& window, double width, double height) {
  auto d = window.current_display();
  if (!d) {
    (void)window.centre();
    return;
  }
  const double s = d->scale > 0 ? d->scale : 1;
  const double left = d->position.x / s + std::max((d->size.width / s - width) * 0.5, 0.0);
  const double top = d->position.y / s + std::max((d->size.height / s - height) * 0.5, 0.0);
  (void)window.set_position({left, top});
}

void fit_review(const shell::App& app, bool sent) {
  auto w = app.window(kLabel);
  if (!w) return;
  auto& b = BEFORE_SENT();
  std::lock_guard lock(b.mutex);
  if (sent && !b.value) {
    const bool maximized = w->is_maximized().value_or(false);
    const double s = w->scale_factor().value_or(1.0);
    shell::Size size = kFallback;
    if (!maximized)
      if (auto inner = w->inner_size()) size = {inner->width / s, inner->height / s};
    b.value = Before{size, maximized};
    (void)w->unmaximize();
    (void)w->set_resizable(false);
    (void)w->set_maximizable(false);
    (void)w->set_min_size(kSentCard);
    (void)w->set_size(kSentCard);
    place(*w, kSentCard.width, kSentCard.height);
  } else if (!sent && b.value) {
    const Before before = *std::exchange(b.value, std::nullopt);
    (void)w->set_resizable(true);
    (void)w->set_maximizable(true);
    (void)w->set_min_size(kRestoredMinimum);
    shell::Size size{std::max(before.size.width, kRestoredMinimum.width),
                     std::max(before.size.height, kRestoredMinimum.height)};
    if (auto d = w->current_display()) {
      const double s = d->scale;
      const double most_w = d->size.width / s, most_h = d->size.height / s;
      if (!std::isnan(most_w)) size.width = std::min(size.width, most_w);
      if (!std::isnan(most_h)) size.height = std::min(size.height, most_h);
    }
    (void)w->set_size(size);
    place(*w, size.width, size.height);
    if (before.maximized) (void)w->maximize();
  }
}

void register_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  using commands::Result;
  b.add("open_review", reads(arg<std::optional<std::uint64_t>>("index")),
        [](Call& c, std::optional<std::uint64_t> index) -> Result {
          c.app.emit("session://review", base::json::to_value(ReviewRequest{index}));
          show(c.app);
          return base::json::Value(nullptr);
        });
  b.add("close_review", [](Call& c) -> Result {
    hide(c.app);
    return base::json::Value(nullptr);
  });
  b.add("fit_review", reads(arg<bool>("sent")), [](Call& c, bool sent) -> Result {
    fit_review(c.app, sent);
    return base::json::Value(nullptr);
  });
}

void reset_for_tests() {
  auto& b = BEFORE_SENT();
  std::lock_guard lock(b.mutex);
  b.value.reset();
}

}  // namespace recorder_core::window
