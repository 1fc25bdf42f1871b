// One sync pass over the server's guide list and the working copy, and the operations it picks
// for each guide: fetch, publish, keep both and the merge.
#include <chrono>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <variant>

#include "base/log.hpp"
#include "pqz/contract.hpp"
#include "pqz/read.hpp"
#include "pqz/time.hpp"
#include "recorder_core/session/exchange.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "travoline_orlumo/merge.hpp"
#include "travoline_orlumo/pqz_export.hpp"
#include "travoline_orlumo/pqz_import.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

namespace {

namespace lc = library_client;
namespace store = recorder_core::session::store;
namespace exchange = recorder_core::session::exchange;
using lc::wire::Etag;
using lc::wire::GuideId;

// The failures that end a pass wherever an upload meets them.
bool stops_the_pass(const Failure& failure) {
  return std::holds_alternative<Failure::NotPaired>(failure.kind) ||
         std::holds_alternative<Failure::Unreachable>(failure.kind) ||
         std::holds_alternative<Failure::NotTheServer>(failure.kind);
}

// A local write under the pairing the pass began with; false (and the pass stale) once it is gone.
bool write_under_pairing(Sync& sync, const std::function<void()>& write) {
  if (sync.stale) return false;
  if (!sync.under_pairing(write)) sync.stale = true;
  return !sync.stale;
}

// Whether the guide's folder still stands as this pass last read or wrote it, asked under the
// guide's lock before it is replaced or removed. A folder another process holds, or one a newer
// program wrote, is never replaced; a save that came meanwhile waits for the next pass.
bool still_as_seen(const Sync& sync, const std::string& id) {
  auto state = store::guide_held(sync.root, id);
  if (state) {
    if (std::holds_alternative<store::InUse>(*state)) return false;
    if (auto* unreadable = std::get_if<store::Unreadable>(&*state);
        unreadable && unreadable->reason == recorder_core::session::manifest::Unreadable::newer)
      return false;
  }
  auto seen = sync.seen.find(id);
  if (seen == sync.seen.end()) return !(state && std::holds_alternative<store::Readable>(*state));
  return store::manifest_stamp(sync.root, id) == seen->second;
}

enum class Filed { yes, no, moved_on };

// Files the guide under its id, replacing the folder only while it stands as seen.
Filed file_guarded(Sync& sync, const std::string& id, exchange::Incoming guide) {
  guide.id = id;
  bool moved_on = false;
  std::expected<std::string, exchange::IncomingError> filed = std::unexpected(exchange::IncomingError{});
  const auto holds = [&] {
    const bool ok = still_as_seen(sync, id);
    moved_on = !ok;
    return ok;
  };
  if (!write_under_pairing(sync, [&] {
        filed = exchange::file_incoming(sync.root, std::move(guide), static_cast<std::int64_t>(now_ms()), true, holds);
      }))
    return Filed::no;
  if (moved_on) return Filed::moved_on;
  if (!filed) return Filed::no;
  sync.seen[id] = store::manifest_stamp(sync.root, id);
  return Filed::yes;
}

void agree_on(Sync& sync, const std::string& id, const pqz::doc::Guide& guide) {
  (void)write_under_pairing(sync, [&] { keep_agreed(sync.root, id, guide); });
}

std::optional<std::uint64_t> saved_now(const Sync& sync, const std::string& id) {
  auto it = sync.seen.find(id);
  if (it == sync.seen.end() || !it->second) return std::nullopt;
  return it->second->saved_at;
}

// The downloaded version in place of the local one; true when it was filed.
bool file_fetched(Sync& sync, const GuideId& id, const lc::client::Download& download) {
  auto incoming = pqz_import::incoming_from(download.bytes);
  if (!incoming || incoming->empty()) return false;
  std::size_t pick = 0;
  for (std::size_t i = 0; i < incoming->size(); ++i)
    if ((*incoming)[i].id == id.text()) {
      pick = i;
      break;
    }
  if (file_guarded(sync, id.text(), std::move((*incoming)[pick])) != Filed::yes) return false;
  (*sync.guides)[id.text()] = InStep{download.etag.text(), saved_now(sync, id.text()), false, false};
  pqz::read::MemorySource source{std::span<const std::uint8_t>(download.bytes)};
  if (auto package = pqz::read::read(source); package && !package->guides.empty())
    agree_on(sync, id.text(), package->guides.front().guide);
  return true;
}

std::expected<bool, Failure> fetched(Sync& sync, const GuideId& id) {
  auto download = sync.client->get(id);
  if (!download) return std::unexpected(download.error());
  return file_fetched(sync, id, *download);
}

// Gives the guide's steps their uids; false when a save came after this pass read the guide.
bool tagged_as_seen(Sync& sync, const std::string& id) {
  auto seen = sync.seen.find(id);
  if (seen != sync.seen.end() && store::manifest_stamp(sync.root, id) != seen->second) return false;
  std::expected<bool, store::StoreError> rewritten = false;
  if (!write_under_pairing(sync, [&] { rewritten = store::tag_guide_steps(sync.root, id); })) return false;
  if (rewritten && *rewritten) sync.seen[id] = store::manifest_stamp(sync.root, id);
  return true;
}

// Ours: the local guide in archive form with its frames' bytes.
std::optional<merge::Version> ours_of(const Sync& sync, const std::string& id) {
  auto exported = pqz_export::guide_of(sync.root, id);
  if (!exported) return std::nullopt;
  merge::Version v;
  v.guide = exported->input.doc.guide;
  for (const auto& frame : exported->input.frames) {
    if (!frame) {
      v.frames.emplace_back();
      continue;
    }
    std::string held;
    auto bytes = frame->bytes(held);
    if (!bytes || exported->unreadable->load()) return std::nullopt;
    v.frames.emplace_back(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  return v;
}

std::optional<std::vector<std::uint8_t>> archive_of(const merge::Version& v) {
  pqz::write::GuideInput input;
  input.doc.schema_version = pqz::contract::contract().schema_version;
  input.doc.exported_at = pqz::time::iso_timestamp(std::chrono::system_clock::now());
  input.doc.guide = v.guide;
  for (const auto& frame : v.frames) {
    if (frame)
      input.frames.emplace_back(pqz::write::Frame(
          pqz::write::Bytes(reinterpret_cast<const std::uint8_t*>(frame->data()), frame->size())));
    else
      input.frames.emplace_back(std::nullopt);
  }
  auto bytes = pqz_export::bytes_of_input(input);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

lc::body::Buffer buffer_of(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace

std::expected<void, Failure> fetch(Sync& sync, const GuideId& id) {
  auto done = fetched(sync, id);
  if (!done) return std::unexpected(done.error());
  return {};
}

Passed publish(Sync& sync, const GuideId& id, const std::optional<Etag>& held) {
  const std::string& text = id.text();
  if (!tagged_as_seen(sync, text) && sync.stale) return false;
  // Read before the archive is built: a save during the upload leaves the guide changed here.
  sync.seen[text] = store::manifest_stamp(sync.root, text);
  const auto saved = saved_now(sync, text);
  auto exported = pqz_export::guide_of(sync.root, text);
  if (!exported) return false;
  const pqz::doc::Guide uploaded = exported->input.doc.guide;
  auto bytes = pqz_export::bytes_of_input(exported->input);
  if (!bytes || exported->unreadable->load()) return false;
  if (!write_under_pairing(sync, [] {})) return false;
  auto answer = sync.client->put(id, buffer_of(std::move(*bytes)), held);
  if (answer) {
    (*sync.guides)[text] = InStep{answer->etag.text(), saved, false, false};
    agree_on(sync, text, uploaded);
    return false;
  }
  if (std::holds_alternative<Failure::Changed>(answer.error().kind)) {
    auto both = keep_both(sync, id);
    if (!both) return std::unexpected(both.error());
    return true;
  }
  if (stops_the_pass(answer.error())) return std::unexpected(answer.error());
  base::log::info("a guide's upload was turned down, tried again next pass: {}", lc::error::describe(answer.error()));
  return false;
}

std::expected<MergeMade, Failure> merged(Sync& sync, const GuideId& id) {
  const std::string& text = id.text();
  MergeMade made;
  auto base = agreed(sync.root, text);
  if (!base) return made;
  if (!tagged_as_seen(sync, text)) {
    if (!sync.stale) made.outcome = MergeOutcome::waits;
    return made;
  }
  auto ours = ours_of(sync, text);
  if (!ours) return made;
  if (!write_under_pairing(sync, [] {})) return made;
  auto download = sync.client->get(id);
  if (!download) return std::unexpected(download.error());
  made.theirs = *download;

  pqz::read::MemorySource source{std::span<const std::uint8_t>(download->bytes)};
  auto package = pqz::read::read(source);
  if (!package || package->guides.empty()) return made;
  const pqz::doc::Guide their_guide = package->guides.front().guide;
  merge::Version theirs{their_guide, merge::frames_of(their_guide, *package)};
  auto result = merge::merge(*base, std::move(*ours), std::move(theirs));
  if (!result) return made;
  auto bytes = archive_of(*result);
  if (!bytes) return made;
  auto incoming = pqz_import::incoming_from(*bytes);
  if (!incoming || incoming->empty()) return made;
  switch (file_guarded(sync, text, std::move(incoming->back()))) {
    case Filed::no: return made;
    case Filed::moved_on:
      made.outcome = MergeOutcome::waits;
      return made;
    case Filed::yes: break;
  }
  made.outcome = MergeOutcome::stored;
  // The merged version is here; the server still holds theirs.
  (*sync.guides)[text] = InStep{download->etag.text(), std::nullopt, false, false};
  agree_on(sync, text, their_guide);
  if (!write_under_pairing(sync, [] {})) return made;
  auto answer = sync.client->put(id, buffer_of(std::move(*bytes)), download->etag);
  if (answer) {
    (*sync.guides)[text] = InStep{answer->etag.text(), saved_now(sync, text), false, false};
    agree_on(sync, text, result->guide);
    return made;
  }
  if (stops_the_pass(answer.error())) return std::unexpected(answer.error());
  return made;
}

std::expected<void, Failure> keep_both(Sync& sync, const GuideId& id) {
  auto made = merged(sync, id);
  if (!made) return std::unexpected(made.error());
  if (sync.stale || made->outcome != MergeOutcome::none) return {};
  std::optional<lc::client::Download> download = std::move(made->theirs);
  if (!download) {
    auto got = sync.client->get(id);
    if (!got) return std::unexpected(got.error());
    download = std::move(*got);
  }
  // Nothing is copied for a version that could not be taken anyway.
  auto incoming = pqz_import::incoming_from(download->bytes);
  if (!incoming || incoming->empty()) return {};
  std::expected<std::string, store::StoreError> copy = std::unexpected(store::StoreError(store::StoreError::Kind::ScreenshotNotSaved));
  if (!write_under_pairing(sync, [&] {
        copy = recorder_core::session::library::duplicate_as_changes(sync.root, id.text(), sync.device);
      }))
    return {};
  // Without the copy the local edits would be lost: the guide waits for the next pass.
  if (!copy) {
    base::log::warning("a guide changed on both sides was not copied: {}", copy.error().message());
    return {};
  }
  (void)file_fetched(sync, id, *download);
  return {};
}

Passed pass(Sync& sync) {
  auto list = sync.client->list();
  if (!list) return std::unexpected(list.error());
  std::map<std::string, lc::wire::GuideSummary> on_server;
  for (lc::wire::GuideSummary& summary : *list) on_server.insert_or_assign(summary.id.text(), std::move(summary));

  std::vector<std::string> local;
  std::set<std::string, std::less<>> listed;
  for (const auto& [id, state] : store::guides_in(sync.root)) {
    if (!std::holds_alternative<store::Readable>(state)) continue;
    local.push_back(id);
    listed.insert(id);
  }

  bool changed_copy = false;
  auto& guides = *sync.guides;
  for (const std::string& text : local) {
    if (sync.stale) return changed_copy;
    auto id = GuideId::parse(text);
    if (!id) continue;
    if (sync.editing && sync.editing(text)) continue;
    sync.seen[text] = store::manifest_stamp(sync.root, text);
    const auto saved = saved_now(sync, text);
    auto record = guides.find(text);
    const bool changed_here = record == guides.end() || record->second.savedAt != saved;
    auto server = on_server.find(text);

    if (server != on_server.end()) {
      if (record == guides.end()) {
        if (auto both = keep_both(sync, *id); !both) return std::unexpected(both.error());
        changed_copy = true;
      } else if (record->second.etag == server->second.etag.text()) {
        if (!changed_here) continue;
        auto up = publish(sync, *id, server->second.etag);
        if (!up) return std::unexpected(up.error());
        changed_copy = changed_copy || *up;
      } else if (!changed_here) {
        auto done = fetched(sync, *id);
        if (!done) return std::unexpected(done.error());
        changed_copy = changed_copy || *done;
      } else {
        // Edits made here after the server deleted the guide are kept too when it comes back.
        if (auto both = keep_both(sync, *id); !both) return std::unexpected(both.error());
        changed_copy = true;
      }
      continue;
    }

    if (record == guides.end() || !record->second.etag) {
      if (record != guides.end() && record->second.keptHere && !changed_here) continue;
      auto up = publish(sync, *id, std::nullopt);
      if (!up) return std::unexpected(up.error());
      changed_copy = changed_copy || *up;
    } else if (changed_here) {
      record->second = InStep{std::nullopt, saved, false, true};
    } else {
      std::expected<void, store::StoreError> removed = std::unexpected(store::StoreError(store::StoreError::Kind::ScreenshotsNotDeleted));
      if (!write_under_pairing(sync, [&] {
            removed = store::delete_guide_while(sync.root, text, [&] { return still_as_seen(sync, text); });
          }))
        return changed_copy;
      if (removed) {
        guides.erase(text);
        sync.seen.erase(text);
        changed_copy = true;
      }
    }
  }

  for (const auto& [text, summary] : on_server) {
    if (sync.stale) return changed_copy;
    if (listed.contains(text)) continue;
    auto id = GuideId::parse(text);
    if (!id) continue;
    auto record = guides.find(text);
    if (record != guides.end() && !record->second.deleted && sync.editing && sync.editing(text)) continue;
    if (record != guides.end() && record->second.deleted && record->second.etag == summary.etag.text()) {
      if (!write_under_pairing(sync, [] {})) return changed_copy;
      auto removed = sync.client->remove(*id, summary.etag);
      if (removed || std::holds_alternative<Failure::NotFound>(removed.error().kind)) {
        guides.erase(text);
        continue;
      }
      if (!std::holds_alternative<Failure::Changed>(removed.error().kind)) return std::unexpected(removed.error());
    }
    auto done = fetched(sync, *id);
    if (!done) return std::unexpected(done.error());
    changed_copy = changed_copy || *done;
  }

  if (sync.stale) return changed_copy;
  std::erase_if(guides, [&](const auto& entry) { return entry.second.deleted && !on_server.contains(entry.first); });
  return changed_copy;
}

}  // namespace travoline_orlumo::server
