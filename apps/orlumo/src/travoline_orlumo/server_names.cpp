// Naming this device on a server, and the clock of the sync records.
#include <unistd.h>

#include <chrono>
#include <climits>

#include "base/files.hpp"
#include "base/unicode.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

namespace {

constexpr std::size_t kMostNameChars = 64;
constexpr std::uint64_t kMachineInfoMostBytes = 64 * 1024;

// A value of an environment-style file with its quoting undone: '...' literal, "..." with a
// backslash before one of " \ ` $ taken away, and a backslash outside quotes taking the next
// character as it is.
std::string unquoted(std::string_view value) {
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    const char c = value[i];
    if (c == '\'') {
      const std::size_t end = value.find('\'', i + 1);
      const std::size_t stop = end == std::string_view::npos ? value.size() : end;
      out.append(value.substr(i + 1, stop - i - 1));
      i = stop + 1;
    } else if (c == '"') {
      ++i;
      while (i < value.size() && value[i] != '"') {
        if (value[i] == '\\' && i + 1 < value.size() && std::string_view("\"\\`$").find(value[i + 1]) != std::string_view::npos) {
          out.push_back(value[i + 1]);
          i += 2;
        } else {
          out.push_back(value[i++]);
        }
      }
      ++i;
    } else if (c == '\\' && i + 1 < value.size()) {
      out.push_back(value[i + 1]);
      i += 2;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// PRETTY_HOSTNAME's value, or none when the file or the key is not there.
std::optional<std::string> pretty_hostname(const std::filesystem::path& path) {
  auto text = base::files::read_whole(path, {.follow = base::files::Follow::yes, .at_most = kMachineInfoMostBytes});
  if (!text) return std::nullopt;
  std::optional<std::string> found;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "PRETTY_HOSTNAME=";
    if (line.starts_with(kKey)) found = unquoted(line.substr(kKey.size()));  // the last one counts
  }
  return found;
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::string numbered(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::string suffix = " (" + std::to_string(static_cast<unsigned long long>(n) + 1) + ")";
  const std::string_view kept = base::unicode::cut_code_points(name, kMostNameChars - suffix.size());
  return std::string(base::unicode::trim_end(kept)) + suffix;
}

base::Seam<std::filesystem::path>& machine_info_seam() {
  static base::Seam<std::filesystem::path> seam([] { return std::make_shared<std::filesystem::path>("/etc/machine-info"); });
  return seam;
}

std::string computer_name() {
  std::string name = pretty_hostname(*machine_info_seam().get()).value_or(host_name());
  if (!base::unicode::is_valid_utf8(name)) return {};
  return std::string(base::unicode::trim(name));
}

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace travoline_orlumo::server
