#pragma once
// The per-finding rules of the redactor: which rectangle of a frame hides each hit of its
// recognised lines, and which hits stay uncovered.
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/redact/covering.hpp"
#include "recorder_core/capture/redact/pixels.hpp"
#include "recorder_core/capture/unblurred.hpp"

namespace recorder_core::capture::redact {

// The extent (start x, end x) of the word of a line at column x, its characters taken as
// equally wide.
std::pair<double, double> word_at(const ocr::Line& line, double x);

// The coverings of the hits in `findings` (`pii::find_in_lines` of `lines`), in line, reading
// and hit order. Fails when a hit that must be covered gives an empty covering.
std::expected<std::vector<Covering>, ocr::Unread> coverings_leaving(std::span<const ocr::Line> lines,
                                                                    std::span<const pii::LineFindings> findings,
                                                                    unblurred::Unblurred switches,
                                                                    const Pixels& pixels);

}  // namespace recorder_core::capture::redact
