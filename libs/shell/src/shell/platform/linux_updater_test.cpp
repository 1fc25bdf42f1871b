// The Linux updater against a loopback HTTPS server whose test authority is its only trust,
// with releases signed by the minisign tool.
#include "shell/platform/linux_updater.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "base/testing/scratch.hpp"
#include "shell/testing/minisign_tool.hpp"

namespace shell::platform {
namespace {

using namespace std::chrono_literals;
using base::testing::answer;
using base::testing::answer_with;
using base::testing::HttpsServer;
using base::testing::Peer;
using Kind = updater::Failure::Kind;

class LinuxUpdaterTest : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    base::testing::write_pem(dir_ / "roots.pem", authority_);
    program_ = dir_ / "orlumo";
    base::test_files::plant(program_, "old program");
    std::filesystem::permissions(program_, static_cast<std::filesystem::perms>(0751));
  }
  LinuxUpdater updater(std::chrono::milliseconds stall = 30s, std::uint64_t cap = LinuxUpdater::kArchiveCap) {
    return LinuxUpdater({.program = program_,
                         .http = {.ca_file = dir_ / "roots.pem"},
                         .stall_limit = stall,
                         .archive_cap = cap});
  }
  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(server_.port()) + std::string(path);
  }
  updater::Check check_of(std::string current = "1.5.1") const {
    updater::Check c;
    c.settings = Json{{"endpoints", {url("/orlumo/update.json")}}, {"dangerousInsecureTransportProtocol", false}};
    c.current_version = std::move(current);
    c.timeout = 5s;
    return c;
  }
  void serve(int status, std::string body, std::vector<std::string> headers = {}) {
    server_.then([=](Peer& p) {
      p.read_request();
      p.send(answer_with(status, body, headers));
    });
  }

  base::testing::Identity authority_ = base::testing::authority();
  HttpsServer server_{base::testing::signed_by(authority_)};
  std::filesystem::path program_;
};

std::string manifest(std::string_view url, std::string_view platform = "linux-x86_64") {
  return R"({"version": "99.0.0", "notes": "Faster steps.", "pub_date": "2030-01-01",
    "platforms": {"darwin-aarch64": {"url": "https://x/a", "signature": "s"},
                  ")" + std::string(platform) + R"(": {"url": ")" + std::string(url) + R"(", "signature": "c2ln"}}})";
}

TEST_F(LinuxUpdaterTest, AManifestIsReadStrictlyAndItsEntryPicked) {
  struct Case {
    const char* meaning;
    std::string body;
    int status = 200;
    std::optional<Kind> failure;  // none: a release is found
  };
  const std::string big = R"({"version": "99.0.0", "notes": ")" + std::string(LinuxUpdater::kManifestCap, 'n') + "\"}";
  const std::vector<Case> cases = {
      {"a release for this platform", manifest("https://downloads.example/orlumo-99")},
      {"no entry for this platform", manifest("https://downloads.example/orlumo-99", "windows-x86_64"), 200,
       Kind::no_platform_entry},
      {"not JSON", "{\"version\": ", 200, Kind::other},
      {"two values", manifest("https://a.example/x") + " {}", 200, Kind::other},
      {"a repeated key", R"({"version": "99.0.0", "version": "98.0.0", "platforms": {}})", 200, Kind::other},
      {"an http release address", manifest("http://downloads.example/orlumo-99"), 200, Kind::other},
      {"a version that is not semantic", R"({"version": "99", "platforms": {}})", 200, Kind::other},
      {"notes that are not text", R"({"version": "99.0.0", "notes": 5, "platforms": {}})", 200, Kind::other},
      {"over 1 MiB", big, 200, Kind::other},
      {"a server error", "", 503, Kind::network},
      {"a redirect is not followed", "", 302, Kind::network},
  };
  for (const Case& c : cases) serve(c.status, c.body, c.status == 302 ? std::vector<std::string>{"location: /x"} : std::vector<std::string>{});
  auto u = updater();
  for (const Case& c : cases) {
    auto found = u.check(check_of());
    if (c.failure) {
      ASSERT_FALSE(found) << c.meaning;
      EXPECT_EQ(found.error().kind, *c.failure) << c.meaning << ": " << found.error().text;
    } else {
      ASSERT_TRUE(found) << c.meaning << ": " << found.error().text;
      ASSERT_TRUE(*found) << c.meaning;
      EXPECT_EQ((*found)->version, "99.0.0");
      EXPECT_EQ((*found)->notes, "Faster steps.");
      EXPECT_EQ((*found)->url, "https://downloads.example/orlumo-99");
      EXPECT_EQ((*found)->signature, "c2ln");
    }
  }
  const std::string request = server_.requests().at(0);
  EXPECT_TRUE(request.starts_with("GET /orlumo/update.json HTTP/1.1\r\n")) << request;
}

