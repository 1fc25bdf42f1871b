#include "pqz/read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "base/expected.hpp"
#include "base/files.hpp"
#include "base/json_fields.hpp"
#include "pqz/check.hpp"
#include "pqz/contract.hpp"
#include "pqz/time.hpp"
#include "pqz/webp.hpp"

namespace pqz::read {

namespace {

using contract::contract;
using error::Refusal;
using Kind = entry::Entry;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kFileBuffer = 64 * 1024;
// Enough of a picture for its header and the chunks that usually follow it.
constexpr std::size_t kPictureHead = 4096;

ReadError zip_error(const directory::ZipError& e, std::optional<std::size_t> entry = std::nullopt) {
  if (e.fault == directory::ZipFault::io) return ReadError::of_io(base::files::kind_of(e.error));
  return entry ? ReadError::at(Refusal::not_zip, *entry) : ReadError::of(Refusal::not_zip);
}

template <class K>
bool is(const Listed& l) {
  return std::holds_alternative<K>(l.entry.kind);
}

std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The directory's entries, held to the caps before any data is read (steps 1 to 5).
std::expected<void, ReadError> open_directory(Archive& a) {
  const auto& c = contract();
  const auto not_zip = [](const directory::ZipError& e) { return zip_error(e); };
  BASE_TAKE(end, directory::end_record(a.source), not_zip);
  if (end.entries > c.caps.entries) return std::unexpected(ReadError::of(Refusal::too_many_entries));
  a.end = end;

  BASE_ASSIGN(a.records, directory::central_records(a.source, a.end), not_zip);
  std::set<std::string_view> names;
  for (const auto& r : a.records) names.insert(r.name);
  if (names.size() != a.end.entries) return std::unexpected(ReadError::of(Refusal::entry_count));

  for (std::size_t i = 0; i < a.records.size(); ++i) {
    BASE_TAKE(local, directory::local_header(a.source, a.records[i], a.end.directory_offset),
              [i](const directory::ZipError& e) { return zip_error(e, i); });
    a.locals.push_back(local);
    BASE_TAKE(named, entry::read_entry_name(a.records[i].name), [i](entry::NameFault fault) {
      return ReadError::at(Refusal::bad_name, i, static_cast<std::uint8_t>(fault));
    });
    std::string name = named.name();
    a.listed.push_back(Listed{std::move(named), std::move(name), a.records[i].size});
  }

  std::uint64_t total = 0;
  for (std::size_t i = 0; i < a.listed.size(); ++i) {
    const Listed& l = a.listed[i];
    total = l.size > kMax - total ? kMax : total + l.size;
    if ((is<Kind::Envelope>(l) && l.size > c.caps.envelope_bytes) ||
        (is<Kind::Guide>(l) && l.size > c.caps.guide_json_bytes)) {
      return std::unexpected(ReadError::at(Refusal::entry_too_large, i));
    }
  }
  if (total > c.caps.total_bytes) return std::unexpected(ReadError::of(Refusal::too_large));

  const std::uint64_t ratio = c.caps.compression_ratio;
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    const auto& r = a.records[i];
    const std::uint64_t compressed = r.compressed_size;
    const bool overflows = ratio != 0 && compressed > kMax / ratio;
    if (!overflows && r.size > compressed * ratio) return std::unexpected(ReadError::at(Refusal::ratio, i));
    if (r.flags & (directory::kFlagEncrypted | directory::kFlagStrongEncryption)) {
      return std::unexpected(ReadError::at(Refusal::encrypted, i));
    }
    const auto method = static_cast<directory::Method>(r.method);
    if (method != directory::Method::stored && method != directory::Method::deflated) {
      return std::unexpected(ReadError::at(Refusal::method, i));
    }
    if (method == directory::Method::stored && r.compressed_size != r.size) {
      return std::unexpected(ReadError::at(Refusal::method, i));
    }
  }

  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // start, end
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    if (a.records[i].compressed_size == 0) continue;
    ranges.emplace_back(a.locals[i].data_start, a.locals[i].data_start + a.records[i].compressed_size);
  }
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    // Touching counts too: the later entry's header would sit inside the earlier one's data.
    if (ranges[i].first <= ranges[i - 1].second) return std::unexpected(ReadError::of(Refusal::overlap));
  }
  return {};
}

std::optional<std::size_t> first_of_envelope(const Archive& a) {
  for (std::size_t i = 0; i < a.listed.size(); ++i) {
    if (is<Kind::Envelope>(a.listed[i])) return i;
  }
  return std::nullopt;
}

bool is_payload(const Listed& l) { return !is<Kind::Mimetype>(l) && !is<Kind::Envelope>(l); }

bool is_picture(const Listed& l) { return is<Kind::Media>(l) || is<Kind::Cover>(l); }

