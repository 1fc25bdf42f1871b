#include "other_grab.hpp"

#include <unistd.h>

#include <fmt/format.h>

namespace shell::testing {

std::expected<OtherGrab, std::string> grab_elsewhere(unsigned keysym, unsigned modifiers) {
  int fds[2];
  if (pipe(fds) != 0) return std::unexpected("no pipe");
  auto client = Child::spawn(
      {SHELL_DESKTOP_GRAB, std::to_string(fds[1]), fmt::format("{:x}", keysym), std::to_string(modifiers)}, fds[1]);
  close(fds[1]);
  if (!client) {
    close(fds[0]);
    return std::unexpected(client.error());
  }
  const std::string said = first_line(fds[0]);
  if (said != "grabbed" && said != "taken") return std::unexpected("the other client said \"" + said + "\"");
  return OtherGrab{std::move(*client), said == "grabbed"};
}

}  // namespace shell::testing
