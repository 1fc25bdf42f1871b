#pragma once
// What the library gives for one guide leaving it, and takes for one coming in. A guide leaves
// whole or not at all; one coming in is outside input: every frame is decoded and encoded again
// as the program's own, every value cleaned, before a folder is filed in one move.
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
#include "recorder_core/session/manifest/records.hpp"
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

// The guide `id` of the library at `root` with its shown steps; none when it does not read, or
// when a step is not shown (not redacted, or its frame file gone).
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

// A guide ready to be filed: frames numbered from 1, its manifest, the id it wants.
struct Prepared {
  std::vector<std::pair<std::uint64_t, std::string>> frames;
  std::string manifest;
  std::optional<std::string> id;
};

// The manifest element of a control; none when its role cleans to nothing.
std::optional<manifest::Element> element_of(const IncomingControl& control);
// The manifest an incoming guide is filed with, dated `now_ms`: one step per incoming step,
// each frame declared at the size the guide gives it.
manifest::Manifest manifest_of(const Incoming& guide, std::uint64_t now_ms);

// Every frame re-encoded (the first one that fails names its position), the manifest written
// and rewritten with repairs, collection and uids.
std::expected<Prepared, IncomingError> prepare_incoming(Incoming guide, std::int64_t now_ms);
// The id the guide was filed under: its own when free or replaced, else a new random one.
std::expected<std::string, IncomingError> file_prepared(const std::filesystem::path& root, Prepared prepared,
                                                        bool replace);
std::expected<std::string, IncomingError> file_incoming(const std::filesystem::path& root, Incoming guide,
                                                        std::int64_t now_ms, bool replace);

}  // namespace recorder_core::session::exchange
