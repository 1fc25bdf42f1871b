#pragma once
// Start at login on a freedesktop desktop: an autostart entry in the user's config folder,
// "<config home>/autostart/<item name>.desktop", that runs the program with the item's
// arguments.
#include <filesystem>
#include <string>

#include "shell/autostart.hpp"
#include "shell/paths.hpp"

namespace shell::platform {

class XdgAutostart : public autostart::Autostart {
 public:
  struct Options {
    std::string product;                 // the entry's Name
    std::filesystem::path executable;    // resolved once at start-up: after an update it still names the new file
    paths::Getenv getenv;                // the process's environment unless given
  };
  explicit XdgAutostart(Options options) : options_(std::move(options)) {}

  // Writes the entry (making its folder), replacing an earlier one.
  std::expected<void, std::string> enable(const autostart::Item& item) override;
  // Removes the entry; an entry already gone is done.
  std::expected<void, std::string> disable(const autostart::Item& item) override;
  std::expected<bool, std::string> is_enabled(const autostart::Item& item) override;

 private:
  std::expected<std::filesystem::path, std::string> path_of(const autostart::Item& item) const;
  Options options_;
};

}  // namespace shell::platform
