#pragma once
// Test-only: a transport that keeps every envelope the client hands it.
#include <memory>
#include <mutex>
#include <vector>

#include "recorder_core/report/client.hpp"

namespace recorder_core::report {

struct Recorded {
  std::mutex mutex;
  std::vector<Envelope> envelopes;
  std::vector<Envelope> taken() {
    std::lock_guard lock(mutex);
    return envelopes;
  }
};

class RecordingTransport final : public Transport {
 public:
  explicit RecordingTransport(std::shared_ptr<Recorded> into) : into_(std::move(into)) {}
  void send(Envelope envelope) override {
    std::lock_guard lock(into_->mutex);
    into_->envelopes.push_back(std::move(envelope));
  }
  bool flush(std::chrono::milliseconds) override { return true; }

 private:
  std::shared_ptr<Recorded> into_;
};

// Options whose transport records into `into`, with the filter before sending in place.
inline TransportMaker recording_into(std::shared_ptr<Recorded> into) {
  return [into](const Options&) { return std::make_unique<RecordingTransport>(into); };
}

}  // namespace recorder_core::report
