#include "travoline_orlumo/managed.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "travoline_orlumo/context.hpp"

namespace travoline_orlumo::managed {

namespace {

constexpr std::size_t kPolicyMostBytes = 64 * 1024;

// Root's, and writable by no one else: what only an administrator can have put there.
bool only_root_writes(const struct stat& st) { return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// The policy file's text, read through one descriptor the checks are made on; none when it may
// be anyone's.
std::optional<std::string> policy_text(const std::filesystem::path& path) {
  struct stat folder {};
  if (base::files::fs()->lstat(path.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      !only_root_writes(folder))
    return std::nullopt;
  const int fd = base::files::fs()->open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (base::files::fs()->fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && only_root_writes(st) &&
      static_cast<std::uint64_t>(st.st_size) <= kPolicyMostBytes) {
    std::string read(kPolicyMostBytes + 1, '\0');
    std::size_t got = 0;
    while (got < read.size()) {
      const ssize_t n = base::files::fs()->read(fd, read.data() + got, read.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got <= kPolicyMostBytes) text = read.substr(0, got);
  }
  base::files::fs()->close(fd);
  return text;
}

// The policy's object, read now; none for a file that may be anyone's or holds no object.
std::optional<base::json::Value> policy() {
  auto text = policy_text(*policy_seam().get());
  if (!text) return std::nullopt;
  auto value = base::json::parse(*text);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> value_in(const std::optional<base::json::Value>& object, std::string_view key) {
  if (!object) return std::nullopt;
  auto it = object->find(std::string(key));
  if (it == object->end() || !it->is_string()) return std::nullopt;
  const std::string_view trimmed = base::unicode::trim(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

class Policy final : public Source {
 public:
  Managed read() override { return READ(); }
};

}  // namespace

base::Seam<std::filesystem::path>& policy_seam() {
  static base::Seam<std::filesystem::path> seam([] {
    return std::make_shared<std::filesystem::path>(std::filesystem::path("/etc") / std::string(kIdentifier) /
                                                   "managed.json");
  });
  return seam;
}

std::optional<std::string> system_value(std::string_view key) { return value_in(policy(), key); }

Managed read_managed() {
  const auto object = policy();  // one reading for all three keys
  Managed m;
  if (auto v = value_in(object, "LibraryAddress")) m.address = library_client::address::Address::parse(*v);
  if (auto v = value_in(object, "LibraryFingerprint")) m.fingerprint = library_client::fingerprint::Fingerprint::parse(*v);
  if (auto v = value_in(object, "LibraryEnrollmentCode")) m.code = library_client::invitation::Invitation::parse(*v);
  return m;
}

const Managed& READ() {
  static const Managed read = read_managed();
  return read;
}

base::Seam<Source>& source_seam() {
  static base::Seam<Source> seam([] { return std::make_shared<Policy>(); });
  return seam;
}

Managed managed() { return source_seam().get()->read(); }

}  // namespace travoline_orlumo::managed
