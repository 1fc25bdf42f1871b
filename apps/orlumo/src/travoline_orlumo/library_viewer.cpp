// The viewer window's native side: the guide it presents, the commands of the library and viewer
// pages, and giving the page its keys back after full screen.
#include <utility>

#include "base/expected.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/session/recording/library.hpp"
#include "shell/opener.hpp"
#include "travoline_orlumo/library.hpp"

namespace travoline_orlumo::library {

namespace core = recorder_core::session::library;
using libraries::Library;

namespace {

constexpr std::string_view kViewer = "viewer";

std::optional<PresentedGuide::Guide> presented_now() {
  std::lock_guard lock(PRESENTED().mutex);
  return PRESENTED().guide;
}

// The root of the presented guide's library; "libraryAway" while its folder is away, none for
// any other missing root.
std::expected<std::optional<std::filesystem::path>, LibraryError> presented_root(const shell::App& app,
                                                                               Library library) {
  auto root = libraries::root(app, library);
  if (root) return std::optional(std::move(*root));
  if (root.error() == libraries::Missing::Away) return std::unexpected(LibraryError::libraryAway);
  return std::nullopt;
}

}  // namespace

PresentedGuide& PRESENTED() {
  static PresentedGuide presented;
  return presented;
}

base::json::Ordered Presented::to_json() const {
  base::json::Ordered o = base::json::Ordered::object();
  o["library"] = std::string(libraries::code(library));
  const base::json::Ordered keys = view.to_json();
  for (const auto& [key, value] : keys.items()) o[key] = value;
  return o;
}

void present_guide(const shell::App& app, Library library, std::string_view id) {
  {
    std::lock_guard lock(PRESENTED().mutex);
    PRESENTED().guide = PresentedGuide::Guide{library, std::string(id)};
  }
  (void)app.post([](shell::App& a) {
    (void)recorder_core::app_window::show(a, kViewer);
    a.emit_to(kViewer, "viewer://present", nullptr);
  });
}

std::expected<std::optional<Presented>, LibraryError> presented_guide(const shell::App& app) {
  auto guide = presented_now();
  if (!guide) return std::nullopt;
  BASE_TAKE(root, presented_root(app, guide->library));
  if (!root) return std::nullopt;
  auto view = core::view(*root, guide->id, recorder_core::capture::thumbnail::app_icon);
  if (!view) return std::nullopt;
  return Presented{guide->library, std::move(*view)};
}

bool open_step_link(const shell::App& app, std::uint64_t seq) {
  auto guide = presented_now();
  if (!guide) return false;
  auto root = presented_root(app, guide->library);
  if (!root || !*root) return false;
  auto url = core::text_step_link(**root, guide->id, seq);
  if (!url) return false;
  auto opener = shell::opener::of(app);
  return opener && opener->open_url(*url).has_value();
}

void close_viewer(const shell::App& app) {
  (void)app.post([](shell::App& a) { recorder_core::app_window::hide(a, kViewer); });
}

namespace keys_back_after_full_screen {

std::atomic<bool>& HOOKED() {
  static std::atomic<bool> hooked{false};
  return hooked;
}

void heard(const shell::Window& viewer, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::left_full_screen) return;
  if (viewer.is_full_screen().value_or(false)) return;
  auto app = viewer.app();
  if (!app) return;
  (void)app->post([label = viewer.label()](shell::App& a) {
    if (auto w = a.window(label)) (void)w->focus_view();
  });
}

}  // namespace keys_back_after_full_screen

bool set_viewer_fullscreen(const shell::App& app, bool on) {
  auto viewer = app.window(kViewer);
  if (!viewer) return false;
  if (!keys_back_after_full_screen::HOOKED().exchange(true)) viewer->on_window_event(keys_back_after_full_screen::heard);
  // The window system changes it a moment later: an accepted request is the state to come.
  if (viewer->set_full_screen(on)) return on;
  return viewer->is_full_screen().value_or(on);
}

void window_hidden(shell::App& app, std::string_view label) {
  (void)app;
  if (label != kViewer) return;
  {
    std::lock_guard lock(PRESENTED().mutex);
    PRESENTED().guide.reset();
  }
  core::forget_viewer();
}

std::string open_library_item() { return recorder_core::words::t("native.openLibrary"); }

void show_library(shell::App& app) {
  (void)app.post([](shell::App& a) { (void)recorder_core::app_window::show(a, "library"); });
}

void register_viewer_commands(recorder_core::commands::Bodies& b) {
  using recorder_core::commands::arg;
  using recorder_core::commands::Call;
  using recorder_core::commands::reads;
  using recorder_core::commands::Result;
  b.add("present_guide", reads(arg<Library>("library"), arg<std::string>("id")),
        [](Call& c, Library library, const std::string& id) -> Result {
          present_guide(c.app, library, id);
          return base::json::Value(nullptr);
        });
  b.add("presented_guide", [](Call& c) -> Result {
    try {
      auto presented = presented_guide(c.app);
      if (!presented) return std::unexpected(recorder_core::commands::refusal(presented.error()));
      if (!*presented) return base::json::Value(nullptr);
      return (*presented)->to_json();
    } catch (const std::exception& e) {
      base::log::warning("presented_guide answered nothing: {}", e.what());
      return base::json::Value(nullptr);
    }
  });
  b.add("open_step_link", reads(arg<std::uint64_t>("seq")), [](Call& c, std::uint64_t seq) -> Result {
    try {
      return base::json::Value(open_step_link(c.app, seq));
    } catch (const std::exception& e) {
      base::log::warning("open_step_link opened nothing: {}", e.what());
      return base::json::Value(false);
    }
  });
  b.add("close_viewer", [](Call& c) -> Result {
    close_viewer(c.app);
    return base::json::Value(nullptr);
  });
  b.add("set_viewer_fullscreen", reads(arg<bool>("on")),
        [](Call& c, bool on) -> Result { return base::json::Value(set_viewer_fullscreen(c.app, on)); });
  b.add("open_library", [](Call& c) -> Result {
    shell::App app = c.app;
    show_library(app);
    return base::json::Value(nullptr);
  });
}

}  // namespace travoline_orlumo::library
