#include "pqz/write.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/testing/expected.hpp"
#include "pqz/contract.hpp"
#include "pqz/read.hpp"
#include "pqz/testing/archives.hpp"
#include "pqz/testing/errors.hpp"
#include "pqz/write_internal.hpp"

namespace pqz::write {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;
using error::WriteCode;
using testing::Buffer;
using Code = check::GuideFault::Code;

std::uint16_t get16(const Buffer& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t get32(const Buffer& b, std::size_t at) {
  return get16(b, at) | (static_cast<std::uint32_t>(get16(b, at + 2)) << 16);
}

// A frame of 10 x 8 whose digest begins with `prefix`.
Buffer frame_with_digest(std::string_view prefix) {
  for (int salt = 0;; ++salt) {
    Buffer b = testing::webp(10, 8, std::to_string(salt));
    if (directory::sha256_hex(b).starts_with(prefix)) return b;
  }
}

struct Parsed {
  std::vector<directory::CentralRecord> records;
  std::vector<std::string> names;
};

Parsed parse(const Buffer& archive) {
  read::MemorySource source(archive);
  auto end = directory::end_record(source);
  EXPECT_THAT(end, HoldsValue());
  auto records = directory::central_records(source, *end);
  EXPECT_THAT(records, HoldsValue());
  Parsed p;
  p.records = *records;
  for (const auto& r : p.records) p.names.push_back(r.name);
  return p;
}

doc::Envelope envelope_of(const Buffer& archive) {
  read::MemorySource source(archive);
  auto package = read::read(source);
  EXPECT_THAT(package, HoldsValue());
  return package ? package->envelope : doc::Envelope{};
}

TEST(Writer, OrderOfEntriesAndListingWithEveryHeaderField) {
  const Buffer low = frame_with_digest("00");
  const Buffer high = frame_with_digest("ff");
  const Buffer cover = testing::webp(4, 4, "cover");
  const std::string a = testing::guide_id('a');
  const std::string b = testing::guide_id('b');
  std::vector<GuideInput> guides = {
      {testing::guide(a, 1), {Bytes(high)}, std::nullopt},
      {testing::guide(b, 1), {Bytes(low)}, Bytes(cover)},
  };
  const Buffer archive = testing::written(guides);
  ASSERT_FALSE(archive.empty());
  const std::string low_name = entry::media_name(directory::sha256_hex(low));
  const std::string high_name = entry::media_name(directory::sha256_hex(high));
  const std::string cover_name = "covers/" + b + ".webp";
  const std::vector<std::string> order = {
      "mimetype", "pqz.json", "guides/" + a + "/guide.json", "guides/" + b + "/guide.json", low_name,
      high_name,  cover_name};
  Parsed p = parse(archive);
  EXPECT_EQ(p.names, order);

  std::vector<std::string> listed;
  for (const auto& [name, file] : envelope_of(archive).files) listed.push_back(name);
  EXPECT_EQ(listed, (std::vector<std::string>{cover_name, order[2], order[3], low_name, high_name}));

  // Every header field, as bytes.
  for (std::size_t i = 0; i < p.records.size(); ++i) {
    const auto& r = p.records[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.version_made_by, 0x0314);
    EXPECT_EQ(r.version_needed, 20);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.time, 0x0000);
    EXPECT_EQ(r.date, 0x0021);
    EXPECT_EQ(r.disk, 0);
    EXPECT_EQ(r.internal_attributes, 0);
    EXPECT_EQ(r.external_attributes, 0100644u << 16);
    const bool json = r.name.ends_with(".json");
    EXPECT_EQ(r.method, json ? 8 : 0);
    const std::size_t at = r.local_offset;
    EXPECT_EQ(get32(archive, at), directory::kLocalSignature);
    EXPECT_EQ(get16(archive, at + 4), 20);
    EXPECT_EQ(get16(archive, at + 6), 0);  // no data descriptor
    EXPECT_EQ(get16(archive, at + 8), r.method);
    EXPECT_EQ(get16(archive, at + 10), 0x0000);
    EXPECT_EQ(get16(archive, at + 12), 0x0021);
    EXPECT_EQ(get32(archive, at + 14), r.crc);
    EXPECT_EQ(get32(archive, at + 18), r.compressed_size);
    EXPECT_EQ(get32(archive, at + 22), r.size);
    EXPECT_EQ(get16(archive, at + 26), r.name.size());
    EXPECT_EQ(get16(archive, at + 28), 0);  // no extra field
  }
  EXPECT_EQ(p.records[0].local_offset, 0u);
  // Central records carry no extra field or comment: each is 46 bytes plus its name.
  std::size_t directory_size = 0;
  for (const auto& r : p.records) directory_size += 46 + r.name.size();
  const std::size_t end = archive.size() - 22;
  EXPECT_EQ(get32(archive, end), directory::kEndSignature);
  EXPECT_EQ(get32(archive, end + 12), directory_size);
  EXPECT_EQ(get16(archive, end + 20), 0);  // no archive comment
}

TEST(Writer, NoGuidesGiveTwoEntries) {
  const Buffer archive = testing::written({});
  EXPECT_EQ(parse(archive).names, (std::vector<std::string>{"mimetype", "pqz.json"}));
  read::MemorySource source(archive);
  auto package = read::read(source);
  ASSERT_THAT(package, HoldsValue());
  std::string text;
  doc::write(text, package->envelope);
  EXPECT_NE(text.find(R"("guides":[],"files":{})"), std::string::npos) << text;
}

TEST(Writer, TwoWritesDifferOnlyInCreatedAt) {
  const Buffer f = testing::webp(10, 8);
  std::vector<GuideInput> guides = {{testing::guide(testing::guide_id('1'), 1), {Bytes(f)}, std::nullopt}};
  const auto t1 = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 20000);
  const auto t2 = t1 + std::chrono::milliseconds(1234);
  const Buffer one = testing::written(guides, t1);
  const Buffer two = testing::written(guides, t2);
  const doc::Envelope e1 = envelope_of(one);
  doc::Envelope e2 = envelope_of(two);
  EXPECT_NE(e1.created_at, e2.created_at);
  e2.created_at = e1.created_at;
  std::string s1, s2;
  doc::write(s1, e1);
  doc::write(s2, e2);
  EXPECT_EQ(s1, s2);
  Parsed p1 = parse(one);
  Parsed p2 = parse(two);
  ASSERT_EQ(p1.records.size(), p2.records.size());
  for (std::size_t i = 0; i < p1.records.size(); ++i) {
    if (p1.records[i].name == "pqz.json") continue;
    EXPECT_EQ(p1.records[i].name, p2.records[i].name);
    EXPECT_EQ(p1.records[i].crc, p2.records[i].crc);
    EXPECT_EQ(p1.records[i].method, p2.records[i].method);
    EXPECT_EQ(p1.records[i].compressed_size, p2.records[i].compressed_size);
  }
}

