#include "shell/platform/linux_updater.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "shell/minisign.hpp"

namespace shell::platform {
namespace {

using updater::Failure;
using Kind = updater::Failure::Kind;

std::unexpected<Failure> failure(Kind kind, std::string text) { return std::unexpected(Failure{kind, std::move(text)}); }

bool is_https_url(std::string_view text) {
  auto url = base::url::parse(text);
  return url && url->scheme == "https" && url->host && !url->host->empty();
}

Failure transport_failure(base::http::Failure f) {
  return Failure{Kind::network, "the request failed: " + std::string(base::http::code(f))};
}

}  // namespace

std::optional<std::uint64_t> total_of(std::optional<std::string_view> content_length) {
  if (!content_length || content_length->empty()) return std::nullopt;
  std::uint64_t n = 0;
  const char* first = content_length->data();
  const char* last = first + content_length->size();
  if (*first < '0' || *first > '9') return std::nullopt;
  auto [end, error] = std::from_chars(first, last, n);
  if (error != std::errc{} || end != last) return std::nullopt;
  return n;
}

std::expected<updater::Release, Failure> read_manifest(std::string_view text) {
  auto parsed = base::json::parse(text);
  if (!parsed) return failure(Kind::other, "the manifest is not JSON: " + parsed.error().message);
  const base::json::Value& m = *parsed;
  if (!m.is_object()) return failure(Kind::other, "the manifest is not an object");
  auto version = m.find("version");
  if (version == m.end() || !version->is_string() || !base::semver::parse(version->get<std::string>()))
    return failure(Kind::other, "the manifest names no semantic version");
  updater::Release release;
  release.version = version->get<std::string>();
  if (auto notes = m.find("notes"); notes != m.end() && !notes->is_null()) {
    if (!notes->is_string()) return failure(Kind::other, "the manifest's notes are not text");
    release.notes = notes->get<std::string>();
  }
  auto platforms = m.find("platforms");
  if (platforms == m.end() || !platforms->is_object())
    return failure(Kind::other, "the manifest lists no platforms");
  auto entry = platforms->find(LinuxUpdater::kPlatform);
  if (entry == platforms->end())
    return failure(Kind::no_platform_entry, "the manifest names no release for " + std::string(LinuxUpdater::kPlatform));
  if (!entry->is_object()) return failure(Kind::other, "the platform's entry is not an object");
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
    return failure(Kind::other, "the platform's entry lacks its url or signature");
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  if (!is_https_url(release.url)) return failure(Kind::other, "the release's address is not https");
  return release;
}

std::expected<std::optional<updater::Release>, Failure> LinuxUpdater::check(const updater::Check& check) {
  const base::json::Value* endpoints = check.settings.is_object() && check.settings.contains("endpoints")
                                           ? &check.settings["endpoints"]
                                           : nullptr;
  if (!endpoints || !endpoints->is_array() || endpoints->empty() || !(*endpoints)[0].is_string())
    return failure(Kind::other, "no manifest address is configured");
  const std::string endpoint = (*endpoints)[0].get<std::string>();
  auto client = base::http::Client::make(options_.http);
  if (!client) return failure(Kind::other, "no HTTP client");
  auto sent = client->send({.url = endpoint, .time_limit = check.timeout, .body_cap = kManifestCap});
  if (!sent) {
    if (sent.error() == base::http::Failure::tooLarge) return failure(Kind::other, "the manifest is too large");
    return std::unexpected(transport_failure(sent.error()));
  }
  if (sent->status < 200 || sent->status > 299)
    return failure(Kind::network, "the manifest's server answered " + std::to_string(sent->status));
  auto release = read_manifest(sent->body);
  if (!release) return std::unexpected(release.error());
  const bool newer = check.is_newer ? check.is_newer(check.current_version, release->version)
                                    : release->version != check.current_version;
  if (!newer) return std::optional<updater::Release>{};
  return std::optional(std::move(*release));
}

std::expected<Bytes, Failure> LinuxUpdater::download(const updater::Release& release,
                                                     const updater::Progress& progress) {
  if (!is_https_url(release.url)) return failure(Kind::network, "the release's address is not https");
  auto client = base::http::Client::make(options_.http);
  if (!client) return failure(Kind::other, "no HTTP client");
  Bytes archive;
  std::optional<std::uint64_t> total;
  std::optional<Failure> refused;
  base::http::Request request{
      .url = release.url,
      .headers = release.headers,
      .time_limit = options_.download_limit,
      .body_cap = static_cast<std::size_t>(options_.archive_cap),
      .on_piece =
          [&](std::string_view piece) {
            archive.append(piece);
            if (progress) progress(piece.size(), total);
            return true;
          },
      .on_head =
          [&](const base::http::Head& head) {
            if (head.status < 200 || head.status > 299) {
              refused = Failure{Kind::network, "the release's server answered " + std::to_string(head.status)};
              return false;
            }
            total = total_of(head.header("content-length"));
            if (total && *total > options_.archive_cap) {
              refused = Failure{Kind::network, "the release is larger than its cap"};
              return false;
            }
            return true;
          },
      .stall_limit = options_.stall_limit,
  };
  auto sent = client->send(request);
  if (refused) return std::unexpected(*refused);
  if (!sent) {
    if (sent.error() == base::http::Failure::tooLarge)
      return failure(Kind::network, "the release is larger than its cap");
    return std::unexpected(transport_failure(sent.error()));
  }
  if (sent->status < 200 || sent->status > 299)
    return failure(Kind::network, "the release's server answered " + std::to_string(sent->status));
  return archive;
}

std::expected<void, Failure> LinuxUpdater::verify(const updater::Release& release, std::string_view archive,
                                                  std::string_view public_key) {
  auto key = minisign::read_public_key(public_key);
  if (!key) return failure(Kind::unverified, key.error());
  auto signature = minisign::read_signature(release.signature);
  if (!signature) return failure(Kind::unverified, signature.error());
  auto held = minisign::verify(archive, *signature, *key, release.version);
  if (!held) return failure(Kind::unverified, held.error());
  return {};
}

std::expected<void, Failure> LinuxUpdater::install(const updater::Release&, std::string_view archive) {
  const std::filesystem::path& program = options_.program;
  struct stat st {};
  if (base::files::fs()->stat(program.c_str(), &st) != 0) {
    const int error = errno;
    return failure(error == EACCES || error == EPERM ? Kind::not_replaced : Kind::other,
                   "the installed program cannot be read: " + std::generic_category().message(error));
  }
  base::files::WriteOptions options;
  options.temp_suffix = ".partial";
  options.sync_file = true;
  options.sync_folder = true;
  options.mode = st.st_mode & 07777;
  auto written = base::files::write_whole(program, archive, options);
  if (!written) {
    const auto error = written.error();
    const bool denied = error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
    return failure(denied ? Kind::not_replaced : Kind::other, "the program was not replaced: " + error.message());
  }
  return {};
}

}  // namespace shell::platform
