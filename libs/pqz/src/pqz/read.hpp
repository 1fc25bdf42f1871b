#pragma once
// The archive reader: counts and sizes the zip directory declares are held to the contract's
// caps before anything is inflated; every inflation is bounded by its declared size, and every
// byte kept is tested against the digest the envelope lists for it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pqz/directory.hpp"
#include "pqz/doc.hpp"
#include "pqz/entry.hpp"
#include "pqz/error.hpp"

namespace pqz::read {

using error::ReadError;

// A cursor over bytes the caller holds.
class MemorySource : public directory::ByteSource {
 public:
  explicit MemorySource(directory::Bytes bytes) : bytes_(bytes) {}
  std::expected<std::uint64_t, std::error_code> length() override { return bytes_.size(); }
  std::expected<void, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  directory::Bytes bytes_;
};

// An open file, read through a small buffer.
class FileSource : public directory::ByteSource {
 public:
  static std::expected<FileSource, std::error_code> open(const std::filesystem::path& path);
  FileSource(FileSource&& other) noexcept;
  FileSource& operator=(FileSource&&) = delete;
  ~FileSource();
  std::expected<std::uint64_t, std::error_code> length() override;
  std::expected<void, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  explicit FileSource(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_offset_ = 0;
};

// One entry of the directory, in directory order.
struct Listed {
  entry::Entry entry;
  std::string name;        // canonical, built again from the entry
  std::uint64_t size = 0;  // uncompressed, as the directory declares it
};

// The first look at a JSON document; every other member is ignored.
struct Versioned {
  std::optional<std::string> format;
  std::optional<std::uint64_t> format_version;
  std::optional<std::uint64_t> schema_version;
};
std::optional<Versioned> versioned(std::string_view text);

struct Package {
  doc::Envelope envelope;
  std::vector<doc::GuideDoc> guides;          // in the order of "guides"
  std::map<std::string, std::string> frames;  // by entry name
  std::map<std::string, std::string> covers;  // by guide id

  std::optional<std::span<const std::uint8_t>> frame(std::string_view name) const;
};

// The zip structure as the steps below see it.
struct Archive {
  directory::ByteSource& source;
  directory::EndRecord end;
  std::vector<directory::CentralRecord> records;
  std::vector<directory::LocalHeader> locals;
  std::vector<Listed> listed;
};

std::expected<Package, ReadError> read(directory::ByteSource& source);

// The steps of `read`.
std::expected<void, ReadError> mimetype(Archive& archive);
std::expected<doc::Envelope, ReadError> envelope(Archive& archive);
std::expected<void, ReadError> listing(const Archive& archive, const doc::Envelope& envelope);
// The data of one entry: length, then CRC-32. The digest is the caller's to compare: given `sha`,
// the bytes are added to it as they arrive.
std::expected<std::string, ReadError> entry_bytes(Archive& archive, std::size_t index,
                                                  directory::Sha256* sha = nullptr);
std::string hex(std::span<const std::uint8_t> bytes);
std::expected<doc::GuideDoc, ReadError> document(std::size_t index, std::string_view id,
                                                 std::string_view text);
std::expected<void, ReadError> frames(const Archive& archive, const Package& package);

}  // namespace pqz::read
