#include "base/embed.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/test_files.hpp"

namespace {

TEST(Embed, CarriesTheSourceFileBytes) {
  const base::embed::File* f = base::embedded_test::find("embedded.txt");
  ASSERT_NE(f, nullptr);
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../../testdata/embedded.txt", std::ios::binary);
  std::string disk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(disk.empty());
  EXPECT_EQ(f->bytes, disk);  // embedded NUL kept
  EXPECT_EQ(base::embedded_test::files().size(), 1u);
  EXPECT_EQ(base::embedded_test::find("missing.txt"), nullptr);
}

}  // namespace
