#pragma once
// The page's search for the text under a hand-drawn box on every frame of the draft.
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/text_search.hpp"

namespace recorder_core::session::recording {

// Where the text under hand box `at` of the step showing `url` shows on the draft's frames.
// The request is checked and the steps copied under RECORDING; the frames are read after.
std::expected<std::vector<text_search::FoundBox>, draft::DraftError> text_everywhere(
    std::string_view url, std::uint64_t at, const capture::ocr::TextRecognizer& recognizer);

// "find_text_everywhere", on the process's recogniser unless a test gives another.
void register_find_text_command(commands::Bodies& bodies);
base::Seam<const capture::ocr::TextRecognizer>& recognizer_seam();

}  // namespace recorder_core::session::recording
