#pragma once
// The updater in memory: the manifest offers what a test published, the download hands over
// the published archive in pieces, and an install only notes the release. Nothing is fetched
// and nothing is replaced.
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/updater.hpp"

namespace shell::platform {

class HeadlessUpdater : public updater::Updater {
 public:
  enum class Step { check, download, verify, install };
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  std::expected<std::optional<updater::Release>, updater::Failure> check(
      const updater::Check& check) override;
  std::expected<Bytes, updater::Failure> download(const updater::Release& release,
                                                  const updater::Progress& progress) override;
  // Holds for the published archive with the published release's signature; the key is not
  // looked at.
  std::expected<void, updater::Failure> verify(const updater::Release& release, std::string_view archive,
                                               std::string_view public_key) override;
  std::expected<void, updater::Failure> install(const updater::Release& release,
                                                std::string_view archive) override;

  // What the manifest offers for this platform from now on, with its archive.
  void publish(updater::Release release, Bytes archive);
  // The next call of `step` fails with `failure`.
  void fail_next(Step step, updater::Failure failure);
  // The checks asked for, in order.
  std::vector<updater::Check> checks() const;
  // The release last installed.
  std::optional<updater::Release> installed() const;

 private:
  std::optional<updater::Failure> take_failure(Step step);

  mutable std::mutex mutex_;
  std::optional<updater::Release> published_;
  Bytes archive_;
  std::map<Step, updater::Failure> failing_;
  std::vector<updater::Check> checks_;
  std::optional<updater::Release> installed_;
};

}  // namespace shell::platform
