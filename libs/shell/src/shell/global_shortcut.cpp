#include "shell/global_shortcut.hpp"

#include "shell/platform/headless_global_shortcut.hpp"

namespace shell::global_shortcut {

namespace {

struct Registered {
  Handler handler;
};

}  // namespace

std::string unreadable(std::string_view shortcut) {
  return "the keys `" + std::string(shortcut) + "` are no shortcut";
}

base::Seam<GlobalShortcut>& global_shortcut_seam() {
  static base::Seam<GlobalShortcut> seam([] { return std::make_shared<platform::HeadlessGlobalShortcut>(); });
  return seam;
}

Plugin plugin(Handler handler) {
  auto registered = std::make_shared<Registered>(Registered{std::move(handler)});
  return Plugin{"global-shortcut",
                std::nullopt,
                [registered](App& app) -> std::expected<void, BuildError> {
                  app.manage(registered);
                  return {};
                },
                {}};
}

std::shared_ptr<GlobalShortcut> of(const App& app) {
  if (!app.state<Registered>()) return nullptr;
  return global_shortcut_seam().get();
}

std::expected<void, std::string> register_shortcut(const App& app, std::string_view shortcut,
                                                   Handler handler) {
  auto registered = app.state<Registered>();
  if (!registered) return std::unexpected(std::string("the global-shortcut plugin is not registered"));
  if (!handler) handler = registered->handler;
  // The platform may hold the grab longer than the app lives: a press after that goes nowhere.
  WeakApp weak = app.weak();
  return global_shortcut_seam().get()->register_shortcut(
      shortcut, [weak, handler = std::move(handler)](std::string_view pressed) {
        auto app = weak.lock();
        if (!app || !handler) return;
        app->post([handler, pressed = std::string(pressed)](App& a) { handler(a, pressed); });
      });
}

}  // namespace shell::global_shortcut
