#pragma once
// Stand-in until the recording session lands: the readiness latch start-up registers.
namespace recorder_core::session::readiness {

class ReadinessLatch {
 public:
  explicit ReadinessLatch(bool screen_recording_missing) : missing_at_start_(screen_recording_missing) {}
  bool missing_at_start() const { return missing_at_start_; }

 private:
  bool missing_at_start_;
};

}  // namespace recorder_core::session::readiness
