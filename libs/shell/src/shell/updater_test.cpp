#include "shell/updater.hpp"

#include <gtest/gtest.h>

#include "base/testing/expected.hpp"
#include "shell/platform/headless_updater.hpp"

namespace shell::updater {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using platform::HeadlessUpdater;
using ::testing::Field;

const Release kOffered{
    "2.0.0", "Faster.", "https://example.com/2.0.0.tar.gz", {{"Accept", "*/*"}}, "sig-2.0.0"};

Check check_from(std::string current) {
  Check c;
  c.settings = Json{{"endpoints", {"https://example.com/update.json"}}};
  c.current_version = std::move(current);
  c.is_newer = [](std::string_view current, std::string_view offered) { return offered > current; };
  return c;
}

TEST(Updater, ACheckFindsTheOfferedReleaseOnlyWhenItIsNewer) {
  struct Case {
    const char* meaning;
    const char* current;
    bool found;
  };
  HeadlessUpdater updater;
  updater.publish(kOffered, "archive");
  for (const Case& c : std::vector<Case>{
           {"an older program", "1.5.1", true},
           {"the same version", "2.0.0", false},
           {"a newer program", "2.1.0", false},
       }) {
    auto found = updater.check(check_from(c.current));
    ASSERT_THAT(found, HoldsValue()) << c.meaning;
    EXPECT_EQ(*found, c.found ? std::optional<Release>(kOffered) : std::nullopt) << c.meaning;
  }
  ASSERT_EQ(updater.checks().size(), 3u);
  EXPECT_EQ(updater.checks()[0].settings, check_from("").settings);
  EXPECT_EQ(updater.checks()[0].timeout, std::chrono::seconds(30));
}

TEST(Updater, ACheckFailsWithoutAnEntryOrOnceWhenTold) {
  HeadlessUpdater updater;
  EXPECT_THAT(updater.check(check_from("1.5.1")),
              HoldsError(Field(&Failure::kind, Failure::Kind::no_platform_entry)));
  updater.publish(kOffered, "archive");
  updater.fail_next(HeadlessUpdater::Step::check, Failure{Failure::Kind::network, "timed out"});
  EXPECT_THAT(updater.check(check_from("1.5.1")), HoldsError(Failure{Failure::Kind::network, "timed out"}));
  EXPECT_THAT(updater.check(check_from("1.5.1")), HoldsValue(std::optional<Release>(kOffered)));
}

TEST(Updater, TheArchiveArrivesInPiecesVerifiesAndInstalls) {
  HeadlessUpdater updater;
  const Bytes archive(2 * HeadlessUpdater::kPieceBytes + 5, 'z');
  updater.publish(kOffered, archive);
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> pieces;
  auto got = updater.download(
      kOffered, [&](std::uint64_t n, std::optional<std::uint64_t> total) { pieces.emplace_back(n, total); });
  ASSERT_THAT(got, HoldsValue(archive));
  const std::uint64_t total = archive.size();
  EXPECT_EQ(pieces,
            (std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>>{
                {HeadlessUpdater::kPieceBytes, total}, {HeadlessUpdater::kPieceBytes, total}, {5, total}}));

  Release forged = kOffered;
  forged.signature = "sig-other";
  EXPECT_THAT(updater.verify(forged, *got, "key"),
              HoldsError(Field(&Failure::kind, Failure::Kind::unverified)));
  EXPECT_THAT(updater.verify(kOffered, *got + "!", "key"),
              HoldsError(Field(&Failure::kind, Failure::Kind::unverified)));
  EXPECT_THAT(updater.verify(kOffered, *got, "key"), HoldsValue());

  updater.fail_next(HeadlessUpdater::Step::install, Failure{Failure::Kind::not_replaced, "read-only"});
  EXPECT_THAT(updater.install(kOffered, *got),
              HoldsError(Field(&Failure::kind, Failure::Kind::not_replaced)));
  EXPECT_EQ(updater.installed(), std::nullopt);
  EXPECT_THAT(updater.install(kOffered, *got), HoldsValue());
  EXPECT_EQ(updater.installed(), kOffered);
}

}  // namespace
}  // namespace shell::updater
