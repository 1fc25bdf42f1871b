#include "pqz/directory.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/testing/expected.hpp"
#include "pqz/read.hpp"

namespace pqz::directory {
namespace {

using base::testing::HoldsValue;

std::string random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Sizes around the pieces the reader works in, and around the zlib chunk.
const std::vector<std::size_t> kSizes = {0, 1, 65535, 65536, 65537, 262143, 262144, 262145, 3 * 262144 + 7};

TEST(Digests, PieceByPieceEqualsWhole) {
  for (std::size_t n : kSizes) {
    SCOPED_TRACE(n);
    const std::string data = random_bytes(n, static_cast<std::uint32_t>(n));
    const Bytes all = bytes_of(data);
    const Digests d = digests(all);
    EXPECT_EQ(d.sha256, sha256(all));
    EXPECT_EQ(d.crc, crc32(all));

    // Uneven splits, fed to one hasher that is then used again.
    Sha256 sha;
    std::uint32_t crc = crc32(Bytes{});
    for (std::size_t at = 0, step = 1; at < n; step = step * 3 + 1) {
      const Bytes piece = all.subspan(at, std::min(step, n - at));
      sha.add(piece);
      crc = crc32(crc, piece);
      at += piece.size();
    }
    EXPECT_EQ(sha.finish(), sha256(all));
    EXPECT_EQ(crc, crc32(all));
    EXPECT_EQ(sha.finish(), sha256(Bytes{}));  // afresh after a digest
  }
}

// A source over bytes that fails every read at or past `fail_from`.
class Source : public ByteSource {
 public:
  explicit Source(std::string bytes, std::uint64_t fail_from = UINT64_MAX)
      : bytes_(std::move(bytes)), fail_from_(fail_from) {}
  std::expected<std::uint64_t, std::error_code> length() override { return bytes_.size(); }
  std::expected<void, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset + out.size() > fail_from_ || offset + out.size() > bytes_.size()) {
      return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return {};
  }

 private:
  std::string bytes_;
  std::uint64_t fail_from_;
};

TEST(ReadRange, GivesTheRangeAndShowsItInOrder) {
  const std::string file = random_bytes(800000, 1);
  for (std::size_t n : kSizes) {
    SCOPED_TRACE(n);
    Source source(file);
    std::string seen;
    auto range = read_range(source, 5, n, [&](Bytes piece) {
      seen.append(piece.begin(), piece.end());
      return true;
    });
    ASSERT_THAT(range, HoldsValue());
    EXPECT_EQ(*range, file.substr(5, n));
    EXPECT_EQ(seen, *range);
  }
  Source failing(file, 300000);
  EXPECT_EQ(read_range(failing, 0, 400000).error(), std::make_error_code(std::errc::io_error));
}

TEST(Inflate, FillsTheDeclaredSizeExactly) {
  // Incompressible data, long runs whose last match crosses the piece boundaries, and a mix.
  std::string runs;
  for (std::size_t i = 0; runs.size() < 300000; ++i) runs += std::string(200 + i % 57, static_cast<char>('a' + i % 3));
  std::string mixed;
  for (std::uint32_t i = 0; mixed.size() < 700000; ++i) mixed += random_bytes(1000, i) + std::string(3000, 'x');
  const std::vector<std::string> texts = {"", "x", random_bytes(65536, 2), random_bytes(262145, 3), runs, mixed};

  struct Case {
    const char* meaning;
    std::int64_t limit_change;  // against the true length
    InflateEnd end;
  };
  const std::vector<Case> cases = {
      {"the declared size", 0, InflateEnd::done},
      {"one byte more declared: the shorter stream is done", 1, InflateEnd::done},
      {"one byte less declared", -1, InflateEnd::too_long},
  };
  for (const std::string& text : texts) {
    const std::string stream = *deflate(bytes_of(text));
    for (const Case& c : cases) {
      if (text.empty() && c.limit_change < 0) continue;
      SCOPED_TRACE(testing::Message() << c.meaning << ", " << text.size() << " bytes");
      Source source("hdr" + stream);
      std::string seen;
      const auto limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(text.size()) + c.limit_change);
      auto out = inflate(source, 3, stream.size(), limit, [&](Bytes piece) {
      seen.append(piece.begin(), piece.end());
      return true;
    });
      ASSERT_THAT(out, HoldsValue());
      EXPECT_EQ(out->end, c.end);
      if (c.end != InflateEnd::done) continue;
      EXPECT_EQ(out->data, text);
      EXPECT_EQ(seen, text);
    }
  }
}

TEST(Inflate, BrokenStreams) {
  const std::string text = random_bytes(100000, 4) + std::string(100000, 'q');
  const std::string stream = *deflate(bytes_of(text));
  {
    Source source(stream.substr(0, stream.size() - 3));
    auto out = inflate(source, 0, stream.size() - 3, text.size());
    ASSERT_THAT(out, HoldsValue());
    EXPECT_EQ(out->end, InflateEnd::truncated);
  }
  {
    Source source(std::string(1000, '\xFF'));
    auto out = inflate(source, 0, 1000, text.size());
    ASSERT_THAT(out, HoldsValue());
    EXPECT_EQ(out->end, InflateEnd::corrupt);
  }
  {
    Source source(stream, stream.size() / 2);
    EXPECT_FALSE(inflate(source, 0, stream.size(), text.size()).has_value());
  }
}

}  // namespace
}  // namespace pqz::directory
