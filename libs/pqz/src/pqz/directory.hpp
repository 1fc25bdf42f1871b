#pragma once
// Our own zip code, since the archive fixes every byte of it: an entry writer (local header,
// data, central record, end record) and a reader of the end record, the central records and
// the local headers. Deflate is raw (RFC 1951) through zlib.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pqz::directory {

using Bytes = std::span<const std::uint8_t>;

inline Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

enum class Method : std::uint16_t { stored = 0, deflated = 8 };

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kCentralRecordBytes = 46;
constexpr std::size_t kEndRecordBytes = 22;

constexpr std::uint16_t kFlagEncrypted = 1 << 0;
constexpr std::uint16_t kFlagDataDescriptor = 1 << 3;
constexpr std::uint16_t kFlagStrongEncryption = 1 << 6;

std::uint32_t crc32(Bytes data);
// The CRC-32 of earlier bytes (crc) carried on over `data`.
std::uint32_t crc32(std::uint32_t crc, Bytes data);

std::array<std::uint8_t, 32> sha256(Bytes data);

// A SHA-256 taken piece by piece, so bytes are hashed while they are still in cache.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();
  void add(Bytes piece);
  // The digest of everything added since the last one; the next starts afresh.
  std::array<std::uint8_t, 32> finish();

 private:
  void* context_;
};

// The SHA-256 and the CRC-32 of bytes in one pass over them.
struct Digests {
  std::array<std::uint8_t, 32> sha256{};
  std::uint32_t crc = 0;
};
Digests digests(Bytes data);
// SHA-256 as 64 lowercase hexadecimal digits.
std::string sha256_hex(Bytes data);
std::string hex(Bytes data);

// Maps the pages of a buffer about to be filled in one system call rather than one fault per
// page; the bytes are left as they are. Where the system has no such call, nothing.
void prefault(void* data, std::size_t size);

// Raw deflate at level 6, window bits -15, memory level 8, default strategy. Fails only when
// zlib does (out of memory).
std::optional<std::string> deflate(Bytes data);

// ---- Writing ---------------------------------------------------------------------------

// Where the archive's bytes go; an error is the sink's own.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual std::expected<void, std::error_code> put(Bytes bytes) = 0;
  // The number of bytes about to be put, told once before the first, so a buffer can be sized.
  virtual void expect(std::uint64_t bytes) { (void)bytes; }
};

// One entry as it goes in: its data is given whole (stored bytes, or the deflate stream).
struct EntryData {
  std::string_view name;
  Method method = Method::stored;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // uncompressed
  Bytes data;              // as stored in the archive
};

enum class WriterFault { too_large, sink };  // too large: the entry needs ZIP64

// Writes entries one after another, every one with the same fixed settings: version 2.0,
// made on Unix with mode 0o100644, no flags, 1980-01-01 00:00, no extra field or comment.
class Writer {
 public:
  explicit Writer(ByteSink& sink) : sink_(sink) {}

  struct Fault {
    WriterFault kind;
    std::error_code error;  // for sink
  };

  std::expected<void, Fault> add(const EntryData& entry);
  // The central directory, in the order of the entries, and the end record (no comment).
  std::expected<void, Fault> finish();

 private:
  std::expected<void, Fault> put(Bytes bytes);

  struct Record {
    std::string name;
    Method method;
    std::uint32_t crc;
    std::uint32_t compressed_size;
    std::uint32_t size;
    std::uint32_t offset;
  };
  ByteSink& sink_;
  std::uint64_t written_ = 0;
  std::vector<Record> records_;
};

// ---- Reading ---------------------------------------------------------------------------

// Random access to the archive's bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::expected<std::uint64_t, std::error_code> length() = 0;
  // Exactly out.size() bytes from offset; fewer is an error.
  virtual std::expected<void, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Why the zip structure is not one we take.
enum class ZipFault {
  io,         // the source failed
  structure,  // a record, a length or a bound is wrong
};

struct ZipError {
  ZipFault fault;
  std::error_code error;  // for io
};

struct EndRecord {
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

// The end record of the last 22 bytes, held to our rules: no comment, one disk, counts that
// agree, no ZIP64 marker, the directory right before it.
std::expected<EndRecord, ZipError> end_record(ByteSource& source);

// The declared entry count, from the end record alone.
std::expected<std::uint64_t, ZipError> declared_entries(ByteSource& source);

struct CentralRecord {
  std::uint16_t version_made_by = 0;
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::uint16_t disk = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;
  std::uint32_t local_offset = 0;
  std::string name;
};

// Exactly `end.entries` records, read one by one inside the directory's bytes, which they
// must fill. A size or offset of 0xFFFFFFFF (a ZIP64 marker) is refused.
std::expected<std::vector<CentralRecord>, ZipError> central_records(ByteSource& source, const EndRecord& end);

struct LocalHeader {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint64_t data_start = 0;  // offset + 30 + name and extra lengths
};

// The entry's local header; it must carry its signature, lie before the directory and agree
// with its central record on name, method and the encryption flag.
std::expected<LocalHeader, ZipError> local_header(ByteSource& source, const CentralRecord& record,
                                                  std::uint64_t directory_offset);

// Each piece of an entry's bytes as it arrives, while it is still in cache; answering false
// stops the read there.
using Pieces = std::function<bool(Bytes)>;

// Raw inflate of `compressed_size` bytes from `offset`, read in chunks, into one buffer of
// `limit` bytes (the declared size, already held to the caps). Stops as soon as the output
// passes `limit` bytes; `pieces` sees the output up to `limit` as it is made.
enum class InflateEnd {
  done,       // the stream ended inside the compressed bytes
  too_long,   // more than `limit` bytes came out
  truncated,  // the compressed bytes ran out before the stream's end
  corrupt,    // not a deflate stream
  stopped,    // `pieces` asked to stop
};
struct Inflated {
  InflateEnd end = InflateEnd::done;
  std::string data;
};
std::expected<Inflated, std::error_code> inflate(ByteSource& source, std::uint64_t offset,
                                                 std::uint64_t compressed_size, std::uint64_t limit,
                                                 const Pieces& pieces = {});

// Exactly `size` bytes from `offset`, read into one buffer of that size whose pages are mapped
// up front; callers pass only ranges already found inside the source. `pieces` sees the bytes
// as they arrive; a stop it asks for is the error `operation_canceled`.
std::expected<std::string, std::error_code> read_range(ByteSource& source, std::uint64_t offset,
                                                       std::uint64_t size, const Pieces& pieces = {});

}  // namespace pqz::directory
