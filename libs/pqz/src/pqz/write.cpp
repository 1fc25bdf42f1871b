#include "pqz/write.hpp"

#include <limits>
#include <set>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/unicode.hpp"
#include "pqz/check.hpp"
#include "pqz/contract.hpp"
#include "pqz/entry.hpp"
#include "pqz/time.hpp"
#include "pqz/webp.hpp"
#include "pqz/write_internal.hpp"

namespace pqz::write {

namespace {

using contract::contract;
using error::WriteCode;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

Bytes bytes_of(const std::string& s) { return directory::bytes_of(s); }

// Named, listed and written from digests taken in one pass over the caller's bytes.
Stored stored(const Frame& frame, Bytes bytes) {
  const directory::Digests d = directory::digests(bytes);
  return Stored{frame, bytes.size(), directory::hex(d.sha256), d.crc};
}

// The frames of the guides together can only be smaller than the archive's caps allow when
// counted as if every two of one length were one frame; frames of different lengths never are.
// Decided from the lengths alone, before any frame is read.
std::expected<void, WriteError> frames_may_fit(std::span<const GuideInput> guides) {
  const auto& c = contract();
  std::set<std::uint64_t> lengths;
  for (const GuideInput& g : guides)
    for (const auto& frame : g.frames)
      if (frame) lengths.insert(frame->size());
  std::uint64_t covers = 0;
  std::uint64_t least = c.mimetype.size();
  for (const GuideInput& g : guides)
    if (g.cover) {
      ++covers;
      least = saturating_add(least, g.cover->size());
    }
  for (std::uint64_t length : lengths) least = saturating_add(least, length);
  if (std::uint64_t{guides.size()} + lengths.size() + covers + 2 > c.caps.entries)
    return std::unexpected(WriteError::of(WriteCode::TooManyEntries));
  if (least > c.caps.total_bytes) return std::unexpected(WriteError::of(WriteCode::TooLarge));
  return {};
}

void repair(std::string& s) {
  if (!base::unicode::is_valid_utf8(s)) s = base::unicode::lossy(s);
}

void repair(nlohmann::json& value) {
  if (value.is_string()) {
    repair(value.get_ref<std::string&>());
  } else if (value.is_array()) {
    for (auto& element : value) repair(element);
  } else if (value.is_object()) {
    nlohmann::json fixed = nlohmann::json::object();
    for (auto& [key, element] : value.items()) {
      std::string k = key;
      repair(k);
      repair(element);
      fixed[k] = std::move(element);
    }
    value = std::move(fixed);
  }
}

void repair(std::optional<std::string>& s) {
  if (s) repair(*s);
}

void repair(std::optional<nlohmann::json>& v) {
  if (v) repair(*v);
}

void repair(doc::Annotation& annotation) {
  std::visit(
      [](auto& a) {
        repair(a.id);
        repair(a.label);
      },
      annotation);
}

// What we read back must be what the checks saw: the sequences the document writer would
// replace are replaced before the checks run.
doc::CreatedBy repaired(doc::CreatedBy creator) {
  repair(creator.app);
  repair(creator.version);
  repair(creator.system);
  return creator;
}

struct Plan {
  Frames frames;
  std::vector<std::pair<std::string, std::string>> documents;  // guide id, text
  Covers covers;
  std::string envelope;
};

WriteError io_error(const std::error_code& e) { return WriteError::of_io(base::files::kind_of(e)); }

WriteError writer_error(const directory::Writer::Fault& fault) {
  if (fault.kind == directory::WriterFault::sink) return io_error(fault.error);
  return WriteError::of(WriteCode::Zip);
}

std::expected<Plan, WriteError> plan(std::span<const GuideInput> guides, const doc::CreatedBy& creator,
                                     std::chrono::system_clock::time_point now) {
  const auto& c = contract();
  if (guides.size() > c.caps.guides) return std::unexpected(WriteError::of(WriteCode::TooManyGuides));
  const doc::CreatedBy created_by = repaired(creator);
  if (!check::created_by(created_by)) return std::unexpected(WriteError::of(WriteCode::BadCreatedBy));
  BASE_TRY(frames_may_fit(guides));

  Plan p;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < guides.size(); ++i) {
    BASE_TAKE(named, named_frames(i, guides[i], p.frames));
    if (auto fault = check::guide(named)) {
      WriteError e = WriteError::of_guide(WriteCode::GuideRefused, i);
      e.fault = *fault;
      return std::unexpected(e);
    }
    const std::string& id = named.guide.id;
    if (!ids.insert(id).second) return std::unexpected(WriteError::of_guide(WriteCode::DuplicateGuideId, i));
    if (guides[i].cover) {
      BASE_TRY(webp::webp_size(*guides[i].cover), [i](webp::WebpFault fault) {
        WriteError e = WriteError::of_guide(WriteCode::BadCover, i);
        e.webp = fault;
        return e;
      });
      p.covers.emplace_back(id, stored(*guides[i].cover, *guides[i].cover));
    }
    std::string text;
    text.reserve(128);
    doc::write(text, named);
    if (text.size() > c.caps.guide_json_bytes) return std::unexpected(WriteError::of(WriteCode::TooLarge));
    p.documents.emplace_back(id, std::move(text));
  }

