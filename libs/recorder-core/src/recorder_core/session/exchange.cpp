#include "recorder_core/session/exchange.hpp"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "recorder_core/own_files.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/recording/recovery.hpp"
#include "recorder_core/session/store/internal/entries.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/upload/wire.hpp"

namespace recorder_core::session::exchange {

namespace {

struct Held {
  std::mutex mutex;
  std::map<std::pair<std::filesystem::path, std::string>, Outgoing> guides;
  std::vector<Filed> filed;
  std::optional<std::string> refused_title;
  std::optional<std::size_t> filings_left;
};

Held& held() {
  static Held h;
  return h;
}

}  // namespace

namespace {

constexpr std::string_view kNotGiven = "the guide is not given out";

// The guide folder as a reviewed draft: every step's frame must be there, a regular file.
std::optional<Outgoing> read_guide(const std::filesystem::path& root, std::string_view id) {
  if (!store::is_id(id)) return std::nullopt;
  const std::filesystem::path folder = root / std::string(id);
  // A regular file, never through a link, no larger than any manifest the store reads.
  const std::filesystem::path file = folder / store::kManifestName;
  auto bytes = own_files::read(file, {.follow = base::files::Follow::no, .at_most = store::kManifestMaxBytes},
                               kNotGiven);
  if (!bytes) return std::nullopt;
  auto loaded = manifest::parse(*bytes);
  if (!loaded) {
    own_files::not_used(file, "not a guide's manifest", kNotGiven);
    return std::nullopt;
  }
  if (loaded->manifest.is_discarded()) return std::nullopt;
  const manifest::Manifest& m = loaded->manifest;
  bool whole = true;
  auto back = recording::reviewed(folder, m, [&](const std::string& frame) {
    std::error_code ec;
    const bool there = std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / frame, ec));
    whole = whole && there;
    return there;
  });
  if (!whole) return std::nullopt;
  Outgoing out;
  out.title = m.recording.title.value_or(upload::wire::default_title(m.recording.startedAt));
  out.steps = std::move(back.draft.steps);
  const auto repairs = manifest::repairs(*bytes);
  for (const auto& step : out.steps) {
    std::optional<base::json::Value> repair;
    for (const auto& [seq, value] : repairs)
      if (seq == step.seq) repair = value;
    out.repairs.push_back(std::move(repair));
  }
  out.system = m.recording.system;
  out.collection = manifest::Kept::collection(loaded->json);
  out.zoom_enabled = m.recording.zoomEnabled;
  return out;
}

}  // namespace

std::optional<Outgoing> outgoing(const std::filesystem::path& root, std::string_view id) {
  {
    std::lock_guard lock(held().mutex);
    auto it = held().guides.find({root, std::string(id)});
    if (it != held().guides.end()) return it->second;
  }
  return read_guide(root, id);
}

void put_outgoing(const std::filesystem::path& root, std::string_view id, Outgoing guide) {
  std::lock_guard lock(held().mutex);
  held().guides.insert_or_assign({root, std::string(id)}, std::move(guide));
}

std::expected<Prepared, IncomingError> prepare_incoming(Incoming guide, std::int64_t now_ms) {
  (void)now_ms;
  if (guide.steps.empty()) return std::unexpected(IncomingError{IncomingError::Kind::noSteps});
  {
    std::lock_guard lock(held().mutex);
    if (held().refused_title == guide.title) return std::unexpected(IncomingError{IncomingError::Kind::frame});
  }
  Prepared p;
  for (std::size_t i = 0; i < guide.steps.size(); ++i) {
    const auto& frame = guide.steps[i].frame;
    if (!frame.bytes || frame.width == 0 || frame.height == 0)
      return std::unexpected(IncomingError{IncomingError::Kind::frame, i});
    p.frames.emplace_back(i + 1, frame.bytes);
  }
  p.id = guide.id;
  p.guide = std::move(guide);
  return p;
}

std::expected<std::string, IncomingError> file_prepared(const std::filesystem::path& root, Prepared prepared,
                                                        bool replace) {
  std::lock_guard lock(held().mutex);
  Held& h = held();
  if (h.filings_left) {
    if (*h.filings_left == 0) return std::unexpected(IncomingError{IncomingError::Kind::notWritten});
    --*h.filings_left;
  }
  // The id the store would choose: the wanted one when free or to be replaced. A name that
  // cannot be looked at is neither free nor taken: the filing fails.
  const auto is_free = [&](const std::string& id) -> std::expected<bool, IncomingError> {
    for (const Filed& f : h.filed)
      if (f.root == root && f.id == id) return false;
    auto present = store::entries::presence(root / id);
    if (!present) return std::unexpected(IncomingError{IncomingError::Kind::notWritten});
    return !*present;
  };
  std::string id;
  if (prepared.id && store::is_id(*prepared.id)) {
    bool wanted_free = replace;
    if (!replace) BASE_ASSIGN(wanted_free, is_free(*prepared.id));
    if (wanted_free) id = *prepared.id;
  }
  while (id.empty()) {
    std::string candidate = store::random_id();
    BASE_TAKE(candidate_free, is_free(candidate));
    if (candidate_free) id = std::move(candidate);
  }
  h.filed.push_back(Filed{root, id, replace, std::move(prepared.guide)});
  return id;
}

std::expected<std::string, IncomingError> file_incoming(const std::filesystem::path& root, Incoming guide,
                                                        std::int64_t now_ms, bool replace) {
  auto prepared = prepare_incoming(std::move(guide), now_ms);
  if (!prepared) return std::unexpected(prepared.error());
  return file_prepared(root, std::move(*prepared), replace);
}

std::vector<Filed> filed_for_tests() {
  std::lock_guard lock(held().mutex);
  return held().filed;
}

void refuse_prepare_for_tests(std::optional<std::string> title) {
  std::lock_guard lock(held().mutex);
  held().refused_title = std::move(title);
}

void refuse_filing_after_for_tests(std::optional<std::size_t> count) {
  std::lock_guard lock(held().mutex);
  held().filings_left = count;
}

void clear_for_tests() {
  std::lock_guard lock(held().mutex);
  held().guides.clear();
  held().filed.clear();
  held().refused_title.reset();
  held().filings_left.reset();
}

}  // namespace recorder_core::session::exchange
