#include "pqz/directory.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "base/expected.hpp"

namespace pqz::directory {

namespace {

// OpenSSL loads its configuration on the first thread that needs it and leaves that thread's
// error state behind; loaded here, before main, it is the main thread's, which OpenSSL's own
// clean-up at exit frees, not a worker's that may outlive the checks.
[[maybe_unused]] const bool kOpenSslLoaded = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kMadeByUnix = 0x0314;  // Unix, zip format version 2.0
constexpr std::uint16_t kDosTime = 0x0000;
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint32_t kExternalAttributes = 0100644u << 16;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::size_t kChunk = 64 * 1024;
// Bytes are read, inflated and hashed in pieces that stay in cache between the steps.
constexpr std::size_t kPiece = 256 * 1024;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// A string of `size` bytes that `fill` writes (never zeroed first); `fill` answers how many it
// wrote. libstdc++ 12 may hand the operation a count larger than asked for, so the count
// used is ours.
template <class Fill>
std::string filled(std::size_t size, Fill fill) {
  std::string out;
  out.resize_and_overwrite(size, [&](char* data, std::size_t) -> std::size_t {
    return std::min(fill(reinterpret_cast<std::uint8_t*>(data)), size);
  });
  return out;
}

ZipError structure() { return ZipError{ZipFault::structure, {}}; }
ZipError io(std::error_code e) { return ZipError{ZipFault::io, e}; }

}  // namespace

std::uint32_t crc32(std::uint32_t crc, Bytes data) {
  uLong c = crc;
  // zlib takes lengths as uInt: feed large inputs in pieces.
  while (!data.empty()) {
    const std::size_t n = std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
    c = ::crc32(c, data.data(), static_cast<uInt>(n));
    data = data.subspan(n);
  }
  return static_cast<std::uint32_t>(c);
}

std::uint32_t crc32(Bytes data) { return crc32(static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0)), data); }

std::string hex(Bytes data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::array<std::uint8_t, 32> sha256(Bytes data) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // One-shot EVP digest; it fails only when the library cannot allocate.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != 32) {
    std::abort();
  }
  return digest;
}

// The library fails these calls only when it cannot allocate.
Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256::add(Bytes piece) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), piece.data(), piece.size()) != 1) std::abort();
}

std::array<std::uint8_t, 32> Sha256::finish() {
  auto* context = static_cast<EVP_MD_CTX*>(context_);
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != 32 ||
      EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
  return digest;
}

Digests digests(Bytes data) {
  Sha256 sha;
  Digests d;
  d.crc = crc32(Bytes{});
  while (!data.empty()) {
    const Bytes piece = data.first(std::min(data.size(), kPiece));
    sha.add(piece);
    d.crc = crc32(d.crc, piece);
    data = data.subspan(piece.size());
  }
  d.sha256 = sha.finish();
  return d;
}

std::string sha256_hex(Bytes data) {
  const auto digest = sha256(data);
  return hex(Bytes(digest.data(), digest.size()));
}

void prefault(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Only whole pages inside the buffer; a small one is not worth the call.
  static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (start + size) & ~(kPage - 1);
  if (size < kChunk || end <= first) return;
  // An older kernel refuses the advice; the pages then come one fault at a time.
  (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

std::optional<std::string> deflate(Bytes data) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, kChunk> buffer;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && !data.empty()) {
      const std::size_t n = std::min<std::size_t>(data.size(), kChunk);
      z.next_in = const_cast<Bytef*>(data.data());
      z.avail_in = static_cast<uInt>(n);
      data = data.subspan(n);
    }
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    status = ::deflate(&z, data.empty() ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) {
      deflateEnd(&z);
      return std::nullopt;
    }
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

// ---- Writer

std::expected<void, Writer::Fault> Writer::put(Bytes bytes) {
  BASE_TRY(sink_.put(bytes), [](std::error_code e) { return Fault{WriterFault::sink, e}; });
  written_ += bytes.size();
  return {};
}

std::expected<void, Writer::Fault> Writer::add(const EntryData& entry) {
  // A value that needs ZIP64 (or a name a 16-bit length cannot hold) is refused.
  constexpr std::uint64_t kMax = kZip64Marker - 1;
  if (entry.size > kMax || entry.data.size() > kMax || written_ > kMax || entry.name.size() > 0xFFFF ||
      records_.size() >= 0xFFFF) {
    return std::unexpected(Fault{WriterFault::too_large, {}});
  }
  Record r{std::string(entry.name),
           entry.method,
           entry.crc,
           static_cast<std::uint32_t>(entry.data.size()),
           static_cast<std::uint32_t>(entry.size),
           static_cast<std::uint32_t>(written_)};

  std::string header;
  header.reserve(kLocalHeaderBytes + r.name.size());
  put32(header, kLocalSignature);
  put16(header, kVersionNeeded);
  put16(header, 0);  // flags: sizes are in this header, no data descriptor
  put16(header, static_cast<std::uint16_t>(r.method));
  put16(header, kDosTime);
  put16(header, kDosDate);
  put32(header, r.crc);
  put32(header, r.compressed_size);
  put32(header, r.size);
  put16(header, static_cast<std::uint16_t>(r.name.size()));
  put16(header, 0);  // extra field
  header += r.name;
  BASE_TRY(put(bytes_of(header)));
  BASE_TRY(put(entry.data));
  records_.push_back(std::move(r));
  return {};
}

std::expected<void, Writer::Fault> Writer::finish() {
  constexpr std::uint64_t kMax = kZip64Marker - 1;
  const std::uint64_t directory_offset = written_;
  std::string directory;
  for (const Record& r : records_) {
    put32(directory, kCentralSignature);
    put16(directory, kMadeByUnix);
    put16(directory, kVersionNeeded);
    put16(directory, 0);
    put16(directory, static_cast<std::uint16_t>(r.method));
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, r.crc);
    put32(directory, r.compressed_size);
    put32(directory, r.size);
    put16(directory, static_cast<std::uint16_t>(r.name.size()));
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, kExternalAttributes);
    put32(directory, r.offset);
    directory += r.name;
  }
  if (directory_offset > kMax || directory.size() > kMax) {
    return std::unexpected(Fault{WriterFault::too_large, {}});
  }
  std::string end;
  put32(end, kEndSignature);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<std::uint16_t>(records_.size()));
  put16(end, static_cast<std::uint16_t>(records_.size()));
  put32(end, static_cast<std::uint32_t>(directory.size()));
  put32(end, static_cast<std::uint32_t>(directory_offset));
  put16(end, 0);  // comment
  BASE_TRY(put(bytes_of(directory)));
  return put(bytes_of(end));
}

