// Writes the fuzz target's seed archives into the folder given: archives of the writer and
// hostile ones of the crafted-archive builder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "pqz/entry.hpp"
#include "pqz/testing/archives.hpp"

namespace {

using namespace pqz;
using testing::Buffer;

bool save(const std::filesystem::path& folder, const std::string& name, const Buffer& bytes) {
  std::FILE* f = std::fopen((folder / name).c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    base::log::error("usage: pqz_fuzz_seeds <folder>");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const Buffer f1 = testing::webp(10, 8, "one");
  const Buffer f2 = testing::webp(10, 8, "two");
  const Buffer cover = testing::webp(4, 4);
  const std::string a = testing::guide_id('1');
  const std::string b = testing::guide_id('2');

  std::vector<std::pair<std::string, Buffer>> seeds;
  seeds.emplace_back("empty-guides", testing::written({}));
  seeds.emplace_back(
      "one-guide",
      testing::written({{testing::guide(a, 2), {write::Bytes(f1), write::Bytes(f2)}, write::Bytes(cover)}}));
  seeds.emplace_back("two-guides", testing::written({{testing::guide(a, 1), {write::Bytes(f1)}, std::nullopt},
                                                     {testing::guide(b, 0), {}, write::Bytes(cover)}}));
  // A long document, deflated.
  auto long_doc = testing::guide(a, 3);
  long_doc.guide.description = std::string(1500, 'd');
  seeds.emplace_back(
      "deflated",
      testing::written({{long_doc, {write::Bytes(f1), write::Bytes(f1), write::Bytes(f2)}, std::nullopt}}));

  // Crafted: the standard content, then bent.
  auto doc = testing::guide(a, 1);
  doc.guide.steps[0].media->file = entry::media_name(directory::sha256_hex(f1));
  testing::Content content{{doc}, {{doc.guide.steps[0].media->file, testing::as_string(f1)}}};
  auto zip = testing::crafted(content);
  seeds.emplace_back("crafted", testing::build(zip));
  auto deflated = zip;
  deflated.entries[1].method = 8;
  deflated.entries[1].deflate = true;
  deflated.entries[2].method = 8;
  deflated.entries[2].deflate = true;
  seeds.emplace_back("crafted-deflated", testing::build(deflated));
  auto descriptor = zip;
  descriptor.entries[3].flags = 8;
  seeds.emplace_back("crafted-flag3", testing::build(descriptor));
  auto comment = zip;
  comment.comment = "comment";
  seeds.emplace_back("crafted-comment", testing::build(comment));
  auto big = zip;
  big.entries[2].size = 0x7FFFFFFF;
  seeds.emplace_back("crafted-declared-large", testing::build(big));

  for (const auto& [name, bytes] : seeds) {
    if (bytes.empty() || !save(folder, name, bytes)) {
      base::log::error("pqz_fuzz_seeds: {} could not be made", name);
      return 1;
    }
  }
  return 0;
}
