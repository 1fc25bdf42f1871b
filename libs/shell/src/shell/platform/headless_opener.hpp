#pragma once
// The opener in memory: nothing opens; every request is kept for a test to read, and a test
// can make requests fail as a system without a handler would.
#include <mutex>
#include <optional>
#include <vector>

#include "shell/opener.hpp"

namespace shell::platform {

class HeadlessOpener : public opener::Opener {
 public:
  enum class Kind { url, path, reveal };
  struct Request {
    Kind kind = Kind::url;
    std::string target;
    bool operator==(const Request&) const = default;
  };

  std::expected<void, std::string> open_url(std::string_view url) override;
  std::expected<void, std::string> open_path(std::string_view path) override;
  std::expected<void, std::string> reveal(std::string_view path) override;

  // Every request in the order it came, failed ones too.
  std::vector<Request> requests() const;
  // Later requests fail with `error`; none: they succeed again.
  void fail_with(std::optional<std::string> error);

 private:
  std::expected<void, std::string> take(Kind kind, std::string_view target);

  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::optional<std::string> failure_;
};

}  // namespace shell::platform
