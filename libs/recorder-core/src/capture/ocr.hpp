#pragma once
// Stand-in until text recognition lands: nothing to warm up.
namespace recorder_core::capture::ocr {

inline void warm_up() {}

}  // namespace recorder_core::capture::ocr
