#include "shell/platform/headless_updater.hpp"

#include <algorithm>

namespace shell::platform {

std::optional<updater::Failure> HeadlessUpdater::take_failure(Step step) {
  auto it = failing_.find(step);
  if (it == failing_.end()) return std::nullopt;
  updater::Failure failure = std::move(it->second);
  failing_.erase(it);
  return failure;
}

std::expected<std::optional<updater::Release>, updater::Failure> HeadlessUpdater::check(
    const updater::Check& check) {
  std::optional<updater::Release> offered;
  {
    std::lock_guard lock(mutex_);
    checks_.push_back(check);
    if (auto failure = take_failure(Step::check)) return std::unexpected(*failure);
    if (!published_)
      return std::unexpected(updater::Failure{updater::Failure::Kind::no_platform_entry,
                                              "the manifest names no release for this platform"});
    offered = published_;
  }
  // The comparison is the caller's and runs outside the lock.
  bool newer = check.is_newer ? check.is_newer(check.current_version, offered->version)
                              : offered->version != check.current_version;
  if (!newer) return std::optional<updater::Release>{};
  return offered;
}

std::expected<Bytes, updater::Failure> HeadlessUpdater::download(const updater::Release&,
                                                                 const updater::Progress& progress) {
  Bytes archive;
  {
    std::lock_guard lock(mutex_);
    if (auto failure = take_failure(Step::download)) return std::unexpected(*failure);
    archive = archive_;
  }
  const std::uint64_t total = archive.size();
  for (std::size_t at = 0; at < archive.size(); at += kPieceBytes) {
    if (progress) progress(std::min(kPieceBytes, archive.size() - at), total);
  }
  return archive;
}

std::expected<void, updater::Failure> HeadlessUpdater::verify(const updater::Release& release,
                                                              std::string_view archive, std::string_view) {
  std::lock_guard lock(mutex_);
  if (auto failure = take_failure(Step::verify)) return std::unexpected(*failure);
  if (!published_ || release.signature != published_->signature || archive != archive_)
    return std::unexpected(
        updater::Failure{updater::Failure::Kind::unverified, "the archive does not match its signature"});
  return {};
}

std::expected<void, updater::Failure> HeadlessUpdater::install(const updater::Release& release,
                                                               std::string_view) {
  std::lock_guard lock(mutex_);
  if (auto failure = take_failure(Step::install)) return std::unexpected(*failure);
  installed_ = release;
  return {};
}

void HeadlessUpdater::publish(updater::Release release, Bytes archive) {
  std::lock_guard lock(mutex_);
  published_ = std::move(release);
  archive_ = std::move(archive);
}

void HeadlessUpdater::fail_next(Step step, updater::Failure failure) {
  std::lock_guard lock(mutex_);
  failing_[step] = std::move(failure);
}

std::vector<updater::Check> HeadlessUpdater::checks() const {
  std::lock_guard lock(mutex_);
  return checks_;
}

std::optional<updater::Release> HeadlessUpdater::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

}  // namespace shell::platform
