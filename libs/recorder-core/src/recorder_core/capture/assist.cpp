#include "recorder_core/capture/assist.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::capture::assist {

namespace {

constexpr std::array<std::string_view, 2> kAttributes{kManual, kEnhanced};

bool under_way() {
  return session::recording::PHASE.load() == session::recording::Phase::recording || journey::UNDER_WAY.load();
}

Decided tried(Switches& switches, std::int32_t pid, std::string_view name) {
  if (switches.is_on(pid, name) == On::on) return Decided::AlreadyOn;
  if (switches.set(pid, name, true)) return Decided::SwitchedOn;
  return switches.is_on(pid, name) == On::on ? Decided::SwitchedOn : Decided::Refused;
}

platform::AxSwitches& ax() {
  static platform::AxSwitches switches;
  return switches;
}

}  // namespace

bool Touched::holds(std::int32_t pid, std::string_view name) const {
  const bool is_decided = std::ranges::any_of(decided, [&](const auto& d) {
    return std::get<0>(d) == name && std::get<1>(d) == pid;
  });
  return is_decided || std::ranges::find(claimed, std::pair{pid, name}) != claimed.end();
}

void Touched::record(std::int32_t pid, std::span<const std::string_view> names) {
  for (auto name : names) {
    auto it = std::ranges::find(claimed, std::pair{pid, name});
    if (it != claimed.end()) claimed.erase(it);
  }
}

std::optional<base::clock::Duration> touch_with(Switches& switches, std::int32_t pid, TypingHint typing) {
  std::vector<std::string_view> claims;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(TOUCHED.mutex);
    auto& t = TOUCHED.value;
    if (!under_way() || pid <= 0 || t.exited || pid == switches.own_pid()) return std::nullopt;
    for (auto name : kAttributes) {
      if (t.holds(pid, name)) continue;
      t.claimed.emplace_back(pid, name);
      claims.push_back(name);
    }
    generation = t.generation;
  }
  auto claimed = [&](std::string_view name) { return std::ranges::find(claims, name) != claims.end(); };
  std::vector<std::pair<std::string_view, Decided>> decisions;
  if (claimed(kManual)) decisions.emplace_back(kManual, tried(switches, pid, kManual));
  if (claimed(kEnhanced)) {
    if (claimed(kManual) && !switches.is_chromium(pid)) {
      decisions.emplace_back(kEnhanced, Decided::NotChromium);
    } else if (typing == TypingHint::yes || (typing == TypingHint::undecided && switches.focus_is_typing(pid))) {
      // Typing into a Chromium app: left undecided, tried again once the focus moves on.
    } else {
      decisions.emplace_back(kEnhanced, tried(switches, pid, kEnhanced));
    }
  }
  const auto now = switches.clock().now();
  std::unique_lock lock(TOUCHED.mutex);
  auto& t = TOUCHED.value;
  t.record(pid, claims);
  if (t.exited || t.generation != generation) {
    lock.unlock();
    // A restore ran meanwhile: this attempt undoes its own switches.
    for (const auto& [name, decided] : decisions)
      if (decided == Decided::SwitchedOn) switches.set(pid, name, false);
    return std::nullopt;
  }
  for (const auto& [name, decided] : decisions) {
    t.decided.emplace_back(name, pid, decided);
    if (decided != Decided::SwitchedOn) continue;
    t.switched.emplace_back(pid, name);
    std::erase_if(t.since, [&](const auto& s) { return s.first == pid; });
    t.since.emplace_back(pid, now);
  }
  auto since = std::ranges::find_if(t.since, [&](const auto& s) { return s.first == pid; });
  if (since == t.since.end()) return std::nullopt;
  const auto left = since->second + kSettle - now;
  if (left <= base::clock::Duration::zero()) return std::nullopt;
  return std::chrono::duration_cast<base::clock::Duration>(left);
}

std::optional<base::clock::Duration> touch(std::int32_t pid, TypingHint typing) { return touch_with(ax(), pid, typing); }

void touch_focused() {
  base::log::debug("capture::assist::touch_focused");
  auto pid = platform::focused_app();
  if (pid && target::in_scope(*pid)) (void)touch(*pid, TypingHint::undecided);
}

void restore_with(Switches& switches, bool at_exit) {
  std::vector<std::pair<std::int32_t, std::string_view>> switched;
  {
    std::lock_guard lock(TOUCHED.mutex);
    auto& t = TOUCHED.value;
    if (at_exit) t.exited = true;
    ++t.generation;
    t.decided.clear();
    t.since.clear();
    switched = std::exchange(t.switched, {});
  }
  for (const auto& [pid, name] : switched) (void)switches.set(pid, name, false);
}

void restore_all() {
  base::log::debug("capture::assist::restore_all");
  restore_with(ax(), false);
}

void restore_at_exit() {
  base::log::debug("capture::assist::restore_at_exit");
  restore_with(ax(), true);
}

bool embeds_chromium(const std::filesystem::directory_entry& framework) {
  const auto name = framework.path().filename().string();
  constexpr std::string_view kSuffix = ".framework";
  if (name.size() <= 9 || !name.ends_with(kSuffix)) return false;
  if (name == "Electron Framework.framework" || name == "Chromium Embedded Framework.framework") return true;
  std::error_code ec;
  const auto resources = framework.path() / "Resources";
  return std::filesystem::is_regular_file(resources / "icudtl.dat", ec) &&
         std::filesystem::is_regular_file(resources / "resources.pak", ec);
}

bool built_on_chromium(Locked<BuiltOn>& cache, const std::filesystem::path& bundle) {
  const std::string key = bundle.string();
  {
    std::lock_guard lock(cache.mutex);
    for (const auto& [path, built] : cache.value)
      if (path == key) return built;
  }
  bool built = false;
  std::error_code ec;
  std::filesystem::directory_iterator it(bundle / "Contents" / "Frameworks", ec);
  if (!ec) {
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (base::unicode::is_valid_utf8(it->path().filename().string()) && embeds_chromium(*it)) {
        built = true;
        break;
      }
    }
  }
  std::lock_guard lock(cache.mutex);
  for (const auto& [path, stored] : cache.value)
    if (path == key) return built;
  if (cache.value.size() >= kBuiltOnMost) cache.value.pop_front();
  cache.value.emplace_back(key, built);
  return built;
}

}  // namespace recorder_core::capture::assist
