#pragma once
// The system's file panels: save and open, each with a file name to offer, one named filter
// and the window it belongs to. One interface, with a backend per platform; in memory on the
// headless shell (platform/headless_dialog.hpp), where a test answers the panels.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/seam.hpp"
#include "shell/app.hpp"

namespace shell::dialog {

enum class Kind { save, open, folder };  // folder: pick a folder

// Files of one kind: "Guide archive" with the extension "pqz".
struct Filter {
  std::string name;
  std::string extension;
  bool operator==(const Filter&) const = default;
};

struct Panel {
  Kind kind = Kind::save;
  std::string default_name;  // the file name offered
  std::optional<Filter> filter;
  std::optional<std::string> parent;  // the label of the window it is shown over
  bool operator==(const Panel&) const = default;
};

// What the user chose: a path, or a file address where the system answers with one.
struct Chosen {
  enum class Form { path, url };
  Form form = Form::path;
  std::string value;
  bool operator==(const Chosen&) const = default;
};

// Hears a panel's outcome once, on any thread; none: the user cancelled.
using Answer = std::function<void(std::optional<Chosen>)>;

class Dialog {
 public:
  virtual ~Dialog() = default;
  // Shows the panel; called on the main thread. The answer may come after this returns.
  virtual void show(Panel panel, Answer answer) = 0;
};

// The panels in use: in memory unless a platform backend installs its own.
base::Seam<Dialog>& dialog_seam();

// The plugin the application registers; an app built without it shows no panels.
Plugin plugin();

// The app's panels, for one use; none when the app was built without the plugin.
std::shared_ptr<Dialog> of(const App& app);

// Shows `panel` on the main thread and waits for the user: the choice, or none when
// cancelled. A parent that names no window is left out. Refused at once where waiting could
// never end: on the main thread (the panel could not be shown), once the loop has ended,
// without the plugin, or when the panel goes without an answer.
std::expected<std::optional<Chosen>, std::string> ask(const App& app, Panel panel);

}  // namespace shell::dialog
