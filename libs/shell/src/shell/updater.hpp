#pragma once
// The self-updater: the update manifest fetched and this platform's entry picked, the release's
// archive downloaded and its signature checked, and the archive put in place of the installed
// program. One interface, with a backend per platform; in memory on the headless shell
// (platform/headless_updater.hpp), where a test publishes what the manifest offers.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/seam.hpp"
#include "shell/app.hpp"

namespace shell::updater {

// A release that a manifest announces.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;  // the archive's download address
  std::vector<std::pair<std::string, std::string>> headers;
  std::string signature;
  bool operator==(const Release&) const = default;
};

struct Failure {
  enum class Kind {
    network,            // connecting, sending, reading, a time-out, or a status outside 2xx
    no_platform_entry,  // the manifest names no release for this platform
    unverified,         // the archive does not verify against the release's signature
    not_replaced,       // the installed program could not be replaced
    other,
  };
  Kind kind = Kind::other;
  std::string text;
  bool operator==(const Failure&) const = default;
};

struct Check {
  Json settings = Json::object();  // the configuration's updater settings ("endpoints", ...)
  std::string current_version;
  std::chrono::milliseconds timeout{30'000};
  // Whether the release picked is newer than the running one; none: any other version is.
  std::function<bool(std::string_view current, std::string_view offered)> is_newer;
};

// Each piece of a download as it arrives: its length and the whole, when the server says.
using Progress = std::function<void(std::uint64_t piece, std::optional<std::uint64_t> total)>;

class Updater {
 public:
  virtual ~Updater() = default;
  // A newer release for this platform, or none when the running version is current.
  virtual std::expected<std::optional<Release>, Failure> check(const Check& check) = 0;
  // The release's archive, whole.
  virtual std::expected<Bytes, Failure> download(const Release& release, const Progress& progress) = 0;
  // The archive against the release's signature, with the configuration's public key.
  virtual std::expected<void, Failure> verify(const Release& release, std::string_view archive,
                                              std::string_view public_key) = 0;
  // Puts the release in place of the installed program; the caller relaunches.
  virtual std::expected<void, Failure> install(const Release& release, std::string_view archive) = 0;
};

// The updater in use: in memory unless a platform backend installs its own.
base::Seam<Updater>& updater_seam();

// The plugin start-up registers; an app built without it does not update itself.
Plugin plugin();

// The app's updater, for one use; none when the app was built without the plugin.
std::shared_ptr<Updater> of(const App& app);

}  // namespace shell::updater
