#pragma once
// What the library gives for one guide leaving it. A stand-in until the library lands: guides
// are kept in memory by (library root, id), filled by tests.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/upload/environment.hpp"

namespace recorder_core::session::exchange {

struct Outgoing {
  std::string title;
  std::vector<draft::DraftStep> steps;              // reviewed, in manifest order
  std::vector<std::optional<base::json::Value>> repairs;  // one per step
  std::optional<upload::environment::System> system;
  std::optional<std::string> collection;
  bool zoom_enabled = true;
};

// The guide `id` of the library at `root`; none when it is missing or does not read whole.
std::optional<Outgoing> outgoing(const std::filesystem::path& root, std::string_view id);

// The in-memory library behind `outgoing`.
void put_outgoing(const std::filesystem::path& root, std::string_view id, Outgoing guide);
void clear_for_tests();

}  // namespace recorder_core::session::exchange
