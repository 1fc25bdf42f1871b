#include "travoline_orlumo/pqz_export.hpp"

#include <sys/stat.h>

#include <chrono>
#include <set>
#include <span>
#include <variant>

#include "base/expected.hpp"
#include "base/ascii.hpp"
#include "base/files.hpp"
#include "pqz/contract.hpp"
#include "pqz/doc.hpp"
#include "pqz/time.hpp"
#include "recorder_core/capture/bubble.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/extras_json.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/upload/gate.hpp"
#include "recorder_core/upload/wire.hpp"

namespace travoline_orlumo::pqz_export {

namespace json = base::json;
namespace exchange = recorder_core::session::exchange;
namespace extras = recorder_core::session::extras;
namespace gate = recorder_core::upload::gate;
namespace store = recorder_core::session::store;
namespace wire = recorder_core::upload::wire;
using recorder_core::session::draft::DraftStep;

json::Ordered Refused::to_json() const {
  json::Ordered o = json::Ordered::object();
  o["why"] = std::string(code(why));
  o["guide"] = guide ? json::Ordered(*guide) : json::Ordered(nullptr);
  return o;
}

std::expected<exchange::Outgoing, ExportError> outgoing_of(const std::filesystem::path& root, std::string_view id) {
  if (!store::is_id(id)) return std::unexpected(ExportError::noSuchGuide);
  if (auto out = exchange::outgoing(root, id)) return std::move(*out);
  // A guide that reads but does not come back whole is kept from leaving, not called missing.
  auto held = store::guide_held(root, id);
  if (held && std::holds_alternative<store::Readable>(*held)) return std::unexpected(ExportError::notRedacted);
  return std::unexpected(ExportError::noSuchGuide);
}

std::expected<std::string, ExportError> exportable_title(const std::filesystem::path& root, std::string_view id) {
  BASE_TAKE(out, outgoing_of(root, id));
  if (gate::refuse_unredacted(out.steps)) return std::unexpected(ExportError::notRedacted);
  return std::move(out.title);
}

std::optional<std::string> title_of(const std::filesystem::path& root, std::string_view id) {
  if (!store::is_id(id)) return std::nullopt;
  if (auto out = exchange::outgoing(root, id)) return std::move(out->title);
  // A guide that reads but cannot go out whole still names its file; the export refuses it later.
  auto held = store::guide_held(root, id);
  if (!held) return std::nullopt;
  const auto* readable = std::get_if<store::Readable>(&*held);
  if (!readable) return std::nullopt;
  return recorder_core::session::library::title_of(readable->manifest);
}

pqz::doc::CreatedBy created_by() {
  const auto& identity = recorder_core::identity::identity();
  return {identity.name, identity.version, "macos"};
}

namespace {

std::optional<std::string> uid_for(const std::vector<std::pair<std::uint64_t, std::string>>& uids,
                                   std::uint64_t seq) {
  for (const auto& [s, uid] : uids)
    if (s == seq) return uid;
  return std::nullopt;
}

// The recorder's annotations in the archive's form; one that does not convert is left out.
std::vector<pqz::doc::Annotation> annotations_of(const std::vector<extras::Annotation>& annotations) {
  std::vector<pqz::doc::Annotation> out;
  for (const extras::Annotation& a : annotations) {
    if (json::Io<extras::Annotation>::holds_non_finite(a)) continue;
    if (auto read = pqz::doc::annotation_from_json(json::to_value(a))) out.push_back(std::move(*read));
  }
  return out;
}

pqz::doc::Step picture_step(std::uint32_t position, const DraftStep& step, const exchange::Outgoing& out,
                            std::size_t index, const std::vector<std::pair<std::uint64_t, std::string>>& uids) {
  pqz::doc::Step s;
  s.position = position;
  s.step_type = "STANDARD";
  s.title = wire::title_of(step);
  if (json::Value body = wire::body_of(step); !body.is_null()) s.body_richtext = std::move(body);
  json::Value metadata = wire::metadata_of(step, out.system);
  if (metadata.is_object()) {
    if (index < out.repairs.size() && out.repairs[index]) metadata["repair"] = *out.repairs[index];
    if (auto uid = uid_for(uids, step.seq)) metadata["stepUid"] = *uid;
    s.metadata = std::move(metadata);
  }
  s.media = pqz::doc::Media{"", "image/webp", step.frame.pixel_width, step.frame.pixel_height,
                            annotations_of(step.annotations)};
  return s;
}

pqz::doc::Step text_step(std::uint32_t position, const extras::TextStep& text,
                         const std::vector<std::pair<std::uint64_t, std::string>>& uids) {
  pqz::doc::Step s;
  s.position = position;
  s.step_type = "STANDARD";
  s.title = text.title;
  if (auto body = extras::body(text.description, text.notes)) s.body_richtext = recorder_core::capture::bubble::value_of(*body);
  if (text.link) s.links.push_back(pqz::doc::Link{text.link->label, text.link->url});
  json::Value metadata = {{"kind", "slideshow"}};
  if (auto uid = text.uid ? text.uid : uid_for(uids, text.seq)) metadata["stepUid"] = *uid;
  s.metadata = std::move(metadata);
  return s;
}

// The length of a frame file from its metadata, when it is one the gate could read: a regular
// file, not a link, within the store's frame bound.
std::optional<std::uint64_t> frame_size(const std::filesystem::path& file) {
  struct stat st {};
  if (base::files::fs()->lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > store::kFrameMaxBytes) return std::nullopt;
  return size;
}

// Reads the step's frame through the gate each time the writer asks for it.
pqz::write::Frame::Read frame_reader(const DraftStep& step, std::shared_ptr<std::atomic<bool>> unreadable) {
  return [step, unreadable = std::move(unreadable)]() -> std::expected<std::string, std::error_code> {
    auto shot = gate::Shot::read(step);
    if (!shot) {
      unreadable->store(true);
      return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    return std::move(shot->bytes);
  };
}

std::expected<std::uint32_t, ExportError> position_of(std::size_t made) {
  if (made > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(ExportError::notWritten);
  return static_cast<std::uint32_t>(made);
}

}  // namespace

std::expected<Exported, ExportError> guide_of(const std::filesystem::path& root, std::string_view id) {
  if (!store::is_id(id)) return std::unexpected(ExportError::noSuchGuide);
  const auto uids = store::guide_step_uids(root, id);
  BASE_TAKE(out, outgoing_of(root, id));
  if (gate::refuse_unredacted(out.steps)) return std::unexpected(ExportError::notRedacted);

  Exported e;
  auto& steps = e.input.doc.guide.steps;
  for (std::size_t i = 0; i < out.steps.size(); ++i) {
    const DraftStep& step = out.steps[i];
    auto size = frame_size(step.frame_file);
    if (!size) return std::unexpected(ExportError::notRedacted);
    BASE_TAKE(position, position_of(steps.size()));
    steps.push_back(picture_step(position, step, out, i, uids));
    e.input.frames.emplace_back(pqz::write::Frame(*size, frame_reader(step, e.unreadable)));
    for (const extras::TextStep& text : step.after) {
      BASE_TAKE(at, position_of(steps.size()));
      steps.push_back(text_step(at, text, uids));
      e.input.frames.emplace_back(std::nullopt);
    }
  }

  pqz::doc::Guide& g = e.input.doc.guide;
  // pqz spells ids in lower case; two folders that then meet are parted by the writers.
  g.id = base::ascii::lower(id);
  g.title = out.title;
  g.kind = "SLIDESHOW";
  g.visibility = "private";
  json::Value metadata = wire::guide_metadata(created_by().version, false, out.zoom_enabled);
  if (metadata.is_object()) {
    if (out.collection) metadata["collection"] = *out.collection;
    g.metadata = std::move(metadata);
  }
  e.input.doc.schema_version = pqz::contract::contract().schema_version;
  e.input.doc.exported_at = pqz::time::iso_timestamp(std::chrono::system_clock::now());
  return e;
}

void give_each_its_own_id(std::vector<Exported>& guides) {
  std::set<std::string> seen;
  for (Exported& e : guides) {
    std::string& id = e.input.doc.guide.id;
    if (!seen.insert(id).second) {
      do id = store::random_id();
      while (!seen.insert(id).second);
    }
  }
}

namespace {

// The writer takes the inputs side by side. A frame that could not be read refuses its guide as
// one whose frame was missing; the refusal names the guide's place in `guides`.
std::expected<void, Refused> write_file(const std::vector<Exported>& guides, const std::filesystem::path& path) {
  std::vector<pqz::write::GuideInput> inputs;
  inputs.reserve(guides.size());
  for (const Exported& e : guides) inputs.push_back(e.input);
  if (pqz::write::write_to_path(path, inputs, created_by(), std::chrono::system_clock::now())) return {};
  for (std::size_t i = 0; i < guides.size(); ++i)
    if (guides[i].unreadable->load()) return std::unexpected(Refused{ExportError::notRedacted, i});
  return std::unexpected(Refused{ExportError::notWritten, std::nullopt});
}

ExportError why(const Refused& r) { return r.why; }

}  // namespace

std::expected<void, ExportError> export_one(const std::filesystem::path& root, std::string_view id,
                                            const std::filesystem::path& path) {
  BASE_TAKE(e, guide_of(root, id));
  std::vector<Exported> one;
  one.push_back(std::move(e));
  BASE_TRY(write_file(one, path), why);
  return {};
}

std::vector<Numbered> each_once(const std::vector<Pair>& pairs) {
  std::vector<Numbered> out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    bool seen = false;
    for (const Numbered& n : out) seen = seen || n.pair == pairs[i];
    if (!seen) out.push_back({pairs[i], i});
  }
  return out;
}

std::expected<void, Refused> check_these(const std::vector<Pair>& pairs) {
  if (pairs.empty()) return std::unexpected(Refused{ExportError::noSuchGuide, std::nullopt});
  for (const Numbered& n : each_once(pairs))
    if (auto title = exportable_title(n.pair.root, n.pair.id); !title)
      return std::unexpected(Refused{title.error(), n.index});
  return {};
}

std::expected<std::size_t, Refused> export_these(const std::vector<Pair>& pairs, const std::filesystem::path& path) {
  if (pairs.empty()) return std::unexpected(Refused{ExportError::noSuchGuide, std::nullopt});
  std::vector<Exported> guides;
  const std::vector<Numbered> numbered = each_once(pairs);
  for (const Numbered& n : numbered) {
    auto e = guide_of(n.pair.root, n.pair.id);
    if (!e) return std::unexpected(Refused{e.error(), n.index});
    guides.push_back(std::move(*e));
  }
  give_each_its_own_id(guides);
  if (auto written = write_file(guides, path); !written) {
    Refused r = written.error();
    if (r.guide) r.guide = numbered[*r.guide].index;
    return std::unexpected(r);
  }
  return guides.size();
}

std::expected<std::size_t, ExportError> export_all(const std::vector<std::filesystem::path>& roots,
                                                   const std::filesystem::path& path) {
  std::vector<Exported> guides;
  for (const auto& root : roots)
    for (const auto& [name, state] : store::guides_in(root)) {
      if (!std::holds_alternative<store::Readable>(state)) continue;
      BASE_TAKE(e, guide_of(root, name));
      guides.push_back(std::move(e));
    }
  if (guides.empty()) return std::unexpected(ExportError::noSuchGuide);
  give_each_its_own_id(guides);
  BASE_TRY(write_file(guides, path), why);
  return guides.size();
}

std::expected<std::vector<std::uint8_t>, ExportError> bytes_of_input(const pqz::write::GuideInput& input) {
  auto sink = pqz::write::write(pqz::write::MemorySink{}, std::span(&input, 1), created_by(),
                                std::chrono::system_clock::now());
  if (!sink) return std::unexpected(ExportError::notWritten);
  return std::move(sink->bytes);
}

}  // namespace travoline_orlumo::pqz_export