TEST_F(LinuxUpdaterTest, OnlyANewerReleaseIsFoundAndTransportFailuresAreNetwork) {
  serve(200, manifest("https://downloads.example/orlumo-99"));
  server_.then([](Peer& p) {
    p.read_request();
    p.wait_closed();
  });
  auto u = updater();
  auto check = check_of("99.0.0");
  check.is_newer = [](std::string_view current, std::string_view offered) { return offered > current; };
  auto same = u.check(check);
  ASSERT_TRUE(same) << same.error().text;
  EXPECT_EQ(*same, std::nullopt);

  check.timeout = 300ms;
  auto stalled = u.check(check);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, Kind::network);

  check.settings = Json::object();
  auto unconfigured = u.check(check);
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error().kind, Kind::other);
}

TEST_F(LinuxUpdaterTest, ADownloadHandsOverPiecesWithTheTotalOrFailsAsNetwork) {
  struct Case {
    const char* meaning;
    HttpsServer::Script script;
    std::optional<std::string> archive;  // none: a network failure
    std::optional<std::uint64_t> total = std::nullopt;
  };
  const std::string body(200'000, 'r');
  const std::vector<Case> cases = {
      {"a whole archive with its length",
       [body](Peer& p) {
         p.read_request();
         p.send(answer_with(200, body));
       },
       body, body.size()},
      {"no Content-Length",
       [body](Peer& p) {
         p.read_request();
         p.send(answer(200, {"transfer-encoding: chunked"}, base::testing::chunked(body, 70'000)));
       },
       body, std::nullopt},
      {"not found",
       [](Peer& p) {
         p.read_request();
         p.send(answer_with(404, "missing"));
       },
       std::nullopt},
      {"a length above the cap is refused at once",
       [](Peer& p) {
         p.read_request();
         p.send(answer(200, {"content-length: 300001"}, "abc"));
         p.wait_closed();
       },
       std::nullopt},
      {"a body passing the cap is stopped",
       [body](Peer& p) {
         p.read_request();
         p.send(answer(200, {"transfer-encoding: chunked"}, base::testing::chunked(body + body, 70'000)));
       },
       std::nullopt},
      {"a stall",
       [](Peer& p) {
         p.read_request();
         p.send(answer(200, {"content-length: 1000"}, "abc"));
         p.wait_closed();
       },
       std::nullopt},
  };
  for (const Case& c : cases) server_.then(c.script);
  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer(200, {"content-length: 268435457"}, "abc"));
    p.wait_closed();
  });
  auto u = updater(1s, 300'000);
  updater::Release release{"99.0.0", std::nullopt, url("/orlumo-99"), {{"x-release", "99"}}, "sig"};
  for (const Case& c : cases) {
    std::uint64_t received = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    auto got = u.download(release, [&](std::uint64_t piece, std::optional<std::uint64_t> total) {
      received += piece;
      totals.push_back(total);
    });
    if (c.archive) {
      ASSERT_TRUE(got) << c.meaning << ": " << got.error().text;
      EXPECT_EQ(*got, *c.archive) << c.meaning;
      EXPECT_EQ(received, c.archive->size()) << c.meaning;
      ASSERT_FALSE(totals.empty()) << c.meaning;
      for (auto& t : totals) EXPECT_EQ(t, c.total) << c.meaning;
    } else {
      ASSERT_FALSE(got) << c.meaning;
      EXPECT_EQ(got.error().kind, Kind::network) << c.meaning << ": " << got.error().text;
    }
  }
  EXPECT_NE(server_.requests().at(0).find("\r\nx-release: 99\r\n"), std::string::npos);

  // The built-in cap: 256 MiB.
  auto refused = updater().download(release, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::network);
}

TEST(LinuxUpdaterTotal, OnlyADecimalLengthIsATotal) {
  struct Case {
    std::optional<std::string_view> header;
    std::optional<std::uint64_t> total;
  };
  for (const Case& c : std::vector<Case>{
           {"1234", 1234},
           {"0", 0},
           {std::nullopt, std::nullopt},
           {"", std::nullopt},
           {"12a", std::nullopt},
           {"+12", std::nullopt},
           {"-1", std::nullopt},
           {"0x10", std::nullopt},
           {"99999999999999999999999", std::nullopt},
       }) {
    EXPECT_EQ(total_of(c.header), c.total) << c.header.value_or("(absent)");
  }
}

TEST_F(LinuxUpdaterTest, OnlyAReleaseSignedByTheKeyForItsVersionVerifies) {
  auto key = testing::MinisignKey::make(dir_, "release");
  auto other = testing::MinisignKey::make(dir_, "other");
  if (!key || !other) GTEST_SKIP() << "the minisign tool could not make keys (is Debian's minisign installed?)";
  const std::string archive = "the new program's bytes";
  const std::string comment = "timestamp:1700000000\tfile:orlumo\tversion:99.0.0";
  const std::string good = key->sign(archive, comment);
  ASSERT_FALSE(good.empty());

  // The signature file with its trusted comment line replaced, the signatures kept.
  auto with_comment = [&](const std::string& signature, const std::string& line) {
    std::string file = *base::base64::decode(signature);
    const std::size_t at = file.find("\ntrusted comment: ") + 1;
    const std::size_t end = file.find('\n', at);
    file.replace(at, end - at, "trusted comment: " + line);
    return testing::base64(file);
  };
  struct Case {
    const char* meaning;
    std::string archive;
    std::string signature;
    std::string key;
    bool holds;
  };
  std::string flipped = archive;
  flipped[3] ^= 0x01;
  const std::vector<Case> cases = {
      {"signed by the tool", archive, good, key->configured(), true},
      {"a flipped byte", flipped, good, key->configured(), false},
      {"another key's signature", archive, other->sign(archive, comment), key->configured(), false},
      {"the legacy form over the bytes", archive, key->sign(archive, comment, true), key->configured(), false},
      {"an edited trusted comment", archive, with_comment(good, "timestamp:1700000000\tfile:orlumo\tversion:99.0.1"),
       key->configured(), false},
      {"another version", archive, key->sign(archive, "timestamp:1\tversion:98.0.0"), key->configured(), false},
      {"a version as part of a field", archive, key->sign(archive, "timestamp:1\tversion:99.0.0-beta"),
       key->configured(), false},
      {"no version", archive, key->sign(archive, "timestamp:1\tfile:orlumo"), key->configured(), false},
      {"garbled base64", archive, "RWQ!!!", key->configured(), false},
      {"a signature that is not base64 of a file", archive, testing::base64("hello"), key->configured(), false},
      {"no key", archive, good, "", false},
      {"a key that is not base64", archive, good, "not a key", false},
      {"the key file unencoded", archive, good, testing::read_file(key->public_file()), false},
  };
  auto u = updater();
  for (const Case& c : cases) {
    updater::Release release{"99.0.0", std::nullopt, "https://x/y", {}, c.signature};
    auto held = u.verify(release, c.archive, c.key);
    if (c.holds) {
      EXPECT_TRUE(held) << c.meaning << ": " << held.error().text;
    } else {
      ASSERT_FALSE(held) << c.meaning;
      EXPECT_EQ(held.error().kind, Kind::unverified) << c.meaning;
    }
  }
}

TEST_F(LinuxUpdaterTest, AnInstallReplacesTheProgramOrLeavesItWhole) {
  const updater::Release release{"99.0.0", std::nullopt, "https://x/y", {}, "sig"};
  auto u = updater();
  const std::string partial = program_.string() + ".partial";

  {
    base::files::HookedFs failing_rename([&](base::files::Op op, std::string_view) {
      return op == base::files::Op::rename ? EIO : 0;
    });
    auto scope = base::files::fs_seam().scoped(failing_rename);
    auto done = u.install(release, "new program");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, Kind::other);
  }
  EXPECT_EQ(base::test_files::slurp(program_), "old program");
  EXPECT_FALSE(std::filesystem::exists(partial));

  for (int denied : {EACCES, EPERM}) {
    base::files::HookedFs refusing([&](base::files::Op op, std::string_view path) {
      return op == base::files::Op::open && path == partial ? denied : 0;
    });
    auto scope = base::files::fs_seam().scoped(refusing);
    auto done = u.install(release, "new program");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, Kind::not_replaced) << denied;
  }
  EXPECT_EQ(base::test_files::slurp(program_), "old program");

  // A stale partial from an earlier attempt is no obstacle, and is never written through.
  std::filesystem::create_symlink(dir_ / "elsewhere", partial);
  ASSERT_TRUE(u.install(release, "new program"));
  EXPECT_EQ(base::test_files::slurp(program_), "new program");
  EXPECT_EQ(base::test_files::mode_of(program_), 0751u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere"));
  EXPECT_FALSE(std::filesystem::is_symlink(partial));
}

}  // namespace
}  // namespace shell::platform