TEST(Writer, SharedFrameIsStoredOnce) {
  const Buffer f = testing::webp(10, 8);
  const Buffer same = f;  // other memory, same bytes
  std::vector<GuideInput> guides = {
      {testing::guide(testing::guide_id('1'), 2), {Bytes(f), Bytes(same)}, std::nullopt},
      {testing::guide(testing::guide_id('2'), 1), {Bytes(same)}, std::nullopt},
  };
  const Buffer archive = testing::written(guides);
  const std::string name = entry::media_name(directory::sha256_hex(f));
  Parsed p = parse(archive);
  EXPECT_EQ(std::count(p.names.begin(), p.names.end(), name), 1);
  read::MemorySource source(archive);
  auto package = read::read(source);
  ASSERT_THAT(package, HoldsValue());
  EXPECT_EQ(package->envelope.files.count(name), 1u);
  for (const auto& g : package->guides) {
    for (const auto& s : g.guide.steps) EXPECT_EQ(s.media->file, name);
  }
}

// Counts what reaches the sink.
class CountingSink : public directory::ByteSink {
 public:
  std::size_t bytes = 0;
  std::expected<void, std::error_code> put(Bytes data) override {
    bytes += data.size();
    return {};
  }
};

class FailingSink : public directory::ByteSink {
 public:
  std::expected<void, std::error_code> put(Bytes) override {
    return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
  }
};

