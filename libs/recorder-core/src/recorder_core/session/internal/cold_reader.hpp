#pragma once
// Shared by the text search's test and benchmark: the Tesseract engine on a worker of its own
// that never warms, so every read has the long deadline of a first one and a busy machine
// does not cut it short.
#include <atomic>

#include "base/clock.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/ocr/platform/engine.hpp"
#include "recorder_core/capture/ocr/service.hpp"

namespace recorder_core::session::testing {

class ColdReader final : public capture::ocr::TextRecognizer {
 public:
  capture::ocr::Answer read(capture::ocr::Image image, capture::ocr::Ranges ranges) const override {
    warmed_ = false;
    return service_.read(image, ranges);
  }

 private:
  mutable std::atomic<bool> warmed_ = false;
  mutable capture::ocr::Service service_{
      {.engine = capture::ocr::platform::tesseract, .clock = &base::clock::system(), .warmed = &warmed_}};
};

}  // namespace recorder_core::session::testing
