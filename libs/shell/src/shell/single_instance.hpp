#pragma once
// One running process per user: a later launch hands its arguments and working folder to the
// running one over a Unix socket in the data folder, and ends.
#include <chrono>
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

struct Deadlines {
  // How long the running process gives one launch to send its message.
  std::chrono::steady_clock::duration per_client = std::chrono::seconds(1);
  // How long a launch tries to hand itself over before it gives up.
  std::chrono::steady_clock::duration launch = std::chrono::seconds(2);
};

// At build: delivers this launch to a running process of the same user (building then fails
// with `delivered_to_running`) or starts listening. A launch that cannot hand itself over in
// time, or finds the socket's name taken by something else (a link, a file, another user's
// socket), fails to build with the reason: it never runs as a second primary. Only a stale
// socket of this user is removed. In the running process each later launch is served side by
// side with the others, within its deadline, and reaches `callback` on the main thread; its
// file and link arguments become an opened run event.
Plugin plugin(Callback callback, Deadlines deadlines = {});

}  // namespace shell::single_instance