ReadError picture_error(std::size_t index, webp::WebpFault fault) {
  return ReadError::at(Refusal::bad_picture, index, static_cast<std::uint8_t>(fault));
}

}  // namespace

// ---- Sources

std::expected<void, std::error_code> MemorySource::read_at(std::uint64_t offset,
                                                           std::span<std::uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return std::unexpected(std::make_error_code(std::errc::io_error));
  }
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return {};
}

std::expected<FileSource, std::error_code> FileSource::open(const std::filesystem::path& path) {
  // Without blocking: opening a FIFO for reading would otherwise wait for a writer forever.
  int fd = base::files::fs()->open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  FileSource source(fd);
  struct stat st {};
  if (base::files::fs()->fstat(fd, &st) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  // Only a regular file: a FIFO, a device or a folder could block, never end, or not be read.
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return source;
}

FileSource::FileSource(FileSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      buffer_offset_(other.buffer_offset_) {}

FileSource::~FileSource() {
  if (fd_ >= 0) (void)base::files::fs()->close(fd_);
}

std::expected<std::uint64_t, std::error_code> FileSource::length() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::error_code> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (offset >= buffer_offset_ && offset < buffer_offset_ + buffer_.size()) {
      const std::size_t from = static_cast<std::size_t>(offset - buffer_offset_);
      const std::size_t n = std::min(out.size(), buffer_.size() - from);
      std::memcpy(out.data(), buffer_.data() + from, n);
      out = out.subspan(n);
      offset += n;
      continue;
    }
    buffer_.resize(kFileBuffer);
    ssize_t n;
    do {
      n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      buffer_.clear();
      return std::unexpected(std::error_code(n < 0 ? errno : EIO, std::generic_category()));
    }
    buffer_.resize(static_cast<std::size_t>(n));
    buffer_offset_ = offset;
  }
  return {};
}

// ---- Package

std::optional<std::span<const std::uint8_t>> Package::frame(std::string_view name) const {
  auto it = frames.find(std::string(name));
  if (it == frames.end()) return std::nullopt;
  return span_of(it->second);
}

// ---- Steps

std::string hex(std::span<const std::uint8_t> bytes) { return directory::hex(bytes); }

const base::json::Fields<Versioned>& json_fields(std::type_identity<Versioned>) {
  static const base::json::Fields<Versioned> kFields{
      "Versioned",
      {
          base::json::field("format", &Versioned::format),
          base::json::field("formatVersion", &Versioned::format_version),
          base::json::field("schemaVersion", &Versioned::schema_version),
      },
      {.unknown = base::json::Unknown::skip, .array_form = false}};
  return kFields;
}

std::optional<Versioned> versioned(std::string_view text) {
  base::json::ReadOptions options;
  options.duplicates = base::json::Duplicates::last_wins;
  auto v = base::json::decode<Versioned>(text, options);
  if (!v) return std::nullopt;
  return std::move(*v);
}

std::expected<std::string, ReadError> entry_bytes(Archive& a, std::size_t index, directory::Sha256* sha) {
  const auto& r = a.records[index];
  const std::uint64_t start = a.locals[index].data_start;
  const bool picture = index < a.listed.size() && is_picture(a.listed[index]);
  // The CRC and the digest are taken piece by piece as the bytes arrive; a picture's header is
  // judged as soon as its first bytes are there, so a bad one stops the read at once.
  std::uint32_t crc = directory::crc32({});
  std::string head;
  std::optional<webp::WebpFault> bad_header;
  const std::size_t head_size = static_cast<std::size_t>(std::min<std::uint64_t>(kPictureHead, r.size));
  const directory::Pieces pieces = [&](directory::Bytes piece) {
    crc = directory::crc32(crc, piece);
    if (sha) sha->add(piece);
    if (!picture || head.size() >= head_size) return true;
    const std::size_t n = std::min(piece.size(), head_size - head.size());
    head.append(reinterpret_cast<const char*>(piece.data()), n);
    if (head.size() == head_size) bad_header = webp::header_fault(span_of(head), r.size);
    return !bad_header;
  };
  const auto bad_data = [&](std::error_code) {
    return bad_header ? picture_error(index, *bad_header) : ReadError::at(Refusal::bad_data, index);
  };
  std::string data;
  if (static_cast<directory::Method>(r.method) == directory::Method::stored) {
    BASE_ASSIGN(data, directory::read_range(a.source, start, r.compressed_size, pieces), bad_data);
  } else {
    BASE_TAKE(inflated, directory::inflate(a.source, start, r.compressed_size, r.size, pieces), bad_data);
    switch (inflated.end) {
      case directory::InflateEnd::stopped:
        return std::unexpected(picture_error(index, *bad_header));
      case directory::InflateEnd::too_long:
        return std::unexpected(ReadError::at(Refusal::wrong_size, index));
      case directory::InflateEnd::truncated:
      case directory::InflateEnd::corrupt:
        return std::unexpected(ReadError::at(Refusal::bad_data, index));
      case directory::InflateEnd::done:
        break;
    }
    data = std::move(inflated.data);
  }
  if (data.size() != r.size) return std::unexpected(ReadError::at(Refusal::wrong_size, index));
  if (crc != r.crc) return std::unexpected(ReadError::at(Refusal::bad_data, index));
  return data;
}

