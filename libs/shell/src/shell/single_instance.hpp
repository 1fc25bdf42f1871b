#pragma once
// One running process per user: a later launch hands its arguments and working folder to the
// running one over a Unix socket in the data folder, and ends.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::single_instance {

using Callback = std::function<void(App&, std::vector<std::string> args, std::string working_dir)>;

// "instance.sock" in the app's data folder; none without a data folder or when the path is
// too long for a socket address.
std::optional<std::filesystem::path> socket_path(const App& app);

// At build: delivers this launch to a running process (building then fails with
// `delivered_to_running`) or starts listening. In the running process each later launch
// reaches `callback` on the main thread, and its file and link arguments become an opened
// run event.
Plugin plugin(Callback callback);

}  // namespace shell::single_instance
