#include "pqz/entry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/testing/expected.hpp"

namespace pqz::entry {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(EntryName, ReadsInRuleOrder) {
  struct Case {
    const char* meaning;
    std::string name;
    std::expected<Entry, NameFault> result;
  };
  const auto fault = [](NameFault f) { return std::unexpected(f); };
  std::string upper_id = kId;
  upper_id[3] = 'A';
  const std::vector<Case> cases = {
      {"the mimetype", "mimetype", Entry{Entry::Mimetype{}}},
      {"the envelope", "pqz.json", Entry{Entry::Envelope{}}},
      {"a guide document", "guides/" + kId + "/guide.json", Entry{Entry::Guide{kId}}},
      {"a frame", "media/" + kDigest + ".webp", Entry{Entry::Media{kDigest}}},
      {"a cover", "covers/" + kId + ".webp", Entry{Entry::Cover{kId}}},
      {"the mimetype capitalised", "Mimetype", fault(NameFault::unknown)},
      {"the mimetype as a folder", "mimetype/", fault(NameFault::unknown)},
      {"the mimetype under .", "./mimetype", fault(NameFault::unknown)},
      {"an upper-case id digit", "guides/" + upper_id + "/guide.json", fault(NameFault::unknown)},
      {"a 31-digit guide id", "guides/" + kId.substr(1) + "/guide.json", fault(NameFault::unknown)},
      {"a 33-digit guide id", "guides/" + kId + "0/guide.json", fault(NameFault::unknown)},
      {"a suffix in another case", "guides/" + kId + "/guide.JSON", fault(NameFault::unknown)},
      {"a guide folder in another case", "Guides/" + kId + "/guide.json", fault(NameFault::unknown)},
      {"a cover named by a digest", "covers/" + kDigest + ".webp", fault(NameFault::unknown)},
      {"a frame named by a guide id", "media/" + kId + ".webp", fault(NameFault::unknown)},
      {"a parent inside", "guides/../x", fault(NameFault::parent)},
      {"a parent at the end", "a/..", fault(NameFault::parent)},
      {"a parent after a double slash", "a//../b", fault(NameFault::parent)},
      {"dots in a longer piece", "a/..b", fault(NameFault::unknown)},
      {"a rooted name", "/mimetype", fault(NameFault::rooted)},
      {"a drive prefix", "C:mimetype", fault(NameFault::drive)},
      {"a lower-case drive prefix", "c:", fault(NameFault::drive)},
      {"a digit and a colon", "1:mimetype", fault(NameFault::unknown)},
      {"a backslash before a parent", "..\\x", fault(NameFault::backslash)},
      {"a backslash before a root", "/a\\b", fault(NameFault::backslash)},
      {"a backslash before a drive", "C:\\x", fault(NameFault::backslash)},
      {"a tab before a backslash", "\t\\", fault(NameFault::unprintable)},
      {"a non-ASCII letter",
       "m\xC3\xA9"
       "dia",
       fault(NameFault::unprintable)},
      {"a DEL byte", "mimetype\x7F", fault(NameFault::unprintable)},
      {"the empty name", "", fault(NameFault::unprintable)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_entry_name(c.name), c.result) << c.meaning;
  }
}

TEST(EntryName, BuildsNamesThatReadBack) {
  const std::vector<Entry> entries = {
      Entry{Entry::Mimetype{}},     Entry{Entry::Envelope{}}, Entry{Entry::Guide{kId}},
      Entry{Entry::Media{kDigest}}, Entry{Entry::Cover{kId}},
  };
  for (const Entry& e : entries) {
    EXPECT_THAT(read_entry_name(e.name()), base::testing::HoldsValue(e)) << e.name();
  }
  EXPECT_EQ(Entry{Entry::Guide{kId}}.name(), "guides/0123456789abcdef0123456789abcdef/guide.json");
  EXPECT_EQ(media_name(kDigest), "media/" + kDigest + ".webp");
  EXPECT_EQ(Entry{Entry::Cover{"not checked"}}.name(), "covers/not checked.webp");
}

TEST(EntryName, IdShapes) {
  std::string upper = kDigest;
  upper[10] = 'F';
  EXPECT_TRUE(is_sha256(kDigest));
  EXPECT_FALSE(is_sha256(kDigest.substr(1)));
  EXPECT_FALSE(is_sha256(kDigest + "0"));
  EXPECT_FALSE(is_sha256(upper));
  EXPECT_FALSE(is_sha256(kId));
  EXPECT_TRUE(is_guide_id(kId));
  EXPECT_FALSE(is_guide_id(kDigest));
  EXPECT_FALSE(is_guide_id(kId.substr(0, 31) + "g"));
  EXPECT_FALSE(is_guide_id(""));
}

}  // namespace
}  // namespace pqz::entry
