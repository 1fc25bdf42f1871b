#include "recorder_core/session/library.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <span>
#include <utility>
#include <variant>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/unicode.hpp"
#include "recorder_core/scheme_path.hpp"
#include "recorder_core/schemes.hpp"
#include "recorder_core/session/library_run.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/recording/recovery.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/internal/entries.hpp"
#include "recorder_core/session/store/internal/posix.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/upload/wire.hpp"

namespace recorder_core::session::library {

namespace json = base::json;
namespace store = session::store;

// ---- issued pictures

namespace {

std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

SeededHash SeededHash::drawn() {
  std::array<std::uint8_t, 8> bytes{};
  base::ids::random_bytes(bytes);
  SeededHash h;
  std::memcpy(&h.seed, bytes.data(), bytes.size());
  return h;
}

std::size_t SeededHash::operator()(std::string_view text) const {
  std::uint64_t h = mixed(seed ^ (text.size() * 0x9e3779b97f4a7c15ULL));
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    h = mixed(h ^ word);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text.data() + at, text.size() - at);
  return static_cast<std::size_t>(mixed(h ^ tail ^ seed));
}

Registry& ISSUED() {
  static Registry registry;
  return registry;
}

std::string picture_url(std::string_view id) {
  return std::string(schemes::kLibraryFrame) + "://localhost/" + std::string(id);
}

std::string issue(Table<FrameAt>& table, const Path& root, std::string_view folder, std::string_view frame) {
  std::string id = base::ids::random_id();
  while (table.contains(id)) id = base::ids::random_id();
  table.insert_or_assign(id, FrameAt{root, std::string(folder), std::string(frame)});
  return picture_url(id);
}

void forget_issued() {
  std::lock_guard lock(ISSUED().mutex);
  ISSUED().issued.reset();
}

void forget_viewer() {
  std::lock_guard lock(ISSUED().mutex);
  if (!ISSUED().issued) return;
  ISSUED().issued->viewer_frames.clear();
  ISSUED().issued->viewer_pictures.clear();
}

shell::Response serve(const shell::Request& request) {
  const std::string_view id = request_path(request.url);
  std::optional<FrameAt> frame;
  {
    std::lock_guard lock(ISSUED().mutex);
    if (const auto& issued = ISSUED().issued) {
      if (auto it = issued->covers.find(id); it != issued->covers.end()) frame = it->second;
      else if (auto at = issued->viewer_frames.find(id); at != issued->viewer_frames.end()) frame = at->second;
    }
  }
  shell::Response found{200, {{"Content-Type", "image/webp"}, {"Cache-Control", "no-store"}}, {}};
  if (frame) {
    // Read after the lock is gone, never through a link, never past the frame cap.
    auto path = store::guide_frame(frame->root, frame->folder, frame->frame);
    if (!path) return shell::Response{404, {}, {}};
    auto bytes = base::files::read_whole(*path, store::entries::kFrameRead);
    if (!bytes) return shell::Response{404, {}, {}};
    found.body = std::move(*bytes);
    return found;
  }
  std::shared_ptr<const std::string> picture;
  {
    std::lock_guard lock(ISSUED().mutex);
    if (const auto& issued = ISSUED().issued)
      if (auto it = issued->viewer_pictures.find(id); it != issued->viewer_pictures.end()) picture = it->second;
  }
  if (!picture) return shell::Response{404, {}, {}};
  found.body = *picture;
  return found;
}

shell::Response serve(shell::App&, const shell::Request& request) { return serve(request); }

// ---- records

const json::Fields<GuideCard>& json_fields(std::type_identity<GuideCard>) {
  static const json::Fields<GuideCard> kFields{"GuideCard",
                                               {
                                                   json::field("id", &GuideCard::id),
                                                   json::field("title", &GuideCard::title),
                                                   json::field("steps", &GuideCard::steps),
                                                   json::field("startedAt", &GuideCard::startedAt),
                                                   json::field("savedAt", &GuideCard::savedAt),
                                                   json::field("cover", &GuideCard::cover),
                                                   json::field("unreadable", &GuideCard::unreadable),
                                                   json::field("collection", &GuideCard::collection),
                                                   json::field("runsHere", &GuideCard::runsHere),
                                                   json::field("translation", &GuideCard::translation),
                                               }};
  return kFields;
}

const json::Fields<StepHit>& json_fields(std::type_identity<StepHit>) {
  static const json::Fields<StepHit> kFields{"StepHit",
                                             {
                                                 json::field("number", &StepHit::number),
                                                 json::field("title", &StepHit::title),
                                             }};
  return kFields;
}

const json::Fields<ViewedApp>& json_fields(std::type_identity<ViewedApp>) {
  static const json::Fields<ViewedApp> kFields{"ViewedApp",
                                               {
                                                   json::field("seq", &ViewedApp::seq),
                                                   json::field("key", &ViewedApp::key),
                                                   json::field("name", &ViewedApp::name),
                                                   json::field("icon", &ViewedApp::icon),
                                               }};
  return kFields;
}

json::Ordered GuideView::to_json() const {
  json::Ordered o = json::Ordered::object();
  o["id"] = id;
  o["title"] = title;
  o["zoomEnabled"] = zoomEnabled;
  o["steps"] = draft::to_json(steps);
  json::Ordered list = json::Ordered::array();
  for (const ViewedApp& app : apps) list.push_back(json::to_ordered(app));
  o["apps"] = std::move(list);
  return o;
}

std::string title_of(const manifest::Manifest& manifest) {
  if (manifest.recording.title) return *manifest.recording.title;
  return upload::wire::default_title(manifest.recording.startedAt);
}

std::vector<draft::DraftStep> drafted(const Path& root, std::string_view id, const manifest::Manifest& manifest,
                                      const std::function<std::string(const std::string& frame)>& frame_ref) {
  std::vector<std::string> shown;
  for (const manifest::Step& step : manifest.steps)
    if (step.redacted && store::guide_frame(root, id, step.frame.file)) shown.push_back(step.frame.file);
  auto has_frame = [&](const std::string& frame) { return std::ranges::find(shown, frame) != shown.end(); };
  auto back = recording::reviewed(root / std::string(id), manifest, has_frame);
  for (std::size_t i = 0; i < back.draft.steps.size() && i < back.frames.size(); ++i)
    back.draft.steps[i].frame.url = frame_ref(back.frames[i]);
  return std::move(back.draft.steps);
}

void cover_key(std::string& into, const Path& root, std::string_view folder, std::string_view frame,
               std::uint64_t saved_at) {
  into.assign(root.native());
  into.push_back('\0');
  into.append(folder);
  into.push_back('\0');
  into.append(frame);
  into.push_back('\0');
  into.append(std::to_string(saved_at));
}

// ---- what a listing keeps of each manifest

namespace {

// One step as search looks at it: its shown title, both lowered texts.
struct Searched {
  std::string title;
  std::string lowered_title;
  std::optional<std::string> lowered_description;
};

// What one read of a listed guide's manifest gave.
struct Summary {
  bool readable = false;
  GuideCard card;  // all but id, savedAt and cover
  std::optional<std::string> cover_frame;  // the first redacted step's
  std::string lowered_title;
  std::vector<Searched> steps;
};

Summary summary_of(const store::FolderState& held) {
  Summary s;
  const auto* readable = std::get_if<store::Readable>(&held);
  if (!readable) {
    s.card.unreadable = true;
    return s;
  }
  const manifest::Manifest& m = readable->manifest;
  s.readable = true;
  s.card.title = title_of(m);
  for (const manifest::Step& step : m.steps) s.card.steps += 1 + step.after.size();
  s.card.startedAt = m.recording.startedAt;
  s.card.collection = manifest::Kept::collection(readable->json);
  s.card.translation = manifest::Kept::translation(readable->json);
  s.card.runsHere = library_run::runs_here(m);
  for (const manifest::Step& step : m.steps)
    if (step.redacted) {
      s.cover_frame = step.frame.file;
      break;
    }
  s.lowered_title = base::unicode::to_lower(s.card.title);
  s.steps.reserve(m.steps.size());
  for (const manifest::Step& step : m.steps) {
    Searched searched;
    searched.title = step.rename ? *step.rename : step.title;
    searched.lowered_title = base::unicode::to_lower(searched.title);
    if (const auto& description = step.bubble ? step.bubble : step.description)
      searched.lowered_description = base::unicode::to_lower(*description);
    s.steps.push_back(std::move(searched));
  }
  return s;
}

struct Kept {
  store::ManifestStamp stamp;
  std::shared_ptr<const Summary> summary;
};
using KeptFolders = std::unordered_map<std::string, Kept>;

struct KeptRoots {
  std::mutex mutex;
  std::map<Path, KeptFolders> roots;
};
KeptRoots& KEPT() {
  static KeptRoots kept;
  return kept;
}

struct Listed {
  std::string id;
  std::optional<std::uint64_t> saved_at;
  std::shared_ptr<const Summary> summary;
};

// The root's readable and unreadable guides in listing order. A manifest whose stamp is the
// one read before is not read again; the lock is looked at every time.
std::vector<Listed> listed_in(const Path& root) {
  KeptFolders before;
  {
    std::lock_guard lock(KEPT().mutex);
    if (auto it = KEPT().roots.find(root); it != KEPT().roots.end()) before = std::move(it->second);
  }
  KeptFolders now;
  std::vector<Listed> out;
  for (std::string& id : store::guide_folders(root)) {
    const Path folder = root / id;
    if (store::posix::is_held(folder / store::kLockName)) continue;
    auto stamp = store::manifest_stamp_in(folder);
    std::shared_ptr<const Summary> summary;
    if (auto it = before.find(id); stamp && it != before.end() && it->second.stamp == *stamp) {
      summary = it->second.summary;
    } else {
      store::FolderState held = store::held_in(folder);
      if (!std::holds_alternative<store::Readable>(held) && !std::holds_alternative<store::Unreadable>(held)) continue;
      summary = std::make_shared<const Summary>(summary_of(held));
    }
    if (stamp) now.insert_or_assign(id, Kept{*stamp, summary});
    out.push_back(Listed{std::move(id), stamp ? stamp->saved_at : std::nullopt, std::move(summary)});
  }
  {
    std::lock_guard lock(KEPT().mutex);
    KEPT().roots.insert_or_assign(root, std::move(now));
  }
  return out;
}

}  // namespace

void forget_read_manifests() {
  std::lock_guard lock(KEPT().mutex);
  KEPT().roots.clear();
}

std::vector<GuideCard> cards_of(const Path& root, const PreviousCovers& previous, CoverTables& tables) {
  std::vector<GuideCard> cards;
  std::string key;
  for (Listed& l : listed_in(root)) {
    GuideCard card = l.summary->card;
    card.id = std::move(l.id);
    if (!l.summary->readable) {
      card.savedAt = l.saved_at.value_or(0);
      cards.push_back(std::move(card));
      continue;
    }
    card.savedAt = l.saved_at.value_or(card.startedAt);
    // The folder was found a guide folder by this listing; only the frame is looked at.
    const auto& frame = l.summary->cover_frame;
    if (frame && store::names_a_frame(*frame) && store::entries::is_regular_file(root / card.id / *frame)) {
      std::string id;
      cover_key(key, root, card.id, *frame, card.savedAt);
      if (auto it = previous.find(std::string_view(key)); it != previous.end()) id = it->second;
      while (id.empty() || tables.covers.contains(id)) id = base::ids::random_id();
      tables.covers.insert_or_assign(id, FrameAt{root, card.id, *frame});
      tables.saved_at.insert_or_assign(id, card.savedAt);
      card.cover = picture_url(id);
    }
    cards.push_back(std::move(card));
  }
  std::stable_sort(cards.begin(), cards.end(), [](const GuideCard& a, const GuideCard& b) {
    if (a.savedAt != b.savedAt) return a.savedAt > b.savedAt;
    return a.id < b.id;
  });
  return cards;
}

std::vector<std::vector<GuideCard>> cards_in(const std::vector<Path>& roots) {
  PreviousCovers previous(0, SeededHash::drawn());
  {
    std::lock_guard lock(ISSUED().mutex);
    if (const auto& issued = ISSUED().issued) {
      previous.reserve(issued->covers.size());
      std::string key;
      for (const auto& [id, at] : issued->covers)
        if (auto saved = issued->cover_saved_at.find(id); saved != issued->cover_saved_at.end()) {
          cover_key(key, at.root, at.folder, at.frame, saved->second);
          previous.emplace(key, id);
        }
    }
  }
  CoverTables tables;
  tables.covers.reserve(previous.size());
  tables.saved_at.reserve(previous.size());
  std::vector<std::vector<GuideCard>> out;
  out.reserve(roots.size());
  for (const Path& root : roots) out.push_back(cards_of(root, previous, tables));
  {
    std::lock_guard lock(ISSUED().mutex);
    if (!ISSUED().issued) ISSUED().issued.emplace();
    ISSUED().issued->covers = std::move(tables.covers);
    ISSUED().issued->cover_saved_at = std::move(tables.saved_at);
  }
  return out;
}

std::vector<SearchHit> search(const Path& root, std::string_view query) {
  const std::string q = base::unicode::to_lower(base::unicode::trim(query));
  if (q.empty()) return {};
  std::vector<SearchHit> hits;
  for (Listed& l : listed_in(root)) {
    const Summary& s = *l.summary;
    if (!s.readable) continue;
    if (s.lowered_title.find(q) != std::string::npos) {
      hits.push_back(SearchHit{std::move(l.id), std::nullopt});
      continue;
    }
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      const Searched& step = s.steps[i];
      const bool found = step.lowered_title.find(q) != std::string::npos ||
                         (step.lowered_description && step.lowered_description->find(q) != std::string::npos);
      if (!found) continue;
      hits.push_back(SearchHit{std::move(l.id), StepHit{i + 1, step.title}});
      break;
    }
  }
  return hits;
}