std::expected<void, ReadError> mimetype(Archive& a) {
  const auto& c = contract();
  if (a.listed.empty() || !is<Kind::Mimetype>(a.listed[0]) || a.records[0].local_offset != 0) {
    return std::unexpected(ReadError::of(Refusal::mimetype_first));
  }
  if (static_cast<directory::Method>(a.records[0].method) != directory::Method::stored) {
    return std::unexpected(ReadError::of(Refusal::mimetype_compressed));
  }
  if (a.listed[0].size != c.mimetype.size()) return std::unexpected(ReadError::of(Refusal::mimetype_content));
  BASE_TAKE(data, entry_bytes(a, 0));
  if (data != c.mimetype) return std::unexpected(ReadError::of(Refusal::mimetype_content));
  return {};
}

std::expected<doc::Envelope, ReadError> envelope(Archive& a) {
  const auto& c = contract();
  const auto at = first_of_envelope(a);
  if (!at) return std::unexpected(ReadError::of(Refusal::no_envelope));
  BASE_TAKE(text, entry_bytes(a, *at));
  const ReadError bad = ReadError::of(Refusal::bad_envelope);

  auto look = versioned(text);
  if (!look) return std::unexpected(bad);
  if (!look->format || *look->format != c.format) return std::unexpected(ReadError::of(Refusal::bad_format));
  if (!look->format_version) return std::unexpected(ReadError::of(Refusal::bad_format));
  if (*look->format_version > c.format_version) return std::unexpected(ReadError::of(Refusal::newer));
  if (*look->format_version == 0) return std::unexpected(ReadError::of(Refusal::bad_format));

  BASE_TAKE(env, doc::read_envelope(text), [&bad](const doc::ReadFailure&) { return bad; });
  if (!time::is_iso_timestamp(env.created_at) || !check::created_by(env.created_by))
    return std::unexpected(bad);

  if (env.guides.size() > c.caps.guides) return std::unexpected(ReadError::of(Refusal::bad_guide_list));
  std::set<std::string_view> seen;
  for (const std::string& id : env.guides) {
    if (!entry::is_guide_id(id) || !seen.insert(id).second) {
      return std::unexpected(ReadError::of(Refusal::bad_guide_list));
    }
  }
  for (const auto& [name, file] : env.files) {
    auto e = entry::read_entry_name(name);
    if (!e || std::holds_alternative<Kind::Mimetype>(e->kind) ||
        std::holds_alternative<Kind::Envelope>(e->kind) || !entry::is_sha256(file.sha256)) {
      return std::unexpected(bad);
    }
  }
  return env;
}

std::expected<void, ReadError> listing(const Archive& a, const doc::Envelope& env) {
  std::set<std::string_view> names;
  std::set<std::string_view> guide_ids;
  for (std::size_t i = 0; i < a.listed.size(); ++i) {
    const Listed& l = a.listed[i];
    if (!is_payload(l)) continue;
    auto it = env.files.find(l.name);
    if (it == env.files.end()) return std::unexpected(ReadError::at(Refusal::unlisted, i));
    if (it->second.bytes != l.size) return std::unexpected(ReadError::at(Refusal::wrong_size, i));
    names.insert(l.name);
    if (const auto* g = std::get_if<Kind::Guide>(&l.entry.kind)) guide_ids.insert(g->id);
  }
  for (const auto& [name, file] : env.files) {
    if (!names.contains(name)) return std::unexpected(ReadError::of(Refusal::missing_entry));
  }
  const std::set<std::string_view> listed_ids(env.guides.begin(), env.guides.end());
  if (listed_ids != guide_ids) return std::unexpected(ReadError::of(Refusal::bad_guide_list));
  for (std::size_t i = 0; i < a.listed.size(); ++i) {
    if (const auto* cover = std::get_if<Kind::Cover>(&a.listed[i].entry.kind)) {
      if (!listed_ids.contains(cover->id)) return std::unexpected(ReadError::at(Refusal::unused, i));
    }
  }
  return {};
}

