#pragma once
// Test-only: WebP headers, guides, and a builder of zip archives from a description, so hostile
// archives are made in memory and no binary fixture is committed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pqz/directory.hpp"
#include "pqz/doc.hpp"
#include "pqz/write.hpp"

namespace pqz::testing {

using Buffer = std::vector<std::uint8_t>;

namespace detail {
inline void put(Buffer& b, std::uint64_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}
inline void put(Buffer& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
inline void put(std::string& b, std::uint64_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}
inline directory::Bytes bytes(const std::string& s) { return directory::bytes_of(s); }
}  // namespace detail

// A lossless WebP header of that size; `salt` makes distinct bytes of one size.
inline Buffer webp(std::uint32_t width, std::uint32_t height, std::string_view salt = "") {
  Buffer payload{0x2F};
  detail::put(payload, (width - 1) | (std::uint64_t{height - 1} << 14), 4);
  detail::put(payload, salt);
  Buffer chunk;
  detail::put(chunk, "VP8L");
  detail::put(chunk, payload.size(), 4);
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  if (payload.size() % 2) chunk.push_back(0);
  Buffer b;
  detail::put(b, "RIFF");
  detail::put(b, 4 + chunk.size(), 4);
  detail::put(b, "WEBP");
  b.insert(b.end(), chunk.begin(), chunk.end());
  return b;
}

inline Buffer png() {
  return Buffer{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                'R',  0,   0,   0,   1,    0,    0,    0,    1, 8, 6, 0,  0,   0};
}

inline std::string guide_id(char digit) { return std::string(32, digit); }

inline doc::Media media(std::uint32_t width = 10, std::uint32_t height = 8) {
  return doc::Media{"", "image/webp", width, height, {doc::Callout{"c1", 1, 50, 50, "one"}}};
}

// A guide that passes every check: `steps` steps, each with media of 10 x 8 when `framed`.
inline doc::GuideDoc guide(std::string id, std::size_t steps = 0, bool framed = true) {
  doc::GuideDoc d;
  d.schema_version = 3;
  d.exported_at = "2024-05-01T10:00:00.000Z";
  d.guide.id = std::move(id);
  d.guide.title = "Send the report";
  d.guide.kind = "STANDARD";
  d.guide.visibility = "private";
  for (std::size_t i = 0; i < steps; ++i) {
    doc::Step s;
    s.position = static_cast<std::uint32_t>(i);
    s.step_type = "STANDARD";
    s.title = "Step " + std::to_string(i);
    if (framed) s.media = media();
    d.guide.steps.push_back(std::move(s));
  }
  return d;
}

inline doc::CreatedBy creator() { return doc::CreatedBy{"Orlumo", "1.0.0", "macos"}; }

// One entry of a crafted archive; every field may be bent.
struct CraftedEntry {
  std::string name;
  std::string data;  // uncompressed
  std::uint16_t method = 0;
  bool deflate = false;  // store the deflate stream of `data` (the method stays as given)
  std::uint16_t flags = 0;
  std::optional<std::uint32_t> crc;              // default: the CRC of data
  std::optional<std::uint32_t> size;             // default: data's length
  std::optional<std::uint32_t> compressed_size;  // default: the stored bytes' length
  std::optional<std::uint32_t> offset;           // central record's local header offset
  std::optional<std::string> local_name;         // the local header's name
  std::optional<std::uint16_t> local_method;
  std::optional<std::uint16_t> local_flags;
  std::optional<std::string> raw;  // replaces the stored bytes
};

struct CraftedZip {
  std::vector<CraftedEntry> entries;
  std::string comment;
  std::optional<std::uint16_t> count;  // the end record's entry counts
  std::optional<std::uint16_t> count_on_disk;
  std::uint16_t disk = 0;
  std::uint16_t directory_disk = 0;
  bool zip64_locator = false;
  std::optional<std::string> directory;  // replaces the central directory's bytes
};

inline Buffer build(const CraftedZip& zip) {
  using detail::put;
  std::string out;
  std::string central;
  for (const CraftedEntry& e : zip.entries) {
    std::string stored = e.raw ? *e.raw : e.deflate ? *directory::deflate(detail::bytes(e.data)) : e.data;
    const std::uint32_t offset = e.offset.value_or(static_cast<std::uint32_t>(out.size()));
    const std::uint32_t crc = e.crc.value_or(directory::crc32(detail::bytes(e.data)));
    const std::uint32_t size = e.size.value_or(static_cast<std::uint32_t>(e.data.size()));
    const std::uint32_t csize = e.compressed_size.value_or(static_cast<std::uint32_t>(stored.size()));
    const std::string local_name = e.local_name.value_or(e.name);
    put(out, directory::kLocalSignature, 4);
    put(out, 20, 2);
    put(out, e.local_flags.value_or(e.flags), 2);
    put(out, e.local_method.value_or(e.method), 2);
    put(out, 0, 2);
    put(out, 0x21, 2);
    put(out, crc, 4);
    put(out, csize, 4);
    put(out, size, 4);
    put(out, local_name.size(), 2);
    put(out, 0, 2);
    out += local_name;
    out += stored;

    put(central, directory::kCentralSignature, 4);
    put(central, 0x0314, 2);
    put(central, 20, 2);
    put(central, e.flags, 2);
    put(central, e.method, 2);
    put(central, 0, 2);
    put(central, 0x21, 2);
    put(central, crc, 4);
    put(central, csize, 4);
    put(central, size, 4);
    put(central, e.name.size(), 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0, 2);
    put(central, 0100644u << 16, 4);
    put(central, offset, 4);
    central += e.name;
  }
  if (zip.directory) central = *zip.directory;
  const std::size_t directory_offset = out.size();
  out += central;
  if (zip.zip64_locator) {
    // A ZIP64 end record and locator before the end record.
    put(out, 0x06064B50, 4);
    out += std::string(52, '\0');
    put(out, directory::kZip64LocatorSignature, 4);
    out += std::string(16, '\0');
  }
  const std::uint16_t count = zip.count.value_or(static_cast<std::uint16_t>(zip.entries.size()));
  put(out, directory::kEndSignature, 4);
  put(out, zip.disk, 2);
  put(out, zip.directory_disk, 2);
  put(out, zip.count_on_disk.value_or(count), 2);
  put(out, count, 2);
  put(out, central.size() + (zip.zip64_locator ? 76 : 0), 4);
  put(out, directory_offset, 4);
  put(out, zip.comment.size(), 2);
  out += zip.comment;
  return Buffer(out.begin(), out.end());
}

inline std::string text_of(const doc::GuideDoc& doc) {
  std::string s;
  doc::write(s, doc);
  return s;
}

// The content of an archive the writer would make: guide documents and other entries (frames,
// covers) by name and bytes.
struct Content {
  std::vector<doc::GuideDoc> guides;
  std::vector<std::pair<std::string, std::string>> files;  // entry name, bytes (after guides)
};

inline doc::Envelope envelope_of(const Content& content) {
  doc::Envelope e;
  e.format = "travoline.pqz";
  e.format_version = 1;
  e.created_at = "2024-05-01T10:00:00.000Z";
  e.created_by = creator();
  for (const auto& g : content.guides) {
    e.guides.push_back(g.guide.id);
    const std::string text = text_of(g);
    e.files["guides/" + g.guide.id + "/guide.json"] = {directory::sha256_hex(detail::bytes(text)),
                                                       text.size()};
  }
  for (const auto& [name, bytes] : content.files) {
    e.files[name] = {directory::sha256_hex(detail::bytes(bytes)), bytes.size()};
  }
  return e;
}

inline std::string envelope_text(const doc::Envelope& e) {
  std::string s;
  doc::write(s, e);
  return s;
}

// "mimetype", the envelope, the documents, then the files, all stored.
inline CraftedZip crafted(const Content& content, const doc::Envelope& envelope) {
  CraftedZip zip;
  zip.entries.push_back({.name = "mimetype", .data = "application/vnd.travoline.pqz+zip"});
  zip.entries.push_back({.name = "pqz.json", .data = envelope_text(envelope)});
  for (const auto& g : content.guides) {
    zip.entries.push_back({.name = "guides/" + g.guide.id + "/guide.json", .data = text_of(g)});
  }
  for (const auto& [name, bytes] : content.files) zip.entries.push_back({.name = name, .data = bytes});
  return zip;
}
inline CraftedZip crafted(const Content& content) { return crafted(content, envelope_of(content)); }

inline std::string as_string(const Buffer& b) { return std::string(b.begin(), b.end()); }

// Writes guides through the writer into memory.
inline Buffer written(const std::vector<write::GuideInput>& guides,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{}) {
  auto sink = write::write(write::MemorySink{}, guides, creator(), now);
  if (!sink) return {};
  return std::move(sink->bytes);
}

}  // namespace pqz::testing
