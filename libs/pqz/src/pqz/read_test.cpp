#include "pqz/read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/testing/expected.hpp"
#include "pqz/contract.hpp"
#include "pqz/testing/archives.hpp"
#include "pqz/testing/errors.hpp"
#include "pqz/testing/fifo.hpp"

namespace pqz::read {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using error::ReadError;
using error::Refusal;
using testing::Buffer;
using testing::CraftedZip;
using Code = check::GuideFault::Code;
using check::StepFault;

const std::string kId = testing::guide_id('1');
const std::string kOther = testing::guide_id('2');

std::string str(const Buffer& b) { return std::string(b.begin(), b.end()); }

const Buffer& frame() {
  static const Buffer kFrame = testing::webp(10, 8);
  return kFrame;
}
std::string frame_name(const Buffer& f = frame()) { return entry::media_name(directory::sha256_hex(f)); }

doc::GuideDoc guide_with_frame(const std::string& id = kId) {
  doc::GuideDoc d = testing::guide(id, 1);
  d.guide.steps[0].media->file = frame_name();
  return d;
}

// The archive as the writer would make it, as a description: 0 mimetype, 1 pqz.json,
// 2 the guide document, 3 the frame, then `more` (name, bytes), all stored.
struct Archive {
  std::vector<std::pair<std::string, std::string>> entries;  // after the envelope
  std::vector<std::string> guides = {kId};
  nlohmann::json envelope_changes = nlohmann::json::object();  // merged into the envelope
};

Archive standard() {
  Archive a;
  a.entries = {{"guides/" + kId + "/guide.json", testing::text_of(guide_with_frame())},
               {frame_name(), str(frame())}};
  return a;
}

nlohmann::json envelope_json(const Archive& a) {
  nlohmann::json files = nlohmann::json::object();
  for (const auto& [name, bytes] : a.entries) {
    files[name] = {{"sha256", directory::sha256_hex(directory::bytes_of(bytes))}, {"bytes", bytes.size()}};
  }
  nlohmann::json e = {{"format", "travoline.pqz"},
                      {"formatVersion", 1},
                      {"createdAt", "2024-05-01T10:00:00.000Z"},
                      {"createdBy", {{"app", "Orlumo"}, {"version", "1.0"}, {"system", "macos"}}},
                      {"guides", a.guides},
                      {"files", files}};
  e.merge_patch(a.envelope_changes);
  return e;
}

CraftedZip zip_of(const Archive& a) {
  CraftedZip zip;
  zip.entries.push_back({.name = "mimetype", .data = "application/vnd.travoline.pqz+zip"});
  zip.entries.push_back({.name = "pqz.json", .data = envelope_json(a).dump()});
  for (const auto& [name, bytes] : a.entries) zip.entries.push_back({.name = name, .data = bytes});
  return zip;
}

std::expected<Package, ReadError> read_bytes(const Buffer& bytes) {
  MemorySource source(bytes);
  return read(source);
}

// A local header for `name` over `data`, stored.
std::string local_header(const std::string& name, const std::string& data) {
  std::string h;
  testing::detail::put(h, directory::kLocalSignature, 4);
  testing::detail::put(h, 20, 2);
  testing::detail::put(h, 0, 4);
  testing::detail::put(h, 0x21 << 16, 4);
  testing::detail::put(h, directory::crc32(directory::bytes_of(data)), 4);
  testing::detail::put(h, data.size(), 4);
  testing::detail::put(h, data.size(), 4);
  testing::detail::put(h, name.size(), 2);
  testing::detail::put(h, 0, 2);
  return h + name;
}

ReadError guide_fault(Code code, std::size_t guide = 0) {
  return ReadError::of_guide(check::GuideFault::of(code), guide);
}
ReadError step_fault(StepFault fault, std::size_t step = 0, std::size_t guide = 0) {
  return ReadError::of_guide(check::GuideFault::of_step(step, fault), guide);
}

TEST(Reader, HostileArchives) {
  const auto& caps = contract::contract().caps;
  const std::string guide_name = "guides/" + kId + "/guide.json";
  struct Case {
    std::string meaning;
    std::function<Buffer()> bytes;
    std::optional<ReadError> expected;  // none: reads
  };
  const auto bent = [](std::function<void(Archive&)> change_archive,
                       std::function<void(CraftedZip&)> change_zip) {
    return [=] {
      Archive a = standard();
      if (change_archive) change_archive(a);
      CraftedZip zip = zip_of(a);
      if (change_zip) change_zip(zip);
      return testing::build(zip);
    };
  };
  const auto zip = [&](std::function<void(CraftedZip&)> change) { return bent(nullptr, change); };
  const auto archive = [&](std::function<void(Archive&)> change) { return bent(change, nullptr); };
  const auto envelope = [&](nlohmann::json changes) {
    return archive([changes](Archive& a) { a.envelope_changes = changes; });
  };
  const auto document = [&](std::function<void(nlohmann::json&)> change) {
    return archive([change](Archive& a) {
      nlohmann::json d = nlohmann::json::parse(a.entries[0].second);
      change(d);
      a.entries[0].second = d.dump();
    });
  };

  const std::vector<Case> cases = {
      {"the standard archive", zip(nullptr), std::nullopt},
      {"flag bit 3 is accepted, sizes from the directory", zip([](CraftedZip& z) { z.entries[3].flags = 8; }),
       std::nullopt},
      // The end record.
      {"an empty file", [] { return Buffer{}; }, ReadError::of(Refusal::not_zip)},
      {"a zip comment", zip([](CraftedZip& z) { z.comment = "hi"; }), ReadError::of(Refusal::not_zip)},
      {"a byte after the end record",
       [&] {
         Buffer b = testing::build(zip_of(standard()));
         b.push_back(0);
         return b;
       },
       ReadError::of(Refusal::not_zip)},
      {"a ZIP64 archive", zip([](CraftedZip& z) { z.zip64_locator = true; }),
       ReadError::of(Refusal::not_zip)},
      {"a split archive", zip([](CraftedZip& z) { z.disk = 1; }), ReadError::of(Refusal::not_zip)},
      {"counts that disagree", zip([](CraftedZip& z) { z.count_on_disk = 3; }),
       ReadError::of(Refusal::not_zip)},
      {"entries + 1 declared over garbage: refused before any parse", zip([&](CraftedZip& z) {
         z.count = static_cast<std::uint16_t>(caps.entries + 1);
         z.directory = "garbage";
       }),
       ReadError::of(Refusal::too_many_entries)},
      {"exactly entries declared passes that rule, then the garbage fails", zip([&](CraftedZip& z) {
         z.count = static_cast<std::uint16_t>(caps.entries);
         z.directory = "garbage";
       }),
       ReadError::of(Refusal::not_zip)},
      {"a ZIP64 marker in a record", zip([](CraftedZip& z) { z.entries[3].size = 0xFFFFFFFF; }),
       ReadError::of(Refusal::not_zip)},
      {"an empty zip archive", [] { return testing::build(CraftedZip{}); },
       ReadError::of(Refusal::mimetype_first)},
      {"a name given twice", zip([](CraftedZip& z) { z.entries.push_back(z.entries[3]); }),
       ReadError::of(Refusal::entry_count)},
      // Local headers.
      {"local and central names differ",
       zip([](CraftedZip& z) { z.entries[3].local_name = "media/" + std::string(64, 'e') + ".webp"; }),
       ReadError::at(Refusal::not_zip, 3)},
      {"local and central methods differ", zip([](CraftedZip& z) { z.entries[3].local_method = 8; }),
       ReadError::at(Refusal::not_zip, 3)},
      {"local and central encryption flags differ", zip([](CraftedZip& z) { z.entries[3].local_flags = 1; }),
       ReadError::at(Refusal::not_zip, 3)},
      {"a local header without its signature", zip([](CraftedZip& z) { z.entries[3].offset = 1; }),
       ReadError::at(Refusal::not_zip, 3)},
      // Names.
      {"Media/...", zip([](CraftedZip& z) { z.entries[3].name = "Media/x.webp"; }),
       ReadError::at(Refusal::bad_name, 3, 5)},
      {"notes.txt", zip([](CraftedZip& z) { z.entries.push_back({.name = "notes.txt", .data = "x"}); }),
       ReadError::at(Refusal::bad_name, 4, 5)},
      {"../pqz.json", zip([](CraftedZip& z) { z.entries.push_back({.name = "../pqz.json", .data = "x"}); }),
       ReadError::at(Refusal::bad_name, 4, 4)},
      // Declared sizes.
      {"an envelope one byte past envelopeBytes",
       zip([&](CraftedZip& z) { z.entries[1].size = static_cast<std::uint32_t>(caps.envelope_bytes + 1); }),
       ReadError::at(Refusal::entry_too_large, 1)},
      {"a guide document of exactly guideJsonBytes passes that rule (the ratio stops it)",
       zip([&](CraftedZip& z) { z.entries[2].size = static_cast<std::uint32_t>(caps.guide_json_bytes); }),
       ReadError::at(Refusal::ratio, 2)},
      {"sizes adding up past totalBytes", zip([&](CraftedZip& z) {
         z.entries.push_back({.name = "media/" + std::string(64, 'e') + ".webp", .data = "x"});
         z.entries[3].size = 0x7FFFFFFF;
         z.entries[4].size = 0x7FFFFFFF;
       }),
       ReadError::of(Refusal::too_large)},
      {"101 times the compressed size", zip([](CraftedZip& z) {
         z.entries[2].method = 8;
         z.entries[2].deflate = true;
         const auto stream = *directory::deflate(directory::bytes_of(z.entries[2].data));
         z.entries[2].size = static_cast<std::uint32_t>(stream.size() * 101);
       }),
       ReadError::at(Refusal::ratio, 2)},
      {"exactly 100 times passes that rule (the length does not)", zip([](CraftedZip& z) {
         z.entries[2].method = 8;
         z.entries[2].deflate = true;
         const auto stream = *directory::deflate(directory::bytes_of(z.entries[2].data));
         z.entries[2].size = static_cast<std::uint32_t>(stream.size() * 100);
       }),
       ReadError::at(Refusal::wrong_size, 2)},
      {"an encrypted entry", zip([](CraftedZip& z) { z.entries[3].flags = 1; }),
       ReadError::at(Refusal::encrypted, 3)},
      {"strong encryption", zip([](CraftedZip& z) { z.entries[3].flags = 0x40; }),
       ReadError::at(Refusal::encrypted, 3)},
      {"bzip2", zip([](CraftedZip& z) { z.entries[3].method = 12; }), ReadError::at(Refusal::method, 3)},
      {"stored with a compressed size unlike its size", zip([](CraftedZip& z) {
         z.entries[3].size = static_cast<std::uint32_t>(z.entries[3].data.size() - 1);
       }),
       ReadError::at(Refusal::method, 3)},
      {"touching data ranges", zip([](CraftedZip& z) {
         // The frame's data ends where a planted header's entry data begins.
         const std::string planted_name = "covers/" + kId + ".webp";
         const std::string planted_data = str(testing::webp(4, 4));
         std::size_t at = 0;
         for (std::size_t i = 0; i < 3; ++i) at += 30 + z.entries[i].name.size() + z.entries[i].data.size();
         const std::string header = local_header(planted_name, planted_data);
         const std::size_t planted_offset = at + 30 + z.entries[3].name.size() + z.entries[3].data.size();
         z.entries[3].raw = z.entries[3].data + header;
         z.entries[3].size = static_cast<std::uint32_t>(z.entries[3].raw->size());
         z.entries.push_back({.name = planted_name,
                              .data = planted_data,
                              .offset = static_cast<std::uint32_t>(planted_offset)});
       }),
       ReadError::of(Refusal::overlap)},
      // The mimetype entry.
      {"the envelope first", zip([](CraftedZip& z) { std::swap(z.entries[0], z.entries[1]); }),
       ReadError::of(Refusal::mimetype_first)},
      {"a deflated mimetype", zip([](CraftedZip& z) {
         z.entries[0].method = 8;
         z.entries[0].deflate = true;
       }),
       ReadError::of(Refusal::mimetype_compressed)},
      {"the mimetype and a line feed", zip([](CraftedZip& z) { z.entries[0].data += "\n"; }),
       ReadError::of(Refusal::mimetype_content)},
      {"a mimetype whose CRC is wrong", zip([](CraftedZip& z) { z.entries[0].crc = 1; }),
       ReadError::at(Refusal::bad_data, 0)},
      // The envelope.
      {"no envelope", zip([](CraftedZip& z) { z.entries[1].name = "guides/" + kOther + "/guide.json"; }),
       ReadError::of(Refusal::no_envelope)},
      {"an envelope that is no JSON", zip([](CraftedZip& z) { z.entries[1].data = "{"; }),
       ReadError::of(Refusal::bad_envelope)},
      {"no format", archive([](Archive& a) {
         a.envelope_changes = {{"format", nullptr}};
       }),
       ReadError::of(Refusal::bad_format)},
      {"formatVersion 2", envelope({{"formatVersion", 2}}), ReadError::of(Refusal::newer)},
      {"formatVersion 0", envelope({{"formatVersion", 0}}), ReadError::of(Refusal::bad_format)},
      {"formatVersion as a string", envelope({{"formatVersion", "1"}}), ReadError::of(Refusal::bad_envelope)},
      {"an undeclared member", envelope({{"comment", "x"}}), ReadError::of(Refusal::bad_envelope)},
      {"createdAt no timestamp", envelope({{"createdAt", "yesterday"}}),
       ReadError::of(Refusal::bad_envelope)},
      {"createdBy with an empty system", envelope({{"createdBy", {{"system", ""}}}}),
       ReadError::of(Refusal::bad_envelope)},
      {"an id twice in guides", archive([](Archive& a) {
         a.guides = {kId, kId};
       }),
       ReadError::of(Refusal::bad_guide_list)},
      {"a guide id without its entry", archive([](Archive& a) {
         a.guides = {kId, kOther};
       }),
       ReadError::of(Refusal::bad_guide_list)},
      {"upper-case digits in a sha256", archive([](Archive& a) {
         const std::string upper = base::ascii::upper(directory::sha256_hex(frame()));
         a.envelope_changes = {{"files", {{frame_name(), {{"sha256", upper}}}}}};
       }),
       ReadError::of(Refusal::bad_envelope)},
      {"a files key that is no entry name",
       envelope({{"files", {{"notes.txt", {{"sha256", std::string(64, 'a')}, {"bytes", 1}}}}}}),
       ReadError::of(Refusal::bad_envelope)},
      // The listing.
      {"an entry files does not list", envelope({{"files", {{frame_name(), nullptr}}}}),
       ReadError::at(Refusal::unlisted, 3)},
      {"an entry whose size is not its bytes", envelope({{"files", {{frame_name(), {{"bytes", 1}}}}}}),
       ReadError::at(Refusal::wrong_size, 3)},
      {"files lists an entry the archive lacks",
       envelope({{"files", {{"covers/" + kId + ".webp", {{"sha256", std::string(64, 'a')}, {"bytes", 1}}}}}}),
       ReadError::of(Refusal::missing_entry)},
      {"a cover for a guide not in guides", archive([](Archive& a) {
         a.entries.push_back({"covers/" + kOther + ".webp", str(testing::webp(4, 4))});
       }),
       ReadError::at(Refusal::unused, 4)},
      // The data.
      {"one wrong digit in a sha256", archive([](Archive& a) {
         std::string digest = directory::sha256_hex(frame());
         digest[10] = digest[10] == '0' ? '1' : '0';
         a.envelope_changes = {{"files", {{frame_name(), {{"sha256", digest}}}}}};
       }),
       ReadError::at(Refusal::wrong_digest, 3)},
      {"a wrong CRC", zip([](CraftedZip& z) { z.entries[3].crc = 7; }), ReadError::at(Refusal::bad_data, 3)},
      {"a deflated entry running past its declared size",
       bent(
           [](Archive& a) {
             // The envelope lists the shorter size too, so only the inflation can tell.
             const std::size_t shorter = a.entries[0].second.size() - 5;
             a.envelope_changes = {{"files", {{"guides/" + kId + "/guide.json", {{"bytes", shorter}}}}}};
           },
           [](CraftedZip& z) {
             z.entries[2].method = 8;
             z.entries[2].deflate = true;
             z.entries[2].size = static_cast<std::uint32_t>(z.entries[2].data.size() - 5);
           }),
       ReadError::at(Refusal::wrong_size, 2)},
      {"a stream needing more than its compressed bytes", zip([](CraftedZip& z) {
         z.entries[2].method = 8;
         z.entries[2].deflate = true;
         const std::string stream = *directory::deflate(directory::bytes_of(z.entries[2].data));
         z.entries[2].raw = stream.substr(0, stream.size() - 3);
       }),
       ReadError::at(Refusal::bad_data, 2)},
      {"a deflated entry that is no deflate stream", zip([](CraftedZip& z) {
         z.entries[2].method = 8;
         z.entries[2].raw = std::string(z.entries[2].data.size(), '\xFF');
       }),
       ReadError::at(Refusal::bad_data, 2)},
      // The documents.
      {"schemaVersion 4", document([](nlohmann::json& d) { d["schemaVersion"] = 4; }),
       ReadError::of(Refusal::newer)},
      {"schemaVersion 2", document([](nlohmann::json& d) { d["schemaVersion"] = 2; }),
       guide_fault(Code::schema_version)},
      {"no schemaVersion", document([](nlohmann::json& d) { d.erase("schemaVersion"); }),
       guide_fault(Code::schema_version)},
      {"a document that is no JSON", archive([](Archive& a) { a.entries[0].second = "{not json"; }),
       guide_fault(Code::unreadable)},
      {"a document with an undeclared member", document([](nlohmann::json& d) { d["notes"] = 1; }),
       guide_fault(Code::unreadable)},
      {"a document stored under another guide's id",
       archive([](Archive& a) { a.entries[0].second = testing::text_of(guide_with_frame(kOther)); }),
       guide_fault(Code::id)},
      {"a document failing its checks", document([](nlohmann::json& d) { d["guide"]["title"] = ""; }),
       guide_fault(Code::title)},
      // The frames.
      {"media naming a frame the archive lacks", document([](nlohmann::json& d) {
         d["guide"]["steps"][0]["media"]["file"] = "media/" + std::string(64, 'e') + ".webp";
       }),
       step_fault(StepFault::missing_frame)},
      {"media declaring 10 x 9 for a frame of 10 x 8",
       document([](nlohmann::json& d) { d["guide"]["steps"][0]["media"]["height"] = 9; }),
       step_fault(StepFault::frame_mismatch)},
      {"a frame no step uses", archive([](Archive& a) {
         const Buffer spare = testing::webp(10, 8, "spare");
         a.entries.push_back({frame_name(spare), str(spare)});
       }),
       ReadError::at(Refusal::unused, 4)},
      {"a PNG cover", archive([](Archive& a) {
         a.entries.push_back({"covers/" + kId + ".webp", str(testing::png())});
       }),
       ReadError::at(Refusal::bad_picture, 4, 0)},
      {"a frame that is no WebP, named by its digest", archive([](Archive& a) {
         const Buffer png = testing::png();
         a.entries[1] = {frame_name(png), str(png)};
         nlohmann::json d = nlohmann::json::parse(a.entries[0].second);
         d["guide"]["steps"][0]["media"]["file"] = frame_name(png);
         a.entries[0].second = d.dump();
       }),
       ReadError::at(Refusal::bad_picture, 3, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    auto result = read_bytes(c.bytes());
    if (!c.expected) {
      EXPECT_THAT(result, HoldsValue());
      continue;
    }
    EXPECT_THAT(result, HoldsError(*c.expected));
  }
}

// Counts the bytes a read takes from the archive.
class CountingSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  std::expected<void, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    taken += out.size();
    return MemorySource::read_at(offset, out);
  }
  std::uint64_t taken = 0;
};

TEST(Reader, ABadPictureStopsTheReadBeforeTheEntriesAfterIt) {
  constexpr std::size_t kLarge = 1 << 20;
  const Buffer animated = [] {
    Buffer b = testing::webp(10, 8);
    // A VP8X chunk with the animation flag in place of the lossless one.
    Buffer x = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                0x02, 0, 0, 0, 9, 0, 0, 7, 0, 0};
    x.insert(x.end(), b.begin() + 12, b.end());
    const std::size_t riff = x.size() - 8;
    for (int i = 0; i < 4; ++i) x[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return x;
  }();
  const Buffer version_one = [] {
    Buffer b = testing::webp(10, 8);
    b[21 + 3] |= 0x20;  // version bits of the lossless header
    return b;
  }();
  struct Case {
    std::string meaning;
    Buffer picture;
    bool cover;
    std::uint8_t fault;
  };
  const std::vector<Case> cases = {
      {"a frame that is a PNG", testing::png(), false, 0},
      {"an animated frame", animated, false, 5},
      {"a frame whose lossless header is version 1", version_one, false, 3},
      {"a cover that is a PNG", testing::png(), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    Archive a;
    const Buffer& named = c.cover ? frame() : c.picture;
    doc::GuideDoc d = testing::guide(kId, 1);
    d.guide.steps[0].media->file = frame_name(named);
    a.entries = {{"guides/" + kId + "/guide.json", testing::text_of(d)}};
    if (c.cover) {
      a.entries.push_back({"covers/" + kId + ".webp", str(c.picture)});
      a.entries.push_back({frame_name(), str(frame())});
    } else {
      a.entries.push_back({frame_name(c.picture), str(c.picture)});
    }
    for (char salt : {'x', 'y', 'z'}) {
      const Buffer large = testing::webp(10, 8, std::string(kLarge, salt));
      a.entries.push_back({frame_name(large), str(large)});
    }
    const Buffer bytes = testing::build(zip_of(a));
    CountingSource source(bytes);
    EXPECT_THAT(read(source), HoldsError(ReadError::at(Refusal::bad_picture, 3, c.fault)));
    EXPECT_LT(source.taken, kLarge) << "the large entries after the picture were read";
  }
}

TEST(Reader, WriterRoundTrip) {
  const Buffer f1 = testing::webp(10, 8, "one");
  const Buffer f2 = testing::webp(10, 8, "two");
  const Buffer cover = testing::webp(4, 4);
  doc::GuideDoc a = testing::guide(kId, 2);
  a.guide.description = "Twice";
  doc::GuideDoc b = testing::guide(kOther, 0);  // no steps
  std::vector<write::GuideInput> guides = {
      {a, {write::Bytes(f1), write::Bytes(f2)}, write::Bytes(cover)},
      {b, {}, std::nullopt},
  };
  const Buffer archive = testing::written(guides);
  auto package = read_bytes(archive);
  ASSERT_THAT(package, HoldsValue());
  ASSERT_EQ(package->guides.size(), 2u);
  EXPECT_EQ(package->guides[0].guide.description, "Twice");
  EXPECT_EQ(package->guides[1].guide.id, kOther);
  EXPECT_TRUE(package->guides[1].guide.steps.empty());
  EXPECT_EQ(package->envelope.guides, (std::vector<std::string>{kId, kOther}));
  EXPECT_EQ(package->frames.size(), 2u);
  EXPECT_EQ(package->covers.at(kId), str(cover));

  // frame(): a hit gives exactly the bytes whose digest the name holds; a miss gives nothing.
  const std::string& name = package->guides[0].guide.steps[1].media->file;
  auto hit = package->frame(name);
  ASSERT_TRUE(hit);
  EXPECT_EQ(Buffer(hit->begin(), hit->end()), f2);
  EXPECT_EQ("media/" + directory::sha256_hex(*hit) + ".webp", name);
  EXPECT_FALSE(package->frame("media/" + std::string(64, '0') + ".webp"));
}

TEST(Reader, OneGuideWithNoStepsReads) {
  const Buffer archive = testing::written({{testing::guide(kId, 0), {}, std::nullopt}});
  auto package = read_bytes(archive);
  ASSERT_THAT(package, HoldsValue());
  EXPECT_EQ(package->guides.size(), 1u);
  EXPECT_TRUE(package->frames.empty());
  EXPECT_TRUE(package->covers.empty());
}

TEST(Reader, ReadsFromAFile) {
  const Buffer archive = testing::written({{testing::guide(kId, 0), {}, std::nullopt}});
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "read_test.pqz";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(archive.data(), 1, archive.size(), f);
    std::fclose(f);
  }
  auto source = FileSource::open(path);
  ASSERT_THAT(source, HoldsValue());
  EXPECT_THAT(read(*source), HoldsValue());
  std::filesystem::remove(path);
}

TEST(Reader, OpensOnlyARegularFileAndNeverWaits) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "read_test_kinds";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder.pqz");
  ASSERT_EQ(::mkfifo((dir / "fifo.pqz").c_str(), 0600), 0);
  struct Case {
    std::string meaning;
    std::filesystem::path path;
  };
  const std::vector<Case> cases = {
      {"a FIFO nobody writes to", dir / "fifo.pqz"},
      {"a folder", dir / "folder.pqz"},
      {"nothing there", dir / "none.pqz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    testing::FifoWriter unblock(dir / "fifo.pqz");
    EXPECT_FALSE(FileSource::open(c.path).has_value());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pqz::read