  const std::uint64_t entries = std::uint64_t{guides.size()} + p.frames.size() + p.covers.size() + 2;
  if (entries > c.caps.entries) return std::unexpected(WriteError::of(WriteCode::TooManyEntries));

  doc::Envelope envelope;
  envelope.format = c.format;
  envelope.format_version = c.format_version;
  envelope.created_at = time::iso_timestamp(now);
  envelope.created_by = created_by;
  for (const auto& [id, text] : p.documents) {
    envelope.guides.push_back(id);
    envelope.files[entry::Entry{entry::Entry::Guide{id}}.name()] =
        doc::FileEntry{directory::sha256_hex(bytes_of(text)), text.size()};
  }
  for (const auto& [name, frame] : p.frames) {
    envelope.files[name] = doc::FileEntry{frame.sha256, frame.size};
  }
  for (const auto& [id, cover] : p.covers) {
    envelope.files[entry::Entry{entry::Entry::Cover{id}}.name()] =
        doc::FileEntry{cover.sha256, cover.size};
  }
  p.envelope.reserve(128);
  doc::write(p.envelope, envelope);
  if (p.envelope.size() > c.caps.envelope_bytes) return std::unexpected(WriteError::of(WriteCode::TooLarge));
  std::uint64_t total = saturating_add(c.mimetype.size(), p.envelope.size());
  total = saturating_add(total, envelope_files_bytes(p.documents, p.frames, p.covers));
  if (total > c.caps.total_bytes) return std::unexpected(WriteError::of(WriteCode::TooLarge));
  return p;
}

std::expected<void, WriteError> add_stored(directory::Writer& writer, std::string_view name, Bytes bytes,
                                           std::uint32_t crc) {
  directory::EntryData entry{name, directory::Method::stored, crc, bytes.size(), bytes};
  BASE_TRY(writer.add(entry), writer_error);
  return {};
}

// A frame or cover taken from where it is kept; one read again must be what was named.
std::expected<void, WriteError> add_stored(directory::Writer& writer, std::string_view name, const Stored& s) {
  std::string held;
  BASE_TAKE(bytes, s.frame.bytes(held), io_error);
  // A file changed since it was named would no longer match its listing.
  if (s.frame.is_read() && (bytes.size() != s.size || directory::crc32(bytes) != s.crc))
    return std::unexpected(WriteError::of_io(base::files::ErrorKind::other));
  return add_stored(writer, name, bytes, s.crc);
}

// One JSON entry as it will be written: its name, its text and how it is stored.
struct JsonEntry {
  std::string name;
  const std::string* text;
  std::expected<EntryOptions, WriteError> options;