TEST(Writer, RefusalsWriteNothing) {
  const Buffer f = testing::webp(10, 8);
  const Buffer f2 = testing::webp(10, 8, "x");
  const Buffer animated = [] {
    // An extended file with the animation flag.
    Buffer b;
    testing::detail::put(b, "RIFF");
    testing::detail::put(b, 4 + 18, 4);
    testing::detail::put(b, "WEBPVP8X");
    testing::detail::put(b, 10, 4);
    Buffer payload{0x02, 0, 0, 0, 9, 0, 0, 7, 0, 0};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  }();
  const Buffer png = testing::png();
  const Buffer cover = testing::webp(4, 4);
  const auto guide = [](char id, std::size_t steps) { return testing::guide(testing::guide_id(id), steps); };
  const auto one = [&](doc::GuideDoc d, std::vector<std::optional<Bytes>> frames,
                       std::optional<Bytes> c = std::nullopt) {
    return GuideInput{std::move(d), {frames.begin(), frames.end()}, c};
  };
  const auto refused = [](std::size_t g, Code code) {
    WriteError e = WriteError::of_guide(WriteCode::GuideRefused, g);
    e.fault = check::GuideFault::of(code);
    return e;
  };
  struct Case {
    std::string meaning;
    std::function<std::vector<GuideInput>()> guides;
    doc::CreatedBy creator;
    WriteError expected;
  };
  const doc::CreatedBy good = testing::creator();
  const doc::CreatedBy empty_system{"Orlumo", "1.0", ""};
  WriteError bad_frame = WriteError::of_guide(WriteCode::BadFrame, 0);
  bad_frame.step = 1;
  bad_frame.webp = webp::WebpFault::animated;
  WriteError png_cover = WriteError::of_guide(WriteCode::BadCover, 0);
  png_cover.webp = webp::WebpFault::not_webp;
  WriteError mismatch = WriteError::of_guide(WriteCode::GuideRefused, 0);
  mismatch.fault = check::GuideFault::of_step(0, check::StepFault::frame_mismatch);

  const std::vector<Case> cases = {
      {"1001 guides, with a bad creator too",
       [&] { return std::vector<GuideInput>(1001, one(guide('1', 0), {})); }, empty_system,
       WriteError::of(WriteCode::TooManyGuides)},
      {"an empty system, before any guide is looked at", [&] { return std::vector{one(guide('1', 1), {})}; },
       empty_system, WriteError::of(WriteCode::BadCreatedBy)},
      {"3 steps and 2 frames",
       [&] {
         return std::vector{one(guide('1', 3), {Bytes(f), Bytes(f)})};
       },
       good, WriteError::of_guide(WriteCode::FramesDoNotMatchSteps, 0)},
      {"a step with media and no frame",
       [&] {
         return std::vector{one(guide('1', 2), {Bytes(f), std::nullopt})};
       },
       good, WriteError::of_guide(WriteCode::FramesDoNotMatchSteps, 0)},
      {"a step without media but with a frame",
       [&] {
         auto d = testing::guide(testing::guide_id('1'), 1, false);
         return std::vector{one(d, {Bytes(f)})};
       },
       good, WriteError::of_guide(WriteCode::FramesDoNotMatchSteps, 0)},
      {"an animated frame, named before the first step's empty title is checked",
       [&] {
         auto d = guide('1', 2);
         d.guide.steps[0].title = "";
         return std::vector{one(d, {Bytes(f), Bytes(animated)})};
       },
       good, bad_frame},
      {"a frame of 10 x 8 for media of 10 x 9",
       [&] {
         auto d = guide('1', 1);
         d.guide.steps[0].media->height = 9;
         return std::vector{one(d, {Bytes(f)})};
       },
       good, mismatch},
      {"a guide failing its checks",
       [&] {
         auto d = guide('1', 0);
         d.guide.title = "";
         return std::vector{one(d, {})};
       },
       good, refused(0, Code::title)},
      {"the same id twice: the second is refused",
       [&] {
         return std::vector{one(guide('1', 0), {}), one(guide('1', 0), {})};
       },
       good, WriteError::of_guide(WriteCode::DuplicateGuideId, 1)},
      {"a PNG cover", [&] { return std::vector{one(guide('1', 0), {}, Bytes(png))}; }, good, png_cover},
      {"a PNG cover on a guide that fails its checks: the checks come first",
       [&] {
         auto d = guide('1', 0);
         d.guide.kind = "standard";
         return std::vector{one(d, {}, Bytes(png))};
       },
       good, refused(0, Code::kind)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    const auto guides = c.guides();
    CountingSink sink;
    EXPECT_THAT(write_into(sink, guides, c.creator, {}), HoldsError(c.expected));
    EXPECT_EQ(sink.bytes, 0u);
  }
}

// A frame kept elsewhere: `bytes` handed out by its reader, which counts its reads.
struct KeptFrame {
  std::string bytes;
  std::uint64_t size;  // as its metadata tells
  std::shared_ptr<int> reads = std::make_shared<int>(0);

  Frame frame() const {
    return Frame(size, [bytes = bytes, reads = reads]() -> std::expected<std::string, std::error_code> {
      ++*reads;
      return bytes;
    });
  }
};

TEST(Writer, FramesReadFromWhereTheyAreKeptGiveTheSameArchive) {
  const Buffer one = testing::webp(10, 8, "one");
  const Buffer two = testing::webp(10, 8, "two");
  const doc::GuideDoc d = testing::guide(testing::guide_id('a'), 3);
  const Buffer borrowed = testing::written({{d, {Bytes(one), Bytes(two), Bytes(one)}, std::nullopt}});
  ASSERT_FALSE(borrowed.empty());

  const KeptFrame kept_one{testing::as_string(one), one.size()};
  const KeptFrame kept_two{testing::as_string(two), two.size()};
  EXPECT_EQ(testing::written({{d, {kept_one.frame(), kept_two.frame(), kept_one.frame()}, std::nullopt}}), borrowed);
  EXPECT_EQ(*kept_one.reads, 3) << "named twice, written once";
  EXPECT_EQ(*kept_two.reads, 2) << "named once, written once";
}

TEST(Writer, FramesKeptElsewhereAreHeldToTheCapsByTheirLengthsFirst) {
  const auto& caps = contract::contract().caps;
  const std::string frame = testing::as_string(testing::webp(10, 8));
  struct Case {
    std::string meaning;
    std::vector<std::uint64_t> lengths;  // one frame of each, as the metadata tells
    std::optional<WriteCode> refused;    // before any frame is read
  };
  const std::vector<Case> cases = {
      {"lengths of distinct frames past totalBytes",
       {caps.total_bytes / 2, caps.total_bytes / 2 + 1},
       WriteCode::TooLarge},
      {"one frame past totalBytes", {caps.total_bytes}, WriteCode::TooLarge},
      {"frames of one length may be one frame: they are read",
       {caps.total_bytes / 2, caps.total_bytes / 2},
       std::nullopt},
      {"more distinct lengths than entries",
       [&] {
         std::vector<std::uint64_t> lengths;
         for (std::uint64_t i = 1; i + 2 <= caps.entries; ++i) lengths.push_back(i);
         return lengths;
       }(),
       WriteCode::TooManyEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    GuideInput g{testing::guide(testing::guide_id('a'), c.lengths.size()), {}, std::nullopt};
    std::vector<KeptFrame> kept;
    for (std::uint64_t length : c.lengths) {
      kept.push_back({frame, length});
      g.frames.emplace_back(kept.back().frame());
    }
    auto sink = write(MemorySink{}, std::span(&g, 1), testing::creator(), {});
    int reads = 0;
    for (const KeptFrame& k : kept) reads += *k.reads;
    if (c.refused) {
      EXPECT_THAT(sink, HoldsError(WriteError::of(*c.refused)));
      EXPECT_EQ(reads, 0);
    } else {
      EXPECT_THAT(sink, HoldsValue()) << "read, they are one small frame";
      EXPECT_GT(reads, 0);
    }
  }
}

TEST(Writer, AFrameThatChangesBeforeItIsWrittenRefusesTheArchive) {
  const Buffer one = testing::webp(10, 8, "one");
  const Buffer other = testing::webp(10, 8, "two");
  auto reads = std::make_shared<int>(0);
  const Frame changing(one.size(), [&, reads]() -> std::expected<std::string, std::error_code> {
    return testing::as_string(++*reads == 1 ? one : other);
  });
  GuideInput g{testing::guide(testing::guide_id('a'), 1), {changing}, std::nullopt};
  auto sink = write(MemorySink{}, std::span(&g, 1), testing::creator(), {});
  ASSERT_FALSE(sink);
  EXPECT_EQ(sink.error(), WriteError::of_io(base::files::ErrorKind::other));

  const Frame unreadable(one.size(), []() -> std::expected<std::string, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  });
  g.frames = {unreadable};
  sink = write(MemorySink{}, std::span(&g, 1), testing::creator(), {});
  ASSERT_FALSE(sink);
  EXPECT_EQ(sink.error(), WriteError::of_io(base::files::ErrorKind::permission_denied));
}

TEST(Writer, GuideDocumentCapIsReachedNotPassed) {
  const auto& caps = contract::contract().caps;
  // A guide document of exactly guideJsonBytes passes; one more byte is refused. Tags have no
  // cap of their own, so one long tag makes the length.
  auto d = testing::guide(testing::guide_id('1'), 0);
  d.guide.tags = {std::string()};
  const std::size_t one_tag = testing::text_of(d).size();  // adds `""`
  d.guide.tags = {std::string(caps.guide_json_bytes - one_tag, 't')};
  // A sink that fails at once shows every cap passed without deflating 64 MiB.
  FailingSink failing;
  std::vector<GuideInput> guides = {{d, {}, std::nullopt}};
  EXPECT_THAT(write_into(failing, guides, testing::creator(), {}),
              HoldsError(WriteError::of_io(error::ErrorKind::storage_full)));
  guides[0].doc.guide.tags[0] += 't';
  CountingSink refused_sink;
  EXPECT_THAT(write_into(refused_sink, guides, testing::creator(), {}),
              HoldsError(WriteError::of(WriteCode::TooLarge)));
  EXPECT_EQ(refused_sink.bytes, 0u);
}

TEST(Writer, EntryCapIsReachedNotPassed) {
  // Guides, distinct frames and covers adding up to 9998 pass the entry cap (10000 with
  // "mimetype" and "pqz.json"); 9999 are refused. 1000 guides and 8998 frames.
  std::vector<Buffer> pictures;
  for (int i = 0; i < 8998; ++i) pictures.push_back(testing::webp(10, 8, std::to_string(i)));
  const Buffer cover = testing::webp(4, 4);
  std::vector<GuideInput> many;
  std::size_t next = 0;
  for (int i = 0; i < 1000; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i);
    const std::size_t steps = i < 998 ? 9 : 8;
    GuideInput g{testing::guide(id, steps), {}, std::nullopt};
    for (std::size_t k = 0; k < steps; ++k) g.frames.push_back(Bytes(pictures[next++]));
    many.push_back(std::move(g));
  }
  ASSERT_EQ(next, pictures.size());
  CountingSink sink;
  EXPECT_THAT(write_into(sink, many, testing::creator(), {}), HoldsValue());
  many[0].cover = Bytes(cover);
  CountingSink over;
  EXPECT_THAT(write_into(over, many, testing::creator(), {}),
              HoldsError(WriteError::of(WriteCode::TooManyEntries)));
  EXPECT_EQ(over.bytes, 0u);
}

