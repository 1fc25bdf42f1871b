#pragma once
// The archive writer: every guide and every cap is tested before the first byte is written, so
// a refused archive leaves nothing behind.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "pqz/directory.hpp"
#include "pqz/doc.hpp"
#include "pqz/error.hpp"

namespace pqz::write {

using Bytes = std::span<const std::uint8_t>;
using error::WriteError;

// A frame's bytes: borrowed from the caller, or read again each time the writer needs them
// (once to name the frame, once to write it), so an archive of many frames holds one at a time.
class Frame {
 public:
  using Read = std::function<std::expected<std::string, std::error_code>()>;
  Frame(Bytes bytes) : size_(bytes.size()), bytes_(bytes) {}  // NOLINT(google-explicit-constructor)
  // Kept elsewhere: `size` is its length as its file's metadata gives it, `read` reads it whole.
  Frame(std::uint64_t size, Read read) : size_(size), read_(std::move(read)) {}

  std::uint64_t size() const { return size_; }
  bool is_read() const { return static_cast<bool>(read_); }
  // The bytes; `held` keeps them when they had to be read.
  std::expected<Bytes, std::error_code> bytes(std::string& held) const;

 private:
  std::uint64_t size_ = 0;
  Bytes bytes_;
  Read read_;
};

// One guide to write. Frame and cover bytes are borrowed, never copied.
struct GuideInput {
  doc::GuideDoc doc;                         // each media "file" is ignored and set by the writer
  std::vector<std::optional<Frame>> frames;  // one per step: a WebP for a step with media
  std::optional<Bytes> cover;
};

// A growable buffer, sized once from the archive's known length.
class MemorySink : public directory::ByteSink {
 public:
  std::vector<std::uint8_t> bytes;
  std::expected<void, std::error_code> put(Bytes data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {};
  }
  void expect(std::uint64_t more) override {
    if (more > bytes.max_size() - bytes.size()) return;
    bytes.reserve(bytes.size() + static_cast<std::size_t>(more));
    directory::prefault(bytes.data() + bytes.size(), static_cast<std::size_t>(more));
  }
};

// The caller's frame or cover, with its length and digests taken once, when it was named.
struct Stored {
  Frame frame;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hexadecimal digits
  std::uint32_t crc = 0;
};

// Frames of one archive by entry name, in name order.
using Frames = std::map<std::string, Stored>;
// Covers by guide id, in the order of the guides.
using Covers = std::vector<std::pair<std::string, Stored>>;

// Writes the archive into `sink`.
std::expected<void, WriteError> write_into(directory::ByteSink& sink, std::span<const GuideInput> guides,
                                           const doc::CreatedBy& creator,
                                           std::chrono::system_clock::time_point now);

// Takes the sink over and hands it back holding the archive.
template <class Sink>
std::expected<Sink, WriteError> write(Sink sink, std::span<const GuideInput> guides,
                                      const doc::CreatedBy& creator,
                                      std::chrono::system_clock::time_point now) {
  BASE_TRY(write_into(sink, guides, creator, now));
  return sink;
}

// Writes "<path>.part" (0666 less the umask, synced), then renames it over the target and
// syncs the folder. On any refusal the target is as it was and no ".part" is left.
std::expected<void, WriteError> write_to_path(const std::filesystem::path& path,
                                              std::span<const GuideInput> guides,
                                              const doc::CreatedBy& creator,
                                              std::chrono::system_clock::time_point now);

// Pairs one guide's frames with its steps, names each frame after its digest and records it
// in `frames`. Gives the copy of the document to store, with every media "file" set and every
// text made valid UTF-8.
std::expected<doc::GuideDoc, WriteError> named_frames(std::size_t guide_index, const GuideInput& guide,
                                                      Frames& frames);

// How a JSON entry is stored: deflated (the stream measured is the stream written) unless
// it deflates better than the reader's ratio allows.
struct EntryOptions {
  directory::Method method = directory::Method::stored;
  std::string deflated;  // the deflate stream, when deflated
};
std::expected<EntryOptions, WriteError> json_options(std::string_view bytes);

// The sum of the sizes of every entry the envelope lists (saturating).
std::uint64_t envelope_files_bytes(const std::vector<std::pair<std::string, std::string>>& documents,
                                   const Frames& frames, const Covers& covers);

}  // namespace pqz::write
