#pragma once
// The system's opener: addresses and files handed to their default handler, and files shown in
// the file manager. One interface, with a backend per platform; in memory on the headless
// shell (platform/headless_opener.hpp).
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/seam.hpp"
#include "shell/app.hpp"

namespace shell::opener {

class Opener {
 public:
  virtual ~Opener() = default;
  // An address ("https://…", a settings pane's address, "file://…") with the system's handler.
  virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
  // A file or folder by path with its default handler; a folder opens in the file manager.
  virtual std::expected<void, std::string> open_path(std::string_view path) = 0;
  // The file manager on the folder that holds `path`, with it selected.
  virtual std::expected<void, std::string> reveal(std::string_view path) = 0;
};

// The opener in use: in memory unless a platform backend installs its own.
base::Seam<Opener>& opener_seam();

// The plugin start-up registers; an app built without it has no opener.
Plugin plugin();

// The app's opener, for one use; none when the app was built without the plugin.
std::shared_ptr<Opener> of(const App& app);

}  // namespace shell::opener