// ---- Reader

std::expected<EndRecord, ZipError> end_record(ByteSource& source) {
  BASE_TAKE(length, source.length(), io);
  if (length < kEndRecordBytes) return std::unexpected(structure());
  const std::uint64_t at = length - kEndRecordBytes;
  std::array<std::uint8_t, kEndRecordBytes> e;
  BASE_TRY(source.read_at(at, e), io);
  if (get32(&e[0]) != kEndSignature || get16(&e[20]) != 0) return std::unexpected(structure());
  if (get16(&e[4]) != 0 || get16(&e[6]) != 0) return std::unexpected(structure());
  const std::uint16_t here = get16(&e[8]);
  const std::uint16_t total = get16(&e[10]);
  const std::uint32_t size = get32(&e[12]);
  const std::uint32_t offset = get32(&e[16]);
  if (here != total || total == 0xFFFF || size == kZip64Marker || offset == kZip64Marker) {
    return std::unexpected(structure());
  }
  if (std::uint64_t{offset} + size != at) return std::unexpected(structure());
  if (length > 41) {
    std::array<std::uint8_t, 4> locator;
    BASE_TRY(source.read_at(at - 20, locator), io);
    if (get32(locator.data()) == kZip64LocatorSignature) return std::unexpected(structure());
  }
  return EndRecord{total, size, offset};
}

std::expected<std::uint64_t, ZipError> declared_entries(ByteSource& source) {
  BASE_TAKE(end, end_record(source));
  return end.entries;
}

std::expected<std::vector<CentralRecord>, ZipError> central_records(ByteSource& source,
                                                                    const EndRecord& end) {
  BASE_TAKE(directory, read_range(source, end.directory_offset, end.directory_size), io);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(directory.data());
  const std::size_t size = directory.size();
  std::size_t at = 0;
  std::vector<CentralRecord> records;
  for (std::uint16_t i = 0; i < end.entries; ++i) {
    if (size - at < kCentralRecordBytes) return std::unexpected(structure());
    const std::uint8_t* p = bytes + at;
    if (get32(p) != kCentralSignature) return std::unexpected(structure());
    CentralRecord r;
    r.version_made_by = get16(p + 4);
    r.version_needed = get16(p + 6);
    r.flags = get16(p + 8);
    r.method = get16(p + 10);
    r.time = get16(p + 12);
    r.date = get16(p + 14);
    r.crc = get32(p + 16);
    r.compressed_size = get32(p + 20);
    r.size = get32(p + 24);
    const std::size_t name_length = get16(p + 28);
    const std::size_t extra_length = get16(p + 30);
    const std::size_t comment_length = get16(p + 32);
    r.disk = get16(p + 34);
    r.internal_attributes = get16(p + 36);
    r.external_attributes = get32(p + 38);
    r.local_offset = get32(p + 42);
    const std::size_t record_size = kCentralRecordBytes + name_length + extra_length + comment_length;
    if (size - at < record_size) return std::unexpected(structure());
    if (r.compressed_size == kZip64Marker || r.size == kZip64Marker || r.local_offset == kZip64Marker ||
        r.disk != 0) {
      return std::unexpected(structure());
    }
    r.name.assign(reinterpret_cast<const char*>(p + kCentralRecordBytes), name_length);
    records.push_back(std::move(r));
    at += record_size;
  }
  if (at != size) return std::unexpected(structure());
  return records;
}

