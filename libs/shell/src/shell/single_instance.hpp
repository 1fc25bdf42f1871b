#pragma once
// One running process per data folder: a later launch hands its arguments and working folder to
// the running one over a Unix socket, and ends.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "shell/app.hpp"
#include "shell/paths.hpp"

namespace shell::single_instance {

using Callback = std::function<void(App&, std::vector<std::string> args, std::string working_dir)>;

// Where the socket for a data folder goes: "instance.sock" in the folder when that fits a socket
// address, else a name made from a hash of the folder in the user's runtime folder
// ($XDG_RUNTIME_DIR), or, without a usable one, in a private per-user folder under /tmp. None
// only without a data folder; an error when no place fits or the private folder is not private.
// Creates the private folder when it is needed.
std::expected<std::optional<std::filesystem::path>, std::string> socket_path(const App& app,
                                                                             const paths::Getenv& getenv = {});

struct Deadlines {
  // How long the running process gives one launch to send its message.
  std::chrono::steady_clock::duration per_client = std::chrono::seconds(1);
  // How long a launch tries to hand itself over before it gives up.
  std::chrono::steady_clock::duration launch = std::chrono::seconds(2);
  // How long a launch tries for the lock that lets one launch at a time decide, on `clock`.
  base::clock::Duration lock = std::chrono::seconds(1);
  std::shared_ptr<base::clock::Clock> clock = base::clock::shared_system();
};

// At build: delivers this launch to a running process of the same user (building then fails
// with `delivered_to_running`) or starts listening. A launch that cannot hand itself over in
// time, cannot take the deciding lock in time (another launch stuck while deciding), or finds
// the socket's name taken by something else (a link, a file, another user's socket), fails to
// build with the reason: it never runs as a second primary. Only a stale
// socket of this user is removed. In the running process each later launch is served side by
// side with the others, within its deadline, and reaches `callback` on the main thread; its
// file and link arguments become an opened run event.
Plugin plugin(Callback callback, Deadlines deadlines = {});

}  // namespace shell::single_instance
