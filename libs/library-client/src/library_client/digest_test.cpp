#include "library_client/digest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace library_client::digest {
namespace {

std::vector<std::uint8_t> bytes_of(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return out;
}

TEST(Following, HashesWhatLandedHoweverItLands) {
  const std::vector<std::uint8_t> bytes = bytes_of(3 * 1024 * 1024 + 5);
  const Digest whole = sha256({bytes});
  struct Case {
    std::string name;
    std::vector<std::size_t> marks;  // each `landed` call, the last one the whole buffer
  };
  std::vector<std::size_t> records;
  for (std::size_t at = 16384; at < bytes.size(); at += 16384) records.push_back(at);
  records.push_back(bytes.size());
  const std::vector<Case> cases = {
      {"all at once", {bytes.size()}},
      {"as records", records},
      {"under the wake step, then the rest", {1, 100, 4096, bytes.size()}},
      {"a mark given twice", {1024, 1024, bytes.size(), bytes.size()}},
  };
  for (const Case& c : cases) {
    Sha256 hash;
    Following following(hash, bytes.data());
    for (std::size_t mark : c.marks) following.landed(mark);
    following.finish();
    EXPECT_EQ(hash.finish(), whole) << c.name;
  }
}

TEST(Following, OfNothingLandedIsTheEmptyDigestAndStopsWithoutFinishing) {
  const std::vector<std::uint8_t> bytes = bytes_of(1024 * 1024);
  {
    Sha256 hash;
    Following following(hash, bytes.data());
    following.finish();
    EXPECT_EQ(hash.finish(), sha256({}));
  }
  Sha256 hash;
  Following following(hash, bytes.data());
  following.landed(bytes.size() / 2);
  // Dropped here with bytes still to hash: it ends without waiting for them.
}

}  // namespace
}  // namespace library_client::digest
