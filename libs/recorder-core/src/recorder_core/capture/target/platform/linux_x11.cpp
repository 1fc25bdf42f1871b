// Running apps from the window list and the desktop entries (GIO reads those). A process is an
// application when it has a window or a desktop-file id; it is regular with a normal top level.
#include "recorder_core/capture/target/platform/linux_x11.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "recorder_core/capture/windows/platform/linux_x11.hpp"

namespace recorder_core::capture::target::platform::x11 {

namespace {

using windows::platform::x11::Connection;
using XWindow = windows::platform::x11::Window;

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// systemd escapes a unit name's dashes as "\x2d".
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 4) == "\\x2d") {
      out += '-';
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct AppInfo {
  GDesktopAppInfo* info = nullptr;
  explicit AppInfo(const std::string& id) : info(g_desktop_app_info_new((id + "." + std::string(kBundleExtension)).c_str())) {}
  ~AppInfo() {
    if (info) g_object_unref(info);
  }
  AppInfo(const AppInfo&) = delete;
  AppInfo& operator=(const AppInfo&) = delete;
};

// The desktop entry whose StartupWMClass is the class, else the one named after it.
std::optional<std::string> app_of_class(const std::string& wm_class) {
  std::optional<std::string> found;
  GList* all = g_app_info_get_all();
  for (GList* at = all; at && !found; at = at->next) {
    auto* info = G_DESKTOP_APP_INFO(at->data);
    const char* startup = g_desktop_app_info_get_startup_wm_class(info);
    if (startup && wm_class == startup) {
      std::string id = g_app_info_get_id(G_APP_INFO(info));
      const std::string suffix = "." + std::string(kBundleExtension);
      if (id.ends_with(suffix)) id.resize(id.size() - suffix.size());
      found = std::move(id);
    }
  }
  g_list_free_full(all, g_object_unref);
  if (found) return found;
  std::string lower = wm_class;
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const std::string& id : {wm_class, lower})
    if (AppInfo(id).info) return id;
  return std::nullopt;
}

int kill_zero(std::int32_t pid) { return ::kill(pid, 0) == 0 ? 0 : errno; }

// What the shared listing open on this thread has told of each process: a press asks for the
// same app several times (its host, the filters, the never-recorded apps, the step's words),
// and each answer reads /proc and the desktop entries. Kept per thread, for one scope.
struct Learnt {
  std::uint64_t scope = 0;
  const X11Workspace* workspace = nullptr;
  std::map<std::int32_t, std::optional<std::string>> ids;
  std::map<std::int32_t, std::optional<Running>> running;
};
thread_local Learnt learnt;

// None outside a shared listing: then every question is answered afresh.
Learnt* learnt_in_scope(const X11Workspace* workspace) {
  const std::uint64_t scope = windows::platform::SharedListing::open();
  if (scope == 0) return nullptr;
  if (learnt.scope != scope || learnt.workspace != workspace) learnt = Learnt{scope, workspace, {}, {}};
  return &learnt;
}

}  // namespace

std::optional<std::string> app_id_of_cgroup(std::string_view cgroup) {
  // The unified hierarchy's line ("0::/…"), its last part.
  for (std::size_t start = 0; start < cgroup.size();) {
    std::size_t end = cgroup.find('\n', start);
    if (end == std::string_view::npos) end = cgroup.size();
    std::string_view line = cgroup.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("0::")) continue;
    std::string_view unit = line.substr(line.rfind('/') + 1);
    if (!unit.starts_with("app-")) return std::nullopt;
    unit.remove_prefix(4);
    if (unit.ends_with(".scope")) {
      unit.remove_suffix(6);
      // The launcher's instance number or random suffix comes last.
      const auto dash = unit.rfind('-');
      if (dash == std::string_view::npos) return std::nullopt;
      unit = unit.substr(0, dash);
    } else if (unit.ends_with(".service")) {
      unit.remove_suffix(8);
      if (auto at = unit.find('@'); at != std::string_view::npos) unit = unit.substr(0, at);
    } else {
      return std::nullopt;
    }
    // A launcher's name may come first ("gnome-", "flatpak-"); the id holds no bare dash.
    if (auto dash = unit.find('-'); dash != std::string_view::npos) unit = unit.substr(dash + 1);
    if (unit.empty()) return std::nullopt;
    return unescaped(unit);
  }
  return std::nullopt;
}

std::optional<Running> X11Workspace::running(std::int32_t pid) {
  Learnt* known = learnt_in_scope(this);
  if (known) {
    if (auto at = known->running.find(pid); at != known->running.end()) return at->second;
  }
  auto found = running_now(pid);
  if (known) known->running.emplace(pid, found);
  return found;
}

