#pragma once
// The library as the pages see it: guide cards, the view of one guide and search over a root,
// and the pictures they hand out. Pictures never travel as bytes: each is issued under a fresh
// random id and loaded through the "qxlib" scheme (`serve`) while its table holds it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/store/errors.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::library {

using Path = std::filesystem::path;

// ---- issued pictures

// A frame file of a guide folder in a library root.
struct FrameAt {
  Path root;
  std::string folder;
  std::string frame;
  bool operator==(const FrameAt&) const = default;
};

// A string hash under a seed of its own, drawn from the system's random source.
struct SeededHash {
  using is_transparent = void;
  std::uint64_t seed = 0;
  static SeededHash drawn();
  std::size_t operator()(std::string_view text) const;
};

template <class V>
using Table = std::unordered_map<std::string, V, SeededHash, std::equal_to<>>;

template <class V>
Table<V> new_table() {
  return Table<V>(0, SeededHash::drawn());
}

// The pictures issued so far, by id.
struct Issued {
  Table<FrameAt> covers = new_table<FrameAt>();
  Table<std::uint64_t> cover_saved_at = new_table<std::uint64_t>();
  Table<FrameAt> viewer_frames = new_table<FrameAt>();
  Table<std::shared_ptr<const std::string>> viewer_pictures = new_table<std::shared_ptr<const std::string>>();
};

// The one registry of the process; none until the first listing or view. Held only to copy
// or replace a table, never across a read of the disk.
struct Registry {
  std::mutex mutex;
  std::optional<Issued> issued;
};
Registry& ISSUED();

// "qxlib://localhost/" and the id.
std::string picture_url(std::string_view id);
// A fresh id for the frame into `table` (a new table, not yet in the registry); its URL.
std::string issue(Table<FrameAt>& table, const Path& root, std::string_view folder, std::string_view frame);
// Ends every URL issued so far.
void forget_issued();
// Ends the viewer's URLs; covers keep working.
void forget_viewer();
// One request of the "qxlib" scheme: the picture's WebP bytes, or 404 with nothing else.
shell::Response serve(const shell::Request& request);
shell::Response serve(shell::App& app, const shell::Request& request);

// ---- cards, search and views

struct GuideCard {
  std::string id;
  std::string title;
  std::uint64_t steps = 0;
  std::uint64_t startedAt = 0;
  std::uint64_t savedAt = 0;
  std::optional<std::string> cover;
  bool unreadable = false;
  std::optional<std::string> collection;
  bool runsHere = false;
  std::optional<manifest::Translated> translation;
  bool operator==(const GuideCard&) const = default;
};
const base::json::Fields<GuideCard>& json_fields(std::type_identity<GuideCard>);

struct StepHit {
  std::uint64_t number = 0;  // 1-based among all the manifest's steps
  std::string title;
  bool operator==(const StepHit&) const = default;
};
const base::json::Fields<StepHit>& json_fields(std::type_identity<StepHit>);

// A guide that matched; no step when its title did.
struct SearchHit {
  std::string id;
  std::optional<StepHit> step;
  bool operator==(const SearchHit&) const = default;
};

struct ViewedApp {
  std::uint64_t seq = 0;
  std::string key;
  std::string name;
  std::optional<std::string> icon;
  bool operator==(const ViewedApp&) const = default;
};
const base::json::Fields<ViewedApp>& json_fields(std::type_identity<ViewedApp>);

struct GuideView {
  std::string id;
  std::string title;
  bool zoomEnabled = true;
  std::vector<draft::DraftStep> steps;  // the shown steps only
  std::vector<ViewedApp> apps;
  base::json::Ordered to_json() const;
};

// The manifest's own title, else the default title dated from its start.
std::string title_of(const manifest::Manifest& manifest);

// The shown steps (redacted, their frame file in the folder) as draft steps, each frame
// referred to as `frame_ref` names it from the frame file's name.
std::vector<draft::DraftStep> drafted(const Path& root, std::string_view id, const manifest::Manifest& manifest,
                                      const std::function<std::string(const std::string& frame)>& frame_ref);

// The previous listing's cover ids, by (root, folder, frame file, savedAt).
using PreviousCovers = std::unordered_map<std::string, std::string, SeededHash, std::equal_to<>>;
// The key into `PreviousCovers`, written over `into`.
void cover_key(std::string& into, const Path& root, std::string_view folder, std::string_view frame,
               std::uint64_t saved_at);
struct CoverTables {
  Table<FrameAt> covers = new_table<FrameAt>();
  Table<std::uint64_t> saved_at = new_table<std::uint64_t>();
};

// One card list per root, in the order of the roots; this listing's covers replace the last.
std::vector<std::vector<GuideCard>> cards_in(const std::vector<Path>& roots);
// The cards of one root, savedAt descending, then id ascending.
std::vector<GuideCard> cards_of(const Path& root, const PreviousCovers& previous, CoverTables& tables);
// The guides whose title or one of whose steps holds the query, in listing order.
std::vector<SearchHit> search(const Path& root, std::string_view query);

// An app's icon as WebP bytes by app key; none when it cannot be made.
using IconSource = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view key)>;
// The view of a readable guide; none for anything else. Its pictures replace the last view's.
std::optional<GuideView> view(const Path& root, std::string_view id, const IconSource& icons);

// The link of the first text step numbered `seq` behind the guide's shown steps, when it opens
// the web or mail; none for anything else.
std::optional<std::string> text_step_link(const Path& root, std::string_view id, std::uint64_t seq);

// What a listing keeps of each manifest it read, by its stamp; tests and benchmarks start cold.
void forget_read_manifests();

// ---- titles, renames and copies

// The most characters of a title written into a library guide.
inline constexpr std::size_t kTitleMost = 200;
// "native.copyOf" in the language in use with the title filled, cleaned to `kTitleMost`
// characters; empty when nothing is left.
std::string copy_title(std::string_view title);
// "native.changesFrom" with the title and the device filled, cleaned the same way.
std::string changes_title(std::string_view title, std::string_view device);
// Gives the guide the title cleaned to `kTitleMost`, or none when nothing is left of it.
std::expected<void, store::StoreError> rename(const Path& root, std::string_view id, std::string_view title);
// A copy of a readable guide under a new id, titled `copy_title` of its shown title; the new id.
std::expected<std::string, store::StoreError> duplicate(const Path& root, std::string_view id);
// The same, titled `changes_title` with the device: a local version that must survive a merge.
std::expected<std::string, store::StoreError> duplicate_as_changes(const Path& root, std::string_view id,
                                                                   std::string_view device);

}  // namespace recorder_core::session::library
