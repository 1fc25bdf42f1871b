#include "shell/platform/headless_opener.hpp"

namespace shell::platform {

std::expected<void, std::string> HeadlessOpener::open_url(std::string_view url) {
  return take(Kind::url, url);
}

std::expected<void, std::string> HeadlessOpener::open_path(std::string_view path) {
  return take(Kind::path, path);
}

std::expected<void, std::string> HeadlessOpener::reveal(std::string_view path) {
  return take(Kind::reveal, path);
}

std::vector<HeadlessOpener::Request> HeadlessOpener::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HeadlessOpener::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

std::expected<void, std::string> HeadlessOpener::take(Kind kind, std::string_view target) {
  std::lock_guard lock(mutex_);
  requests_.push_back(Request{kind, std::string(target)});
  if (failure_) return std::unexpected(*failure_);
  return {};
}

}  // namespace shell::platform
