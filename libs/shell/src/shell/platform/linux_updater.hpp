#pragma once
// The updater of a Linux build: the manifest is fetched over HTTPS and read strictly, the
// release is the new program file itself, checked against its minisign signature, and an
// install writes it beside the running program and renames it over that file.
//
// The manifest: {"version": "<semantic version>", "notes": "<text>" (may be left out or null),
// "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64>"}}}; other keys
// and other platforms are skipped.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/http.hpp"
#include "shell/updater.hpp"

namespace shell::platform {

class LinuxUpdater : public updater::Updater {
 public:
  static constexpr std::string_view kPlatform = "linux-x86_64";
  static constexpr std::size_t kManifestCap = 1 << 20;
  static constexpr std::uint64_t kArchiveCap = std::uint64_t{256} << 20;

  struct Options {
    std::filesystem::path program;  // the installed program an install replaces
    base::http::Settings http;      // the roots to trust: the system's unless given
    std::chrono::milliseconds download_limit = std::chrono::minutes(30);
    std::chrono::milliseconds stall_limit = std::chrono::seconds(30);  // no byte for this long ends a download
    std::uint64_t archive_cap = kArchiveCap;                            // a larger release is refused
  };
  explicit LinuxUpdater(Options options) : options_(std::move(options)) {}

  std::expected<std::optional<updater::Release>, updater::Failure> check(const updater::Check& check) override;
  std::expected<Bytes, updater::Failure> download(const updater::Release& release,
                                                  const updater::Progress& progress) override;
  std::expected<void, updater::Failure> verify(const updater::Release& release, std::string_view archive,
                                               std::string_view public_key) override;
  std::expected<void, updater::Failure> install(const updater::Release& release, std::string_view archive) override;

 private:
  Options options_;
};

// A Content-Length's value as a decimal number; none when it is anything else.
std::optional<std::uint64_t> total_of(std::optional<std::string_view> content_length);

// The manifest's release for this platform, or why the text is no manifest; a manifest
// without this platform's entry is `no_platform_entry`.
std::expected<updater::Release, updater::Failure> read_manifest(std::string_view text);

}  // namespace shell::platform
