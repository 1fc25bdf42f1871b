#pragma once
// Apps the user never wants recorded: the list in the preferences, the questions the capture
// side asks before recording a press or typing, and how a picked app bundle becomes an entry.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <expected>
#include <future>
#include <memory>
#include <mutex>

#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::capture::never {

// One row of the page's list; the icon is a held thumbnail's address.
struct ShownApp {
  std::string bundle;
  std::string name;
  std::optional<std::string> icon;
  bool operator==(const ShownApp&) const = default;
};
struct NeverList {
  std::vector<ShownApp> apps;
  bool operator==(const NeverList&) const = default;
};
// {"apps": [{"bundle", "name", "icon"}]}, keys in that order.
base::json::Ordered to_json(const NeverList& list);

enum class NeverError { unread };
constexpr auto names_of(NeverError) { return base::names<NeverError>({{NeverError::unread, "unread"}}); }
inline std::string_view code(NeverError e) { return base::code_of(e); }

// Held for the whole of one list, so that two lists and their icon holds never interleave.
inline std::mutex TELLING;

// What a bundle's Info.plist says of it.
struct Info {
  std::optional<std::string> bundle;        // "CFBundleIdentifier"
  std::optional<std::string> display_name;  // "CFBundleDisplayName"
  std::optional<std::string> bundle_name;   // "CFBundleName"
};

// The same app: equal after folding ASCII letters only.
bool same_app(std::string_view a, std::string_view b);
// Appends the entry, or marks the listed entry of the same app chosen when either was.
void add(std::vector<preferences::NeverApp>& list, const preferences::NeverApp& app);
// Removes every entry of the same app.
void take_off(std::vector<preferences::NeverApp>& list, std::string_view bundle);

// Over the held preferences.
bool none_listed();
bool is_never_recorded(std::string_view bundle);
// The app running as that process is never recorded.
bool excludes(std::int32_t pid);
// The press at (x, y), global points from the top left, belongs to a never-recorded app: the
// host it was attributed to, the front-most window under it, or the front-most regular app's.
bool excludes_press(std::optional<std::int32_t> host, double x, double y);

// A path with a ".Trash" or ".Trashes" folder in it.
bool in_a_trash(std::string_view path);
// The name without a trailing "." and extension (this system's app one unless told) in any
// ASCII case.
std::string_view without_app(std::string_view name, std::string_view extension = target::platform::kBundleExtension);

// The readers `app_at` asks, so that it runs over any file system.
struct Readers {
  std::function<std::optional<Info>(std::string_view bundle_path)> info_at;
  std::function<std::optional<std::string>(std::string_view path)> shown_as;
};
// The entry for a picked app bundle; none for anything that is not one with an identifier.
// `extension` is what an app's place ends with.
std::optional<preferences::NeverApp> app_at(std::string_view path, const Readers& readers,
                                            std::string_view extension = target::platform::kBundleExtension);

// Where the app of the bundle is installed; an app only found in a Trash is not.
std::optional<std::string> installed_at(std::string_view bundle);
// The list as the page shows it: default entries only while installed, picked ones always,
// each app once. Blocking.
NeverList list_now();
// `list_now` on the blocking pool.
std::expected<NeverList, NeverError> told();

// "never_recorded_apps", "choose_never_recorded_apps", "record_app_again".
void register_commands(commands::Bodies& b);

namespace picker {
// The one answer of a picker; dropped unsent, the wait ends with nothing picked.
using Sender = std::shared_ptr<std::promise<std::vector<std::string>>>;
// Shows the picker on the main thread and waits on the blocking pool for what was picked.
std::vector<std::string> choose(const shell::App& app);
// Main thread: opens the picker as a sheet on the visible Settings window, unless a count-in
// or recording runs or a picker is open already; otherwise drops the sender.
void show(const shell::App& app, Sender sender);
// Main thread: cancels the open picker.
void close();
}  // namespace picker

}  // namespace recorder_core::capture::never
