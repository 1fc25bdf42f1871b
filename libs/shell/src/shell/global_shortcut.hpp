#pragma once
// Keys grabbed for the whole desktop: a shortcut registered, its presses heard wherever the
// focus is, and let go again. One interface, with a backend per platform; in memory on the
// headless shell (platform/headless_global_shortcut.hpp), where a test presses the keys.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/seam.hpp"
#include "shell/app.hpp"

namespace shell::global_shortcut {

// A press of a shortcut, on the main thread; the shortcut as it was registered.
using Handler = std::function<void(App&, std::string_view shortcut)>;
// A press as the platform hears it, on whatever thread it hears it. Only presses: a held
// chord's repeats and its release are not heard.
using Pressed = std::function<void(std::string_view shortcut)>;

// Grabs are keyed by the chord the key text reads as (shell/accelerator.hpp): two spellings of
// one chord are one grab.
class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;
  // Grabs `shortcut` ("Ctrl+Alt+Cmd+R"); fails when it cannot be grabbed (another program
  // holds it, or the keys do not parse). Registering its chord again, in any spelling, keeps
  // the grab and replaces `pressed` and the text presses are told with.
  virtual std::expected<void, std::string> register_shortcut(std::string_view shortcut, Pressed pressed) = 0;
  virtual void unregister_shortcut(std::string_view shortcut) = 0;
  virtual bool is_registered(std::string_view shortcut) const = 0;
};

// The answer for a key text that reads as no chord.
std::string unreadable(std::string_view shortcut);

// The key grabs in use: in memory unless a platform backend installs its own.
base::Seam<GlobalShortcut>& global_shortcut_seam();

// The plugin start-up registers; its handler hears every press the app did not give a
// handler of its own.
Plugin plugin(Handler handler);

// The app's key grabs, for one use; none when the app was built without the plugin.
std::shared_ptr<GlobalShortcut> of(const App& app);

// Grabs `shortcut` for the app: each press reaches `handler` (else the plugin's) on the main
// thread while the app lives. Fails without the plugin.
std::expected<void, std::string> register_shortcut(const App& app, std::string_view shortcut,
                                                   Handler handler = {});

}  // namespace shell::global_shortcut
