// Linux apps are desktop entries: one is installed where its entry is found, and what it is
// called comes from that entry. There is no app picker here yet: it never opens.
#include <gio/gdesktopappinfo.h>

#include <filesystem>

#include "recorder_core/capture/never/platform/apps.hpp"
#include "recorder_core/capture/target/platform.hpp"

namespace recorder_core::capture::never::platform {

namespace {

const std::string kEntryEnding = "." + std::string(target::platform::kBundleExtension);

class LinuxApps final : public Apps {
 public:
  std::optional<std::string> installed_at(std::string_view bundle) override {
    if (bundle.empty() || bundle.find('/') != std::string_view::npos) return std::nullopt;
    GDesktopAppInfo* info = g_desktop_app_info_new((std::string(bundle) + kEntryEnding).c_str());
    if (!info) return std::nullopt;
    std::optional<std::string> path;
    if (const char* file = g_desktop_app_info_get_filename(info)) path = file;
    g_object_unref(info);
    return path;
  }
  // The entry's id (its file name without the ending) and its name.
  std::optional<Info> info_at(std::string_view path) override {
    const std::string file(path);
    if (!file.ends_with(kEntryEnding)) return std::nullopt;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    if (!info) return std::nullopt;
    Info read;
    read.bundle = std::filesystem::path(file).stem().string();
    if (const char* name = g_app_info_get_name(G_APP_INFO(info))) read.display_name = name;
    g_object_unref(info);
    return read;
  }
  std::optional<std::string> shown_as(std::string_view) override { return std::nullopt; }
  bool open_panel(std::string_view, std::function<void(std::vector<std::string>)>) override { return false; }
  void cancel_panel() override {}
};

}  // namespace

std::unique_ptr<Apps> host_apps() { return std::make_unique<LinuxApps>(); }

}  // namespace recorder_core::capture::never::platform
