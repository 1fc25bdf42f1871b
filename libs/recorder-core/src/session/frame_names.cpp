#include "session/frame_names.hpp"

namespace recorder_core::session::frame_names {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool is_base_name(std::string_view name) {
  if (!name.starts_with("step-") || !name.ends_with(".webp")) return false;
  name.remove_prefix(5);
  name.remove_suffix(5);
  return all_digits(name);
}

std::optional<CoveringParts> covering_parts(std::string_view name) {
  if (!name.starts_with("step-") || !name.ends_with(".webp")) return std::nullopt;
  std::string_view middle = name.substr(5, name.size() - 10);
  const auto mark = middle.find("-covered-");
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view n = middle.substr(0, mark);
  const std::string_view m = middle.substr(mark + 9);
  if (!all_digits(n) || !all_digits(m) || m.front() == '0' || m.size() > 10) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : m) number = number * 10 + static_cast<std::uint64_t>(c - '0');
  if (number > UINT32_MAX) return std::nullopt;
  return CoveringParts{"step-" + std::string(n) + ".webp", static_cast<std::uint32_t>(number)};
}

std::optional<std::filesystem::path> base_of(const std::filesystem::path& frame) {
  const std::string name = frame.filename().string();
  if (is_base_name(name)) return frame;
  if (auto parts = covering_parts(name)) return frame.parent_path() / parts->base;
  return std::nullopt;
}

}  // namespace recorder_core::session::frame_names
