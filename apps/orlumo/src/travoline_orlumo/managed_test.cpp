// The policy file: read only when root alone can have written it, each value a string.
#include "travoline_orlumo/managed.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/scratch.hpp"

namespace travoline_orlumo::managed {
namespace {

namespace fsys = std::filesystem;
namespace lc = library_client;

class Policy : public base::test_files::ScratchTest {
 public:
  fsys::path folder, file;

 protected:
  std::optional<base::Seam<fsys::path>::Scoped> scoped;

  void SetUp() override {
    ScratchTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "files owned by root and by others need root to make";
    folder = dir_ / "com.travoline.orlumo";
    file = folder / "managed.json";
    scoped.emplace(policy_seam().scoped(std::make_shared<fsys::path>(file)));
  }
  void TearDown() override {
    scoped.reset();
    ScratchTest::TearDown();
  }
  void write(const std::string& text) {
    fsys::remove_all(folder);
    fsys::create_directories(folder);
    ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    base::test_files::plant(file, text);
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
};

const std::string kAll =
    R"({"LibraryAddress":" nas.local:8443 ","LibraryFingerprint":")" + std::string(64, 'a') +
    R"(","LibraryEnrollmentCode":"abcd-efgh-jkmn","Other":"x"})";

TEST_F(Policy, IsForcedOnlyWhenRootAloneCanHaveWrittenIt) {
  struct Case {
    std::string meaning;
    std::function<void(Policy&)> change;
    bool read;
  };
  const std::vector<Case> cases = {
      {"root's, writable by no one else", [](Policy&) {}, true},
      {"root's, read-only for everyone", [](Policy& p) { ASSERT_EQ(chmod(p.file.c_str(), 0444), 0); }, true},
      {"writable by its group", [](Policy& p) { ASSERT_EQ(chmod(p.file.c_str(), 0664), 0); }, false},
      {"writable by others", [](Policy& p) { ASSERT_EQ(chmod(p.file.c_str(), 0646), 0); }, false},
      {"another owner", [](Policy& p) { ASSERT_EQ(chown(p.file.c_str(), 65534, 0), 0); }, false},
      {"a folder writable by its group", [](Policy& p) { ASSERT_EQ(chmod(p.folder.c_str(), 0775), 0); }, false},
      {"a folder of another owner", [](Policy& p) { ASSERT_EQ(chown(p.folder.c_str(), 65534, 65534), 0); }, false},
      {"a link to the file",
       [](Policy& p) {
         fsys::rename(p.file, p.folder / "real.json");
         fsys::create_symlink(p.folder / "real.json", p.file);
       },
       false},
      {"no file", [](Policy& p) { fsys::remove(p.file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    write(kAll);
    c.change(*this);
    const Managed m = read_managed();
    if (c.read) {
      EXPECT_EQ(m.address, lc::address::Address::parse("nas.local:8443"));
      EXPECT_EQ(m.fingerprint, lc::fingerprint::Fingerprint::parse(std::string(64, 'A')));
      EXPECT_EQ(m.code, lc::invitation::Invitation::parse("ABCDEFGHJKMN"));
    } else {
      EXPECT_EQ(m, Managed{});
    }
  }
}

TEST_F(Policy, EachValueIsATrimmedStringThatParses) {
  struct Case {
    std::string meaning;
    std::string text;
    std::optional<std::string> address;  // what system_value gives for "LibraryAddress"
    bool parsed;
  };
  const std::vector<Case> cases = {
      {"padded", R"({"LibraryAddress":"  nas.local \n"})", "nas.local", true},
      {"empty", R"({"LibraryAddress":""})", std::nullopt, false},
      {"white space alone", R"({"LibraryAddress":" \t "})", std::nullopt, false},
      {"not a string", R"({"LibraryAddress":7443})", std::nullopt, false},
      {"null", R"({"LibraryAddress":null})", std::nullopt, false},
      {"a string that is no address", R"({"LibraryAddress":"https://"})", "https://", false},
      {"not JSON", R"(LibraryAddress=nas.local)", std::nullopt, false},
      {"not an object", R"(["nas.local"])", std::nullopt, false},
      {"two values", R"({"LibraryAddress":"nas.local"} {})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    write(c.text);
    EXPECT_EQ(system_value("LibraryAddress"), c.address);
    EXPECT_EQ(read_managed().address.has_value(), c.parsed);
    EXPECT_EQ(system_value("LibraryFingerprint"), std::nullopt);
  }
}

TEST(PolicyPlace, IsTheIdentifiersFolderUnderEtc) {
  EXPECT_EQ(*policy_seam().get(), fsys::path("/etc/com.travoline.orlumo/managed.json"));
}

}  // namespace
}  // namespace travoline_orlumo::managed