std::expected<doc::GuideDoc, ReadError> document(std::size_t index, std::string_view id,
                                                 std::string_view text) {
  using C = check::GuideFault::Code;
  const auto refusal = [index](C code) { return ReadError::of_guide(check::GuideFault::of(code), index); };
  const auto& c = contract();
  auto look = versioned(text);
  if (!look) return std::unexpected(refusal(C::unreadable));
  if (look->schema_version && *look->schema_version > c.schema_version) {
    return std::unexpected(ReadError::of(Refusal::newer));
  }
  if (!look->schema_version || *look->schema_version < c.schema_version) {
    return std::unexpected(refusal(C::schema_version));
  }
  BASE_TAKE(guide_doc, doc::read_guide_doc(text),
            [&refusal](const doc::ReadFailure&) { return refusal(C::unreadable); });
  if (guide_doc.guide.id != id) return std::unexpected(refusal(C::id));
  if (auto fault = check::guide(guide_doc)) return std::unexpected(ReadError::of_guide(*fault, index));
  return guide_doc;
}

std::expected<void, ReadError> frames(const Archive& a, const Package& p) {
  using check::StepFault;
  const auto step_refusal = [](std::size_t guide, std::size_t step, StepFault fault) {
    return std::unexpected(ReadError::of_guide(check::GuideFault::of_step(step, fault), guide));
  };
  for (std::size_t g = 0; g < p.guides.size(); ++g) {
    const auto& steps = p.guides[g].guide.steps;
    for (std::size_t s = 0; s < steps.size(); ++s) {
      if (steps[s].media && !p.frames.contains(steps[s].media->file)) {
        return step_refusal(g, s, StepFault::missing_frame);
      }
    }
  }
  std::map<std::string_view, webp::Size> sizes;
  for (std::size_t i = 0; i < a.listed.size(); ++i) {
    const Listed& l = a.listed[i];
    const std::string* bytes = nullptr;
    if (is<Kind::Media>(l)) {
      bytes = &p.frames.at(l.name);
    } else if (const auto* cover = std::get_if<Kind::Cover>(&l.entry.kind)) {
      bytes = &p.covers.at(cover->id);
    } else {
      continue;
    }
    BASE_TAKE(size, webp::webp_size(span_of(*bytes)), [i](webp::WebpFault fault) { return picture_error(i, fault); });
    if (is<Kind::Media>(l)) sizes.emplace(l.name, size);
  }
  std::set<std::string_view> named;
  for (std::size_t g = 0; g < p.guides.size(); ++g) {
    const auto& steps = p.guides[g].guide.steps;
    for (std::size_t s = 0; s < steps.size(); ++s) {
      if (!steps[s].media) continue;
      const doc::Media& m = *steps[s].media;
      const webp::Size& size = sizes.at(m.file);
      if (size.width != m.width || size.height != m.height)
        return step_refusal(g, s, StepFault::frame_mismatch);
      named.insert(m.file);
    }
  }
  for (std::size_t i = 0; i < a.listed.size(); ++i) {
    if (is<Kind::Media>(a.listed[i]) && !named.contains(a.listed[i].name)) {
      return std::unexpected(ReadError::at(Refusal::unused, i));
    }
  }
  return {};
}

std::expected<Package, ReadError> read(directory::ByteSource& source) {
  Archive a{source, {}, {}, {}, {}};
  BASE_TRY(open_directory(a));
  BASE_TRY(mimetype(a));
  BASE_TAKE(env, envelope(a));
  BASE_TRY(listing(a, env));

  Package p;
  std::map<std::string, std::string> texts;  // guide documents by id
  directory::Sha256 sha;
  for (std::size_t i = 0; i < a.listed.size(); ++i) {
    const Listed& l = a.listed[i];
    if (!is_payload(l)) continue;
    BASE_TAKE(data, entry_bytes(a, i, &sha));
    const auto digest = sha.finish();
    if (hex(digest) != env.files.at(l.name).sha256) {
      return std::unexpected(ReadError::at(Refusal::wrong_digest, i));
    }
    // A bad picture stops the read before the entries after it are inflated.
    if (is_picture(l)) {
      BASE_TRY(webp::webp_size(span_of(data)), [i](webp::WebpFault fault) { return picture_error(i, fault); });
    }
    if (const auto* g = std::get_if<Kind::Guide>(&l.entry.kind)) {
      texts.emplace(g->id, std::move(data));
    } else if (const auto* c = std::get_if<Kind::Cover>(&l.entry.kind)) {
      p.covers.emplace(c->id, std::move(data));
    } else {
      p.frames.emplace(l.name, std::move(data));
    }
  }

  for (std::size_t g = 0; g < env.guides.size(); ++g) {
    const std::string& id = env.guides[g];
    BASE_TAKE(d, document(g, id, texts.at(id)));
    p.guides.push_back(std::move(d));
  }
  p.envelope = std::move(env);
  BASE_TRY(frames(a, p));
  return p;
}

}  // namespace pqz::read
