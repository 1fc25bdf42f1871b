#pragma once
// Shared by the draft's tests: a draft's shape in one line.
#include <cstdint>
#include <limits>
#include <string>

#include "recorder_core/session/draft.hpp"

namespace recorder_core::session::draft::testing {

// An index or seq no draft holds.
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// A recorded step titled by its seq.
inline state::SessionStep recorded(std::uint64_t seq) {
  state::SessionStep s;
  s.seq = seq;
  s.wording.title = "Click " + std::to_string(seq);
  return s;
}

// The steps by seq, each followed by its text steps' seqs in brackets ("0[10,11] 1 2"); a
// step whose index is not its position is marked with "!".
inline std::string layout(const Draft& d) {
  std::string out;
  for (std::size_t i = 0; i < d.steps.size(); ++i) {
    const DraftStep& s = d.steps[i];
    if (!out.empty()) out += ' ';
    out += std::to_string(s.seq);
    if (s.index != i) out += '!';
    if (s.after.empty()) continue;
    out += '[';
    for (std::size_t j = 0; j < s.after.size(); ++j) out += (j ? "," : "") + std::to_string(s.after[j].seq);
    out += ']';
  }
  return out;
}

}  // namespace recorder_core::session::draft::testing
