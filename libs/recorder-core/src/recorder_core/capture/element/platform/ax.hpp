#pragma once
// A shared handle on one element of another application's accessibility tree.
#include <memory>

namespace recorder_core::capture::element::platform {

// What a backend keeps for one element; two tokens are the same element when the backend says.
class AxToken {
 public:
  virtual ~AxToken() = default;
  virtual bool same(const AxToken& other) const = 0;
};

// Copying shares the element; equality is the backend's identity.
class Ax {
 public:
  explicit Ax(std::shared_ptr<const AxToken> token) : token_(std::move(token)) {}
  const AxToken& token() const { return *token_; }
  bool operator==(const Ax& other) const { return token_->same(*other.token_); }

 private:
  std::shared_ptr<const AxToken> token_;
};

}  // namespace recorder_core::capture::element::platform
