#pragma once
// For the keychain's tests only: a Secret Service of their own, gnome-keyring's, on the
// session bus this process is on, unlocked with an empty password.
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "webdriver.hpp"

namespace travoline_orlumo::keychain::testing {

// gnome-keyring-daemon in the foreground, with HOME and the XDG folders under `root`; ended
// when dropped.
class Keyring {
 public:
  // Starts it and waits until it owns "org.freedesktop.secrets"; an error says why it could
  // not (the tests skip then).
  static std::expected<Keyring, std::string> start(const std::filesystem::path& root);

 private:
  explicit Keyring(shell::testing::Child daemon) : daemon_(std::move(daemon)) {}
  shell::testing::Child daemon_;
};

// Whether a name has an owner on the session bus (asking starts no service); an error when
// there is no bus.
std::expected<bool, std::string> name_has_owner(const std::string& name);

// The labels of the Secret Service's items with these "service" and "account" attributes.
std::expected<std::vector<std::string>, std::string> item_labels(const std::string& service,
                                                                 const std::string& account);

// HOME and the XDG folders as "NAME=folder" settings, each a new private folder under `root`.
std::vector<std::string> private_folders(const std::filesystem::path& root);

// Files under `root` whose bytes hold `needle`.
std::vector<std::filesystem::path> files_holding(const std::filesystem::path& root, const std::string& needle);

// A private folder under the temporary folder, removed when dropped.
struct TempFolder {
  explicit TempFolder(const std::string& name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::filesystem::path path;
};

}  // namespace travoline_orlumo::keychain::testing
