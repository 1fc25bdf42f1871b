#include "recorder_core/capture/never.hpp"

#include <algorithm>
#include <ranges>

#include "base/log.hpp"
#include "base/tasks.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/never/platform/apps.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::capture::never {

namespace {

using preferences::NeverApp;

char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool blank(const std::optional<std::string>& s) { return !s || base::unicode::trim(*s).empty(); }

bool contains(const frame::DisplayBounds& b, double x, double y) {
  return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

}  // namespace

bool same_app(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char l, char r) { return fold(l) == fold(r); });
}

void add(std::vector<NeverApp>& list, const NeverApp& app) {
  auto it = std::ranges::find_if(list, [&](const NeverApp& e) { return same_app(e.bundle, app.bundle); });
  if (it == list.end()) return list.push_back(app);
  it->chosen = it->chosen || app.chosen;
}

void take_off(std::vector<NeverApp>& list, std::string_view bundle) {
  std::erase_if(list, [&](const NeverApp& e) { return same_app(e.bundle, bundle); });
}

bool none_listed() {
  return preferences::with([](const preferences::Preferences& p) { return p.neverRecord.empty(); });
}

bool is_never_recorded(std::string_view bundle) {
  return preferences::with([&](const preferences::Preferences& p) {
    return std::ranges::any_of(p.neverRecord, [&](const NeverApp& e) { return same_app(e.bundle, bundle); });
  });
}

bool excludes(std::int32_t pid) {
  if (none_listed()) return false;
  auto app = target::platform::running(pid);
  return app && app->bundle && is_never_recorded(*app->bundle);
}

bool excludes_press(std::optional<std::int32_t> host, double x, double y) {
  if (none_listed()) return false;
  if (host && excludes(*host)) return true;
  bool front_seen = false;
  for (const auto& w : windows::on_screen()) {
    if (!contains(w.bounds, x, y)) continue;
    auto app = target::platform::running(w.pid);
    const bool never = app && app->bundle && is_never_recorded(*app->bundle);
    // The front-most window under the point, whatever its owner; then the front-most regular app's.
    if (!front_seen && never) return true;
    front_seen = true;
    if (app && app->regular) return never;
  }
  return false;
}

bool in_a_trash(std::string_view path) {
  for (auto part : std::views::split(path, '/')) {
    std::string_view p(part.begin(), part.end());
    if (p == ".Trash" || p == ".Trashes") return true;
  }
  return false;
}

std::string_view without_app(std::string_view name, std::string_view extension) {
  const std::size_t n = extension.size() + 1;
  if (name.size() >= n && name[name.size() - n] == '.' && same_app(name.substr(name.size() - extension.size()), extension))
    name.remove_suffix(n);
  return name;
}

std::optional<NeverApp> app_at(std::string_view path, const Readers& readers, std::string_view extension) {
  const auto slash = path.find_last_of('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = file.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || !same_app(file.substr(dot + 1), extension)) return std::nullopt;
  const std::string_view stem = file.substr(0, dot);
  if (!base::unicode::is_valid_utf8(stem)) return std::nullopt;
  auto info = readers.info_at(path);
  if (!info || blank(info->bundle)) return std::nullopt;
  std::optional<std::string> shown = readers.shown_as(path);
  if (shown) shown = std::string(without_app(*shown, extension));
  std::string name(stem);
  for (const auto* candidate : {&shown, &info->display_name, &info->bundle_name})
    if (!blank(*candidate)) {
      name = **candidate;
      break;
    }
  return NeverApp{.bundle = *info->bundle, .name = std::move(name), .chosen = true};
}

base::json::Ordered to_json(const NeverList& list) {
  base::json::Ordered apps = base::json::Ordered::array();
  for (const auto& a : list.apps) {
    base::json::Ordered row = base::json::Ordered::object();
    row["bundle"] = a.bundle;
    row["name"] = a.name;
    row["icon"] = a.icon ? base::json::Ordered(*a.icon) : base::json::Ordered(nullptr);
    apps.push_back(std::move(row));
  }
  base::json::Ordered o = base::json::Ordered::object();
  o["apps"] = std::move(apps);
  return o;
}

std::optional<std::string> installed_at(std::string_view bundle) {
  auto path = platform::apps()->installed_at(bundle);
  if (path && in_a_trash(*path)) return std::nullopt;
  return path;
}

NeverList list_now() {
  std::lock_guard telling(TELLING);
  const auto listed = preferences::current().neverRecord;
  std::vector<const NeverApp*> kept;
  std::vector<thumbnail::ListedApp> items;
  for (const auto& entry : listed) {
    if (std::ranges::any_of(kept, [&](const NeverApp* k) { return same_app(k->bundle, entry.bundle); })) continue;
    auto path = installed_at(entry.bundle);
    if (!path && !entry.chosen) continue;
    kept.push_back(&entry);
    items.push_back({entry.bundle, std::move(path)});
  }
  const auto icons = thumbnail::hold_listed(items);
  NeverList list;
  for (std::size_t i = 0; i < std::min(kept.size(), icons.size()); ++i)
    list.apps.push_back({kept[i]->bundle, kept[i]->name, icons[i]});
  return list;
}

std::expected<NeverList, NeverError> told() {
  auto done = base::tasks::runtime()->run_blocking([] { return list_now(); });
  if (!done) {
    base::log::warning("the never-recorded list failed on the blocking pool: {}", done.error().message);
    return std::unexpected(NeverError::unread);
  }
  return std::move(*done);
}

namespace picker {

namespace {
bool OPEN = false;  // main thread only
}

std::vector<std::string> choose(const shell::App& app) {
  auto sender = std::make_shared<std::promise<std::vector<std::string>>>();
  auto answer = sender->get_future();
  // Already on the main thread (an inline runtime), the picker shows at once.
  if (app.is_main_thread())
    show(app, std::move(sender));
  else
    (void)app.post([sender = std::move(sender)](shell::App& main) mutable { show(main, std::move(sender)); });
  auto picked = base::tasks::runtime()->run_blocking([&answer] {
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return std::vector<std::string>{};  // the picker did not open
    }
  });
  return picked ? std::move(*picked) : std::vector<std::string>{};
}

void show(const shell::App& app, Sender sender) {
  if (!app.is_main_thread()) return;
  if (session::recording::COUNTING_IN.load() ||
      session::recording::PHASE.load() == session::recording::Phase::recording)
    return;
  if (OPEN) return;
  auto settings = app.window("settings");
  if (!settings || !settings->is_visible()) return;
  OPEN = true;
  const bool opened = platform::apps()->open_panel("settings", [sender](std::vector<std::string> paths) {
    OPEN = false;
    sender->set_value(std::move(paths));
  });
  if (!opened) OPEN = false;
}

void close() {
  if (OPEN) platform::apps()->cancel_panel();
}

}  // namespace picker

}  // namespace recorder_core::capture::never