  Bytes data() const {
    return options->method == directory::Method::stored ? bytes_of(*text) : bytes_of(options->deflated);
  }
};

std::expected<void, WriteError> add_json(directory::Writer& writer, const JsonEntry& json) {
  BASE_TRY(json.options);
  const Bytes text = bytes_of(*json.text);
  directory::EntryData entry{json.name, json.options->method, directory::crc32(text), text.size(), json.data()};
  BASE_TRY(writer.add(entry), writer_error);
  return {};
}

std::uint64_t entry_bytes(std::string_view name, std::uint64_t data) {
  return directory::kLocalHeaderBytes + directory::kCentralRecordBytes + 2 * std::uint64_t{name.size()} + data;
}

std::expected<void, WriteError> emit(directory::ByteSink& sink, const Plan& p) {
  const auto& c = contract();
  // The JSON entries are deflated first, so the whole length is known before the first byte; a
  // refusal of one still comes in its entry's turn.
  std::vector<JsonEntry> json;
  json.reserve(1 + p.documents.size());
  json.push_back({c.entries.envelope.name, &p.envelope, json_options(p.envelope)});
  for (const auto& [id, text] : p.documents) {
    json.push_back({entry::Entry{entry::Entry::Guide{id}}.name(), &text, json_options(text)});
  }
  std::vector<std::string> cover_names;
  cover_names.reserve(p.covers.size());
  for (const auto& [id, cover] : p.covers) cover_names.push_back(entry::Entry{entry::Entry::Cover{id}}.name());

  std::uint64_t total = directory::kEndRecordBytes + entry_bytes(c.entries.mimetype.name, c.mimetype.size());
  bool known = true;
  for (const JsonEntry& j : json) {
    known = known && j.options.has_value();
    if (known) total = saturating_add(total, entry_bytes(j.name, j.data().size()));
  }
  for (const auto& [name, frame] : p.frames) total = saturating_add(total, entry_bytes(name, frame.size));
  for (std::size_t i = 0; i < p.covers.size(); ++i) {
    total = saturating_add(total, entry_bytes(cover_names[i], p.covers[i].second.size));
  }
  if (known) sink.expect(total);

  directory::Writer writer(sink);
  const Bytes mimetype = directory::bytes_of(c.mimetype);
  BASE_TRY(add_stored(writer, c.entries.mimetype.name, mimetype, directory::crc32(mimetype)));
  for (const JsonEntry& j : json) BASE_TRY(add_json(writer, j));
  for (const auto& [name, frame] : p.frames) BASE_TRY(add_stored(writer, name, frame));
  for (std::size_t i = 0; i < p.covers.size(); ++i) BASE_TRY(add_stored(writer, cover_names[i], p.covers[i].second));
  BASE_TRY(writer.finish(), writer_error);
  return {};
}

// A file sink over the whole-file writer.
class FileSink : public directory::ByteSink {
 public:
  explicit FileSink(base::files::WholeWriter& writer) : writer_(writer) {}
  std::expected<void, std::error_code> put(Bytes bytes) override {
    return writer_.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  base::files::WholeWriter& writer_;
};

}  // namespace

doc::GuideDoc repaired(doc::GuideDoc d) {
  repair(d.exported_at);
  doc::Guide& g = d.guide;
  repair(g.id);
  repair(g.title);
  repair(g.description);
  repair(g.outcome);
  repair(g.kind);
  repair(g.visibility);
  for (auto& tag : g.tags) repair(tag);
  repair(g.metadata);
  for (doc::Step& s : g.steps) {
    repair(s.step_type);
    repair(s.title);
    repair(s.body_richtext);
    for (auto& link : s.links) {
      repair(link.label);
      repair(link.url);
    }
    repair(s.metadata);
    for (auto& option : s.decision_options) repair(option.label);
    if (s.media) {
      repair(s.media->file);
      repair(s.media->mime_type);
      for (auto& a : s.media->annotations) repair(a);
    }
  }
  return d;
}

std::expected<doc::GuideDoc, WriteError> named_frames(std::size_t guide_index, const GuideInput& guide,
                                                      Frames& frames) {
  doc::GuideDoc copy = repaired(guide.doc);
  auto& steps = copy.guide.steps;
  if (guide.frames.size() != steps.size()) {
    return std::unexpected(WriteError::of_guide(WriteCode::FramesDoNotMatchSteps, guide_index));
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& frame = guide.frames[i];
    if (steps[i].media.has_value() != frame.has_value()) {
      return std::unexpected(WriteError::of_guide(WriteCode::FramesDoNotMatchSteps, guide_index));
    }
    if (!frame) continue;
    std::string held;  // the frame's bytes while it is named, when they had to be read
    BASE_TAKE(bytes, frame->bytes(held), io_error);
    BASE_TAKE(size, webp::webp_size(bytes), [guide_index, i](webp::WebpFault fault) {
      WriteError e = WriteError::of_guide(WriteCode::BadFrame, guide_index);
      e.step = i;
      e.webp = fault;
      return e;
    });
    doc::Media& media = *steps[i].media;
    if (size.width != media.width || size.height != media.height) {
      WriteError e = WriteError::of_guide(WriteCode::GuideRefused, guide_index);
      e.fault = check::GuideFault::of_step(i, check::StepFault::frame_mismatch);
      return std::unexpected(e);
    }
    Stored named = stored(*frame, bytes);
    media.file = entry::media_name(named.sha256);
    frames.emplace(media.file, std::move(named));
  }
  return copy;
}

std::expected<Bytes, std::error_code> Frame::bytes(std::string& held) const {
  if (!read_) return bytes_;
  BASE_ASSIGN(held, read_());
  return bytes_of(held);
}

directory::Method method_for(std::uint64_t size, std::uint64_t compressed_size) {
  const std::uint64_t ratio = contract().caps.compression_ratio;
  const std::uint64_t most = (ratio != 0 && compressed_size > kMax / ratio) ? kMax : compressed_size * ratio;
  return size <= most ? directory::Method::deflated : directory::Method::stored;
}

std::expected<EntryOptions, WriteError> json_options(std::string_view bytes) {
  auto deflated = directory::deflate(directory::bytes_of(bytes));
  if (!deflated) return std::unexpected(WriteError::of(WriteCode::Zip));
  EntryOptions options;
  options.method = method_for(bytes.size(), deflated->size());
  if (options.method == directory::Method::deflated) options.deflated = std::move(*deflated);
  return options;
}

std::uint64_t envelope_files_bytes(const std::vector<std::pair<std::string, std::string>>& documents,
                                   const Frames& frames, const Covers& covers) {
  std::uint64_t sum = 0;
  for (const auto& [id, text] : documents) sum = saturating_add(sum, text.size());
  for (const auto& [name, frame] : frames) sum = saturating_add(sum, frame.size);
  for (const auto& [id, cover] : covers) sum = saturating_add(sum, cover.size);
  return sum;
}

std::expected<void, WriteError> write_into(directory::ByteSink& sink, std::span<const GuideInput> guides,
                                           const doc::CreatedBy& creator,
                                           std::chrono::system_clock::time_point now) {
  BASE_TAKE(p, plan(guides, creator, now));
  return emit(sink, p);
}

std::expected<void, WriteError> write_to_path(const std::filesystem::path& path,
                                              std::span<const GuideInput> guides,
                                              const doc::CreatedBy& creator,
                                              std::chrono::system_clock::time_point now) {
  base::files::WriteOptions options;
  options.temp_suffix = ".part";
  options.sync_file = true;
  options.sync_folder = true;
  options.buffer_bytes = 8 * 1024;
  BASE_TAKE(file, base::files::WholeWriter::open(path, options), io_error);
  // Dropping the writer on any refusal below removes the temporary.
  FileSink sink(file);
  BASE_TRY(write_into(sink, guides, creator, now));
  BASE_TRY(file.commit(), io_error);
  return {};
}

}  // namespace pqz::write