std::optional<GuideView> view(const Path& root, std::string_view id, const IconSource& icons) {
  auto held = store::guide_held(root, id);
  if (!held) return std::nullopt;
  auto* readable = std::get_if<store::Readable>(&*held);
  if (!readable) return std::nullopt;
  const manifest::Manifest& m = readable->manifest;
  Table<FrameAt> frames = new_table<FrameAt>();
  Table<std::shared_ptr<const std::string>> pictures = new_table<std::shared_ptr<const std::string>>();
  GuideView out;
  out.id = std::string(id);
  out.title = title_of(m);
  out.zoomEnabled = m.recording.zoomEnabled;
  out.steps = drafted(root, id, m, [&](const std::string& frame) { return issue(frames, root, id, frame); });
  std::map<std::string, std::optional<std::string>, std::less<>> icon_of;
  for (const draft::DraftStep& step : out.steps) {
    json::Value metadata = upload::wire::metadata_of(step, m.recording.system);
    if (!metadata.is_object() || !metadata.contains("app")) continue;
    const json::Value& app = metadata["app"];
    if (!app.is_object() || !app.contains("key") || !app.contains("name")) continue;
    if (!app["key"].is_string() || !app["name"].is_string()) continue;
    const std::string key = app["key"].get<std::string>();
    auto it = icon_of.find(key);
    if (it == icon_of.end()) {
      std::optional<std::string> url;
      if (auto bytes = icons ? icons(key) : std::nullopt) {
        std::string picture_id = base::ids::random_id();
        while (pictures.contains(picture_id)) picture_id = base::ids::random_id();
        pictures.insert_or_assign(picture_id, std::make_shared<const std::string>(bytes->begin(), bytes->end()));
        url = picture_url(picture_id);
      }
      it = icon_of.emplace(key, std::move(url)).first;
    }
    out.apps.push_back(ViewedApp{step.seq, key, app["name"].get<std::string>(), it->second});
  }
  {
    std::lock_guard lock(ISSUED().mutex);
    if (!ISSUED().issued) ISSUED().issued.emplace();
    ISSUED().issued->viewer_frames = std::move(frames);
    ISSUED().issued->viewer_pictures = std::move(pictures);
  }
  return out;
}

std::optional<std::string> text_step_link(const Path& root, std::string_view id, std::uint64_t seq) {
  auto held = store::guide_held(root, id);
  if (!held) return std::nullopt;
  const auto* readable = std::get_if<store::Readable>(&*held);
  if (!readable) return std::nullopt;
  for (const draft::DraftStep& step : drafted(root, id, readable->manifest, [](const std::string&) { return ""; }))
    for (const extras::TextStep& text : step.after) {
      if (text.seq != seq) continue;
      if (!text.link || !extras::opens_web_or_mail(text.link->url)) return std::nullopt;
      return text.link->url;
    }
  return std::nullopt;
}

}  // namespace recorder_core::session::library
