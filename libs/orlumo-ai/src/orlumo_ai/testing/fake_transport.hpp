#pragma once
// Test-only: a transport that records every request and answers from a script, in order.
#include <deque>
#include <vector>

#include "orlumo_ai/transport.hpp"

namespace orlumo_ai::testing {

class FakeTransport final : public transport::Transport {
 public:
  void answer(std::uint16_t status, std::string body) { script_.push_back(transport::HttpAnswer{status, std::move(body)}); }
  void fail(bool unreached) { script_.push_back(std::unexpected(transport::Failed{unreached})); }

  transport::Sent send(const transport::HttpRequest& request) override {
    sent.push_back(request);
    if (script_.empty()) return std::unexpected(transport::Failed{true});
    auto next = std::move(script_.front());
    script_.pop_front();
    return next;
  }

  std::vector<transport::HttpRequest> sent;

 private:
  std::deque<transport::Sent> script_;
};

}  // namespace orlumo_ai::testing