std::optional<Running> X11Workspace::running_now(std::int32_t pid) {
  if (pid <= 0 || kill_zero(pid) == ESRCH) return std::nullopt;
  auto windows = windows_of(pid);
  auto id = app_id(pid, windows);
  if (windows.empty() && !id) return std::nullopt;
  Running r;
  r.pid = pid;
  r.bundle = id;
  r.regular = std::ranges::any_of(windows, &XWindow::normal);
  if (id) {
    AppInfo info(*id);
    if (info.info) r.name = g_app_info_get_display_name(G_APP_INFO(info.info));
  }
  if (r.name.empty()) {
    for (const XWindow& w : windows)
      if (w.wm_class) {
        r.name = *w.wm_class;
        break;
      }
  }
  return r;
}

std::optional<std::int32_t> X11Workspace::with_bundle(std::string_view bundle) {
  auto listed = connection_->on_screen();
  if (!listed) return std::nullopt;
  std::vector<std::int32_t> pids;
  for (const XWindow& w : *listed)
    if (w.pid > 0 && std::ranges::find(pids, std::int32_t(w.pid)) == pids.end()) pids.push_back(std::int32_t(w.pid));
  std::ranges::sort(pids);
  for (std::int32_t pid : pids)
    if (kill_zero(pid) != ESRCH && app_id_of(*this, pid) == bundle) return pid;
  return std::nullopt;
}

std::optional<std::int32_t> X11Workspace::frontmost() {
  auto active = connection_->active_window();
  if (!active) return std::nullopt;
  auto w = connection_->described(*active);
  if (!w || w->pid <= 0 || kill_zero(std::int32_t(w->pid)) == ESRCH) return std::nullopt;
  return std::int32_t(w->pid);
}

std::optional<std::string> X11Workspace::bundle_path(std::int32_t pid) {
  auto id = app_id(pid, windows_of(pid));
  if (!id) return std::nullopt;
  AppInfo info(*id);
  const char* file = info.info ? g_desktop_app_info_get_filename(info.info) : nullptr;
  if (!file) return std::nullopt;
  return std::string(file);
}

std::optional<std::string> X11Workspace::version(std::int32_t) { return std::nullopt; }

int X11Workspace::signal_zero(std::int32_t pid) { return kill_zero(pid); }

std::optional<std::string> X11Workspace::app_id(std::int32_t pid, const std::vector<XWindow>& windows) {
  Learnt* known = learnt_in_scope(this);
  if (known) {
    if (auto at = known->ids.find(pid); at != known->ids.end()) return at->second;
  }
  auto found = app_id_now(pid, windows);
  if (known) known->ids.emplace(pid, found);
  return found;
}

std::optional<std::string> X11Workspace::app_id_now(std::int32_t pid, const std::vector<XWindow>& windows) {
  if (pid <= 0) return std::nullopt;
  if (auto cgroup = read_text(fmt::format("/proc/{}/cgroup", pid)))
    if (auto id = app_id_of_cgroup(*cgroup)) return id;
  if (auto sandbox = read_text(fmt::format("/proc/{}/root/.flatpak-info", pid))) {
    GKeyFile* file = g_key_file_new();
    std::optional<std::string> id;
    if (g_key_file_load_from_data(file, sandbox->data(), sandbox->size(), G_KEY_FILE_NONE, nullptr))
      if (gchar* name = g_key_file_get_string(file, "Application", "name", nullptr)) {
        id = name;
        g_free(name);
      }
    g_key_file_free(file);
    if (id) return id;
  }
  for (const XWindow& w : windows)
    if (w.gtk_application_id) return w.gtk_application_id;
  for (const XWindow& w : windows)
    if (w.wm_class)
      if (auto id = app_of_class(*w.wm_class)) return id;
  return std::nullopt;
}

std::vector<XWindow> X11Workspace::windows_of(std::int32_t pid) const {
  std::vector<XWindow> out;
  if (auto listed = connection_->on_screen())
    for (XWindow& w : *listed)
      if (w.pid == pid) out.push_back(std::move(w));
  return out;
}


std::shared_ptr<X11Workspace> make_workspace(std::shared_ptr<Connection> connection) {
  return std::make_shared<X11Workspace>(std::move(connection));
}

std::optional<std::string> app_id_of(X11Workspace& workspace, std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  return workspace.app_id(pid, workspace.windows_of(pid));
}

}  // namespace recorder_core::capture::target::platform::x11