// Records what the writer tells the sink and what it puts.
class ToldSink : public directory::ByteSink {
 public:
  std::vector<std::uint64_t> told;
  std::uint64_t put_before_told = 0;
  std::uint64_t bytes = 0;
  std::expected<void, std::error_code> put(Bytes data) override {
    if (told.empty()) put_before_told += data.size();
    bytes += data.size();
    return {};
  }
  void expect(std::uint64_t n) override { told.push_back(n); }
};

TEST(Writer, SinkIsToldTheArchiveLengthBeforeTheFirstByte) {
  const Buffer f1 = testing::webp(10, 8, "one");
  const Buffer f2 = testing::webp(10, 8, "two");
  const Buffer cover = testing::webp(4, 4);
  doc::GuideDoc stored_doc = testing::guide(testing::guide_id('2'), 1);
  // Deflates far better than the reader's ratio allows, so it is written stored.
  stored_doc.guide.steps[0].metadata = nlohmann::json{{"k", std::string(60000, 'a')}};
  struct Case {
    const char* meaning;
    std::vector<GuideInput> guides;
  };
  const std::vector<Case> cases = {
      {"no guides", {}},
      {"frames, a shared frame, a cover, deflated and stored documents",
       {{testing::guide(testing::guide_id('1'), 3), {Bytes(f1), Bytes(f2), Bytes(f1)}, Bytes(cover)},
        {stored_doc, {Bytes(f2)}, std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    ToldSink sink;
    ASSERT_THAT(write_into(sink, c.guides, testing::creator(), {}), HoldsValue());
    ASSERT_EQ(sink.told.size(), 1u);
    EXPECT_EQ(sink.put_before_told, 0u);
    EXPECT_EQ(sink.told[0], sink.bytes);
    EXPECT_EQ(testing::written(c.guides).size(), sink.bytes);
  }
  const Parsed p = parse(testing::written(cases[1].guides));
  const auto at = std::find(p.names.begin(), p.names.end(), "guides/" + testing::guide_id('2') + "/guide.json");
  ASSERT_NE(at, p.names.end());
  EXPECT_EQ(p.records[at - p.names.begin()].method, static_cast<std::uint16_t>(directory::Method::stored));
}

TEST(Writer, RatioBoundaryChoosesTheMethod) {
  struct Case {
    std::uint64_t size;
    std::uint64_t compressed;
    directory::Method method;
  };
  const std::vector<Case> cases = {
      {10000, 100, directory::Method::deflated},             // exactly 100 to 1
      {10000, 99, directory::Method::stored},                // 99 * 100 < 10000
      {1, 0xFFFFFFFFFFFFFFFF, directory::Method::deflated},  // an overflowing product
  };
  for (const Case& c : cases)
    EXPECT_EQ(method_for(c.size, c.compressed), c.method) << c.size << "/" << c.compressed;
  // What is measured is what is written.
  const std::string text(5000, 'a');
  auto options = json_options(text);
  ASSERT_THAT(options, HoldsValue());
  EXPECT_EQ(options->method, directory::Method::stored);  // far better than 100 to 1
  const std::string varied = testing::text_of(testing::guide(testing::guide_id('1'), 5));
  options = json_options(varied);
  ASSERT_THAT(options, HoldsValue());
  EXPECT_EQ(options->method, directory::Method::deflated);
  EXPECT_EQ(*directory::deflate(directory::bytes_of(varied)), options->deflated);
}

TEST(Writer, InvalidUtf8IsRepairedSoTheArchiveReadsBack) {
  auto d = testing::guide(testing::guide_id('1'), 1);
  d.guide.title = "bad \xC3\x28 byte";
  d.guide.steps[0].title = "\xFF";
  d.guide.metadata = nlohmann::json{{"k\xFE", "v\xFF"}};
  const Buffer f = testing::webp(10, 8);
  const Buffer archive = testing::written({{d, {Bytes(f)}, std::nullopt}});
  ASSERT_FALSE(archive.empty());
  read::MemorySource source(archive);
  auto package = read::read(source);
  ASSERT_THAT(package, HoldsValue());
  EXPECT_EQ(package->guides[0].guide.title, "bad \uFFFD( byte");
  EXPECT_EQ(package->guides[0].guide.steps[0].title, "\uFFFD");
  EXPECT_EQ(package->guides[0].guide.metadata, (nlohmann::json{{"k\uFFFD", "v\uFFFD"}}));
}

}  // namespace
}  // namespace pqz::write
