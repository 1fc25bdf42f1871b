#include "recorder_core/own_files.hpp"

#include <fmt/format.h>

#include "base/log.hpp"

namespace recorder_core::own_files {

bool missing(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::string why_unreadable(const std::error_code& error, const base::files::WholeRead& how) {
  if (error == std::errc::file_too_large) return fmt::format("larger than {} bytes", how.at_most);
  return error.message();
}

void not_used(const std::filesystem::path& path, std::string_view why, std::string_view instead) {
  base::log::warning("{} is not used ({}): {}", path.string(), why, instead);
}

std::optional<std::string> read(const std::filesystem::path& path, const base::files::WholeRead& how,
                                std::string_view instead) {
  auto bytes = base::files::read_whole(path, how);
  if (bytes) return std::move(*bytes);
  if (!missing(bytes.error())) not_used(path, why_unreadable(bytes.error(), how), instead);
  return std::nullopt;
}

}  // namespace recorder_core::own_files
