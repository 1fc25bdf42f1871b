#pragma once
// What the library gives for one guide leaving it, and takes for one coming in. A stand-in until
// the library lands: outgoing guides are read from their folder, or held in memory by tests;
// incoming ones are prepared without re-encoding and their filings are recorded, not written.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/title/phrase.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/extras.hpp"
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

// The guide `id` of the library at `root`, read from its folder (or held by a test); none when
// it is missing or does not read whole.
std::optional<Outgoing> outgoing(const std::filesystem::path& root, std::string_view id);

// A rectangle in percent of the frame.
struct Percent {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Percent&) const = default;
};

// The control a picture step acted on.
struct IncomingControl {
  std::string role;
  std::vector<std::string> siblings;
  std::optional<std::string> name;
  std::optional<std::string> identifier;
  std::optional<std::string> surface;
  std::optional<std::string> section;
  std::optional<std::string> near;
  std::optional<bool> switched;  // on, off; none when unknown
  bool operator==(const IncomingControl&) const = default;
};

// A text step following a picture step.
struct IncomingText {
  std::string title;
  std::vector<extras::Note> notes;
  std::optional<std::string> description;
  std::optional<extras::Link> link;
  std::optional<std::string> uid;
  bool operator==(const IncomingText&) const = default;
};

// WebP bytes with the size the archive declares; shared, so a frame read once is never copied.
struct IncomingFrame {
  std::shared_ptr<const std::string> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct IncomingStep {
  std::optional<Percent> target_rect;
  std::optional<Percent> zoom_region;
  std::string title;
  IncomingFrame frame;
  std::vector<extras::Note> notes;
  std::vector<IncomingText> texts;
  std::vector<extras::Annotation> annotations;
  std::optional<std::string> description;
  std::optional<std::string> app_name;
  std::optional<std::string> app_key;
  std::optional<IncomingControl> control;
  std::optional<std::string> uid;
  std::optional<base::json::Value> repair;  // a JSON object
  double click_x = 50;
  double click_y = 50;
  std::optional<bool> zoom;
  capture::title::Action action = capture::title::Action::click;
  std::optional<capture::outcome::Outcome> outcome;
};

// One archive guide on its way into a library.
struct Incoming {
  std::string title;
  std::vector<IncomingStep> steps;
  std::optional<std::string> id;
  std::optional<upload::environment::System> system;
  std::optional<std::string> collection;
  bool zoom_enabled = true;
};

// Why an incoming guide was not taken; `step` is the 0-based position of a refused frame.
struct IncomingError {
  enum class Kind { frame, noSteps, notWritten };
  Kind kind = Kind::notWritten;
  std::size_t step = 0;
  bool operator==(const IncomingError&) const = default;
};

// A guide ready to be filed: numbered frames, its manifest, the id it wants.
struct Prepared {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const std::string>>> frames;
  std::string manifest;
  std::optional<std::string> id;
  Incoming guide;  // what the stand-in's filing records
};

std::expected<Prepared, IncomingError> prepare_incoming(Incoming guide, std::int64_t now_ms);
// The id the guide was filed under: its own when free or replaced, else a new random one.
std::expected<std::string, IncomingError> file_prepared(const std::filesystem::path& root, Prepared prepared,
                                                        bool replace);
std::expected<std::string, IncomingError> file_incoming(const std::filesystem::path& root, Incoming guide,
                                                        std::int64_t now_ms, bool replace);

// One filing, as the stand-in records it.
struct Filed {
  std::filesystem::path root;
  std::string id;
  bool replace = false;
  Incoming guide;
};
std::vector<Filed> filed_for_tests();
// Refuses the preparation of guides with this title (none: prepares everything).
void refuse_prepare_for_tests(std::optional<std::string> title);
// Refuses every filing after this many more succeed (none: files everything).
void refuse_filing_after_for_tests(std::optional<std::size_t> count);

// The in-memory library behind `outgoing`.
void put_outgoing(const std::filesystem::path& root, std::string_view id, Outgoing guide);
void clear_for_tests();

}  // namespace recorder_core::session::exchange
