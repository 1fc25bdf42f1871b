#include "recorder_core/capture/windows.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace recorder_core::capture::windows {
namespace {

using platform::Entry;

const Entry* member(const Entry& entry, std::string_view key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  return it == entry.end() ? nullptr : &*it;
}

// A number read as a signed 64-bit integer: integers only, a fraction does not read.
std::optional<std::int64_t> as_i64(const Entry* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return std::int64_t(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

std::optional<double> as_f64(const Entry* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<frame::DisplayBounds> as_rect(const Entry* v) {
  if (v == nullptr || !v->is_object()) return std::nullopt;
  auto x = as_f64(member(*v, "x"));
  auto y = as_f64(member(*v, "y"));
  auto w = as_f64(member(*v, "width"));
  auto h = as_f64(member(*v, "height"));
  if (!x || !y || !w || !h) return std::nullopt;
  return frame::DisplayBounds{*x, *y, *w, *h};
}

// The on-screen windows of other processes with their entries, in the server's order.
template <class Take>
void each_on_screen(Take take) {
  auto entries = platform::on_screen_entries();
  if (!entries) return;
  const std::int32_t own = own_pid();
  for (const Entry& e : *entries) {
    if (!e.is_object()) continue;
    // A window that cannot be seen is not on screen; one whose alpha does not read stays.
    if (auto alpha = as_f64(member(e, platform::kAlpha)); alpha && *alpha <= 0) continue;
    auto window = listed(e);
    if (!window || window->pid == own) continue;
    take(*window, e);
  }
}

}  // namespace

namespace {
std::atomic<std::int32_t> pretended_pid{0};
}  // namespace

std::int32_t own_pid() {
  if (std::int32_t pid = pretended_pid.load(std::memory_order_relaxed)) return pid;
  return std::int32_t(std::min<std::int64_t>(::getpid(), std::numeric_limits<std::int32_t>::max()));
}

namespace testing {
void pretend_own_pid(std::int32_t pid) { pretended_pid.store(pid, std::memory_order_relaxed); }
}  // namespace testing

std::vector<Listed> on_screen() {
  std::vector<Listed> out;
  each_on_screen([&](const Listed& w, const Entry&) { out.push_back(w); });
  return out;
}

std::vector<std::pair<Listed, std::optional<std::string>>> titled() {
  std::vector<std::pair<Listed, std::optional<std::string>>> out;
  each_on_screen([&](const Listed& w, const Entry& e) { out.emplace_back(w, title(e)); });
  return out;
}

std::optional<std::string> title_of(std::uint32_t number) {
  auto entries = platform::server()->including(number);
  if (!entries) return std::nullopt;
  for (const Entry& e : *entries)
    if (e.is_object()) return title(e);
  return std::nullopt;
}

bool exists(std::uint32_t number) {
  auto entries = platform::server()->including(number);
  return entries && std::ranges::any_of(*entries, [](const Entry& e) { return e.is_object(); });
}

std::optional<Listed> listed(const Entry& entry) {
  auto number = as_i64(member(entry, platform::kNumber));
  auto pid = as_i64(member(entry, platform::kPid));
  auto layer = as_i64(member(entry, platform::kLayer));
  auto bounds = as_rect(member(entry, platform::kBounds));
  if (!number || *number < 0 || *number > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
    return std::nullopt;
  if (!pid || *pid < std::numeric_limits<std::int32_t>::min() ||
      *pid > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  if (!layer || !bounds) return std::nullopt;
  return Listed{std::uint32_t(*number), std::int32_t(*pid), *layer, *bounds};
}

std::optional<std::string> title(const Entry& entry) {
  const Entry* name = member(entry, platform::kName);
  if (name == nullptr || !name->is_string()) return std::nullopt;
  return name->get<std::string>();
}

}  // namespace recorder_core::capture::windows
