#include "travoline_orlumo/library.hpp"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <variant>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/threads.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "shell/opener.hpp"
#include "travoline_orlumo/place.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::library {

namespace core = recorder_core::session::library;
namespace store = recorder_core::session::store;
using libraries::Library;

std::optional<std::filesystem::path> root_to_change(const shell::App& app, Library library) {
  auto r = libraries::root(app, library);
  if (!r) return std::nullopt;
  return std::move(*r);
}

void announce(const shell::App& app) { app.emit("library://changed", nullptr); }

void changed(const shell::App& app) {
  announce(app);
  server::notify::NOTIFY().signal();
}

namespace {

bool folder_away(const shell::App& app) {
  auto r = libraries::root(app, Library::folder);
  return !r && r.error() == libraries::Missing::Away;
}

}  // namespace

std::jthread place_watcher(shell::App app, std::shared_ptr<base::clock::Clock> clock) {
  return base::threads::spawn("library-place", [app = std::move(app), clock = std::move(clock)](std::stop_token stop) {
    // A stop wakes the wait, so the program's exit never waits out a pause.
    std::mutex mutex;
    std::condition_variable_any wake;
    const std::stop_callback woken(stop, [&] {
      std::lock_guard lock(mutex);
      wake.notify_all();
    });
    bool away = folder_away(app);
    while (!stop.stop_requested()) {
      {
        const auto deadline = clock->now() + std::chrono::seconds(2);
        std::unique_lock lock(mutex);
        while (!stop.stop_requested() && clock->wait_until(lock, wake, deadline)) {
        }
      }
      if (stop.stop_requested()) return;
      const bool now = folder_away(app);
      if (now != away) announce(app);
      away = now;
    }
  });
}

namespace {
// The program's one watcher, ended at exit before the seams it reads go away.
std::jthread& PLACE_WATCHER() {
  static std::jthread watcher;
  return watcher;
}
}  // namespace

void watch_place(shell::App& app) {
  try {
    PLACE_WATCHER() = place_watcher(app, base::clock::shared_system());
  } catch (const std::exception& e) {
    base::log::warning("the library-place watcher did not start: {}", e.what());
  }
}

void stop_watching_place() {
  auto& watcher = PLACE_WATCHER();
  if (!watcher.joinable()) return;
  watcher.request_stop();
  watcher.join();
}

bool set_library_on(const shell::App& app, Library library, bool on) {
  const auto written = libraries::set_on(app, library, on);
  core::forget_issued();
  changed(app);
  return written.has_value();
}

bool reveal_library(const shell::App& app, Library library) {
  auto root = libraries::root(app, library);
  if (!root) return false;
  struct stat st {};
  if (base::files::fs()->stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (base::files::make_folders(*root)) return false;
    if (base::files::fs()->chmod(root->c_str(), 0700) != 0) return false;
  }
  return app.post([path = root->string()](shell::App& a) {
    if (auto opener = shell::opener::of(a)) (void)opener->open_path(path);
  });
}

base::json::Ordered Card::to_json() const {
  base::json::Ordered o = base::json::Ordered::object();
  o["library"] = std::string(libraries::code(library));
  const base::json::Ordered fields = base::json::to_ordered(card);
  for (const auto& [key, value] : fields.items()) o[key] = value;
  return o;
}

const base::json::Fields<Hit>& json_fields(std::type_identity<Hit>) {
  static const base::json::Fields<Hit> kFields{"Hit",
                                               {
                                                   base::json::field("library", &Hit::library),
                                                   base::json::field("id", &Hit::id),
                                                   base::json::field("step", &Hit::step),
                                               }};
  return kFields;
}

std::vector<Card> guides(const shell::App& app) {
  const auto libs = libraries::readable(app);
  std::vector<std::filesystem::path> roots;
  for (const auto& [l, root] : libs) roots.push_back(root);
  auto lists = core::cards_in(roots);
  std::vector<Card> out;
  for (std::size_t i = 0; i < lists.size(); ++i)
    for (auto& card : lists[i]) out.push_back(Card{libs[i].first, std::move(card)});
  return out;
}

std::vector<Hit> search(const shell::App& app, std::string_view query) {
  std::vector<Hit> out;
  for (const auto& [l, root] : libraries::readable(app))
    for (auto& hit : core::search(root, query)) out.push_back(Hit{l, std::move(hit.id), std::move(hit.step)});
  return out;
}

std::vector<std::string> guides_in_collection(const std::filesystem::path& root, std::string_view name) {
  std::vector<std::string> out;
  for (auto& [id, held] : store::guides_in(root))
    if (const auto* readable = std::get_if<store::Readable>(&held))
      if (recorder_core::session::manifest::Kept::collection(readable->json) == name) out.push_back(std::move(id));
  return out;
}

std::vector<std::string> guides_and_collections(const std::filesystem::path& root) {
  return collections_in(store::guides_in(root));
}

std::vector<std::string> collections_in(const std::vector<std::pair<std::string, store::FolderState>>& listing) {
  std::vector<std::string> out;
  for (const auto& [id, held] : listing)
    if (const auto* readable = std::get_if<store::Readable>(&held))
      if (auto name = recorder_core::session::manifest::Kept::collection(readable->json)) out.push_back(std::move(*name));
  return out;
}

namespace {

using recorder_core::commands::arg;
using recorder_core::commands::Call;
using recorder_core::commands::reads;
using recorder_core::commands::Result;

// A listing that fails answers an empty list, as the pages show it.
template <class F>
Result listed(std::string_view what, F&& list) {
  base::json::Ordered out = base::json::Ordered::array();
  try {
    for (const auto& item : list()) {
      if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Card>) out.push_back(item.to_json());
      else out.push_back(base::json::to_ordered(item));
    }
  } catch (const std::exception& e) {
    base::log::warning("{} answered nothing: {}", what, e.what());
    return base::json::Ordered::array();
  }
  return out;
}

}  // namespace

void register_commands(recorder_core::commands::Bodies& b) {
  b.add("set_library_on", reads(arg<Library>("library"), arg<bool>("on")),
        [](Call& c, Library library, bool on) -> Result { return base::json::Value(set_library_on(c.app, library, on)); });
  b.add("reveal_library", reads(arg<Library>("library")),
        [](Call& c, Library library) -> Result { return base::json::Value(reveal_library(c.app, library)); });
  b.add("choose_library_folder", [](Call& c) -> Result {
    try {
      auto chosen = place::choose_library_folder(c.app);
      if (!chosen) return std::unexpected(recorder_core::commands::refusal(chosen.error()));
      return base::json::Value(*chosen);
    } catch (const std::exception&) {
      return std::unexpected(recorder_core::commands::refusal(place::PlaceRefusal::notWritable));
    }
  });
  b.add("library_guides", [](Call& c) -> Result { return listed("library_guides", [&] { return guides(c.app); }); });
  b.add("search_library", reads(arg<std::string>("query")), [](Call& c, const std::string& query) -> Result {
    return listed("search_library", [&] { return search(c.app, query); });
  });
  register_edit_commands(b);
  register_saving_commands(b);
  register_viewer_commands(b);
}

}  // namespace travoline_orlumo::library