std::expected<LocalHeader, ZipError> local_header(ByteSource& source, const CentralRecord& record,
                                                  std::uint64_t directory_offset) {
  const std::uint64_t offset = record.local_offset;
  if (offset + kLocalHeaderBytes > directory_offset) return std::unexpected(structure());
  std::array<std::uint8_t, kLocalHeaderBytes> h;
  BASE_TRY(source.read_at(offset, h), io);
  if (get32(&h[0]) != kLocalSignature) return std::unexpected(structure());
  LocalHeader local;
  local.flags = get16(&h[6]);
  local.method = get16(&h[8]);
  const std::uint64_t name_length = get16(&h[26]);
  const std::uint64_t extra_length = get16(&h[28]);
  local.data_start = offset + kLocalHeaderBytes + name_length + extra_length;
  if (local.data_start > directory_offset || local.data_start + record.compressed_size > directory_offset) {
    return std::unexpected(structure());
  }
  // Two readers must never see two different entries in one place.
  if (name_length != record.name.size() || local.method != record.method ||
      (local.flags & kFlagEncrypted) != (record.flags & kFlagEncrypted)) {
    return std::unexpected(structure());
  }
  BASE_TAKE(name, read_range(source, offset + kLocalHeaderBytes, name_length), io);
  if (name != record.name) return std::unexpected(structure());
  return local;
}

std::expected<std::string, std::error_code> read_range(ByteSource& source, std::uint64_t offset,
                                                       std::uint64_t size, const Pieces& pieces) {
  if (size > std::string().max_size()) return std::unexpected(std::make_error_code(std::errc::value_too_large));
  const auto n = static_cast<std::size_t>(size);
  std::error_code failed;
  std::string out = filled(n, [&](std::uint8_t* data) -> std::size_t {
    // The range lies inside the source, so its length is backed by bytes that are there.
    prefault(data, n);
    for (std::size_t at = 0; at < n;) {
      const std::span<std::uint8_t> piece(data + at, std::min(n - at, kPiece));
      if (auto read = source.read_at(offset + at, piece); !read) {
        failed = read.error();
        return 0;
      }
      if (pieces && !pieces(piece)) {
        failed = std::make_error_code(std::errc::operation_canceled);
        return 0;
      }
      at += piece.size();
    }
    return n;
  });
  if (failed) return std::unexpected(failed);
  return out;
}

std::expected<Inflated, std::error_code> inflate(ByteSource& source, std::uint64_t offset,
                                                 std::uint64_t compressed_size, std::uint64_t limit,
                                                 const Pieces& pieces) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK)
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  Inflated result;
  if (limit > result.data.max_size()) return std::unexpected(std::make_error_code(std::errc::value_too_large));
  std::array<std::uint8_t, kChunk> in;
  std::uint8_t probe = 0;  // one byte past the limit is enough to know it was passed
  std::uint64_t left = compressed_size;
  std::error_code failed;
  const auto capacity = static_cast<std::size_t>(limit);
  const auto run = [&](std::uint8_t* out) -> std::size_t {
    std::size_t made = 0;
    for (;;) {
      if (z.avail_in == 0 && left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        if (auto read = source.read_at(offset, std::span(in.data(), n)); !read) {
          failed = read.error();
          return 0;
        }
        offset += n;
        left -= n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      const bool full = made == capacity;
      z.next_out = full ? &probe : out + made;
      z.avail_out = full ? 1 : static_cast<uInt>(std::min(capacity - made, kPiece));
      const uInt room = z.avail_out;
      const int status = ::inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = room - z.avail_out;
      if (full && produced > 0) {
        result.end = InflateEnd::too_long;
        return made;
      }
      if (!full && produced > 0) {
        const bool go_on = !pieces || pieces(Bytes(out + made, produced));
        made += produced;
        if (!go_on) {
          result.end = InflateEnd::stopped;
          return made;
        }
      }
      if (status == Z_STREAM_END) {
        result.end = InflateEnd::done;
        return made;
      }
      if (status == Z_OK) continue;
      // No progress without more input: a stream that ends past its compressed bytes.
      if (status == Z_BUF_ERROR && z.avail_in == 0) {
        if (left > 0) continue;
        result.end = InflateEnd::truncated;
        return made;
      }
      result.end = InflateEnd::corrupt;
      return made;
    }
  };
  result.data = filled(capacity, run);
  if (failed) return std::unexpected(failed);
  return result;
}

}  // namespace pqz::directory
