#pragma once
// The manifest of a recording or guide: its records and their JSON forms, building from the
// session's facts, the version and checks, reading bytes back, printing over the previous file
// and the rewrites of single keys.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/redact.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/upload/environment.hpp"

namespace recorder_core::session::manifest {

using base::json::Value;

// Why bytes could not be read as a manifest.
enum class Unreadable { damaged, newer };
std::string_view code(Unreadable reason);  // "damaged", "newer"
base::json::Ordered ordered_of(Unreadable reason);

// The highest version this program writes.
inline constexpr std::uint64_t kNewest = 3;

// ---- Records of the file -----------------------------------------------------------------

struct End {
  enum class How { finished, stopped, discarded };
  How how = How::finished;
  recording::EndReason because = recording::EndReason::other;  // a stop's only
  bool operator==(const End&) const = default;
};

struct Display {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double scale = 0;
  bool operator==(const Display&) const = default;
};

struct Accounting {
  std::uint64_t captured = 0;
  std::uint64_t dropped = 0;
  recording::DropCounts droppedBy;
  std::uint64_t ignored = 0;
  bool operator==(const Accounting&) const = default;
};

struct Recapture {
  std::string stepId;
  std::string stepTitle;
  std::uint32_t number = 0;
  bool operator==(const Recapture&) const = default;
};

// A recording's tie to a guide on a web workspace, carried whole.
struct Linked {
  std::string server;
  std::string workspace;
  std::string workspaceName;
  std::string guideId;
  std::string guideTitle;
  std::string guideKind;
  std::optional<Recapture> recapture;
  bool operator==(const Linked&) const = default;
};

struct Landed {
  std::uint64_t seq = 0;
  std::optional<std::string> mediaId;
  std::optional<std::string> stepId;
  bool operator==(const Landed&) const = default;
};

struct Upload {
  std::optional<std::string> server;
  std::optional<std::string> workspace;
  std::optional<std::string> workspaceName;
  std::optional<std::string> guideId;
  bool metadataWritten = false;
  std::vector<Landed> steps;
  std::optional<std::string> addedTo;
  bool operator==(const Upload&) const = default;
};

struct About {
  std::string appVersion;
  std::uint64_t startedAt = 0;
  std::optional<std::uint64_t> endedAt;
  std::optional<End> end;
  std::vector<Display> displays;
  Accounting accounting;
  std::optional<std::string> title;
  bool zoomEnabled = true;
  std::vector<std::string> unblurred;
  bool dataMasking = false;
  std::optional<Linked> linked;
  std::optional<upload::environment::System> system;
  bool operator==(const About&) const = default;
};

// The top-level "translation" of a translated copy.
struct Translated {
  std::string language;
  std::string from;
  bool operator==(const Translated&) const = default;
};

// ---- The step record ---------------------------------------------------------------------

enum class Verb { click, type, key };
enum class Side { left, right };
std::string_view code(Verb verb);
std::string_view code(Side side);

struct Held {
  bool control = false;
  bool option = false;
  bool shift = false;
  bool command = false;
  bool operator==(const Held&) const = default;
};

struct Kind {
  Side button = Side::left;
  std::uint32_t count = 1;
  Held modifiers;
  bool operator==(const Kind&) const = default;
};

struct StepApp {
  std::string name;
  std::optional<std::string> key;
  std::optional<std::string> version;
  bool operator==(const StepApp&) const = default;
};

// Global screen points, top-left origin.
struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Bounds&) const = default;
};

// Percent of the frame.
struct PercentBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PercentBox&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Pixel {
  double pixelX = 0;
  double pixelY = 0;
  bool operator==(const Pixel&) const = default;
};

struct Offset {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool operator==(const Offset&) const = default;
};

struct FrameFile {
  std::string file;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  double scale = 0;
  Offset inset;
  bool operator==(const FrameFile&) const = default;
};

struct Element {
  std::string role;
  std::optional<std::string> name;
  std::optional<Bounds> bounds;
  bool secure = false;
  std::optional<std::string> identifier;
  std::optional<std::string> surface;  // "menu" or "dialog" when written by this program
  std::optional<bool> switched;
  std::optional<std::string> section;
  std::vector<std::string> siblings;
  std::optional<std::string> near;
  bool operator==(const Element&) const = default;
};

struct Step {
  std::uint64_t index = 0;
  std::uint64_t seq = 0;
  std::uint64_t capturedAt = 0;
  Verb action = Verb::click;
  Kind kind;
  std::string title;
  std::optional<std::string> detail;
  std::optional<std::string> description;
  std::optional<std::string> rename;
  std::optional<std::string> bubble;
  std::optional<Element> element;
  Point click;
  Pixel marker;
  std::optional<double> clickX;
  std::optional<double> clickY;
  std::optional<PercentBox> targetRect;
  std::optional<PercentBox> zoomRegion;
  std::optional<bool> zoom;
  FrameFile frame;
  std::uint64_t display = 0;
  bool accessibilityGranted = false;
  bool redacted = false;
  std::vector<capture::redact::Mark> redactions;
  std::optional<StepApp> app;
  std::optional<capture::outcome::Outcome> outcome;
  std::vector<extras::Note> notes;
  std::vector<extras::TextStep> after;
  std::vector<extras::Annotation> annotations;
  bool operator==(const Step&) const = default;
};

// What the session knows of a recording when it writes the manifest.
struct Facts {
  std::string appVersion;
  std::uint64_t startedAt = 0;
  std::optional<std::uint64_t> endedAt;
  std::optional<End> end;
  std::vector<draft::DraftStep> steps;
  std::vector<std::uint64_t> removed;  // seqs removed while recording
  std::uint64_t dropped = 0;
  recording::DropCounts droppedBy;
  std::uint64_t ignored = 0;
  std::optional<std::string> title;
  bool zoomEnabled = true;
  std::vector<std::string> unblurred;
  bool dataMasking = false;
  std::optional<Linked> linked;
  std::optional<upload::environment::System> system;
  Upload upload;
};

// The step record of a draft step at a display position.
Step step_of(const draft::DraftStep& step, std::uint64_t display);

// ---- The manifest ------------------------------------------------------------------------

struct Manifest {
  std::uint64_t v = 1;
  About recording;
  std::vector<Step> steps;
  std::vector<std::uint64_t> removed;
  Upload upload;

  // Success, or damaged: unique sequence numbers, frame names fit for the version, boxes by
  // hand exactly on covered frames, key steps only in version 3.
  // Built from the session's facts; never fails.
  static Manifest of(const Facts& facts);
  std::expected<void, Unreadable> check() const;
  // The file bytes, merged over the previous file's value when there is one; none only when
  // the writer fails.
  std::optional<std::string> to_bytes(const std::optional<Value>& previous) const;

  bool is_discarded() const { return recording.end && recording.end->how == End::How::discarded; }
  bool operator==(const Manifest&) const = default;
};

// A manifest read from bytes, with the JSON value it came from.
struct Loaded {
  Manifest manifest;
  Value json;
};

// Bytes parsed (a repeated key: the later value), the version judged, the records read and
// checked.
std::expected<Loaded, Unreadable> parse(std::string_view bytes);

// The version the steps need: 2 with a covering, 3 with a key step, else 1.
std::uint64_t version_of(const std::vector<Step>& steps);
// A display rectangle rounded to hundredths, non-finite numbers as 0.
Display display_entry(double x, double y, double width, double height, double scale);
double hundredths(double x);

// ---- JSON forms: writers give sorted values, readers take objects or arrays ---------------

Value value_of(const End& r);
Value value_of(const Display& r);
Value value_of(const Accounting& r);
Value value_of(const recording::DropCounts& r);
Value value_of(const Recapture& r);
Value value_of(const Linked& r);
Value value_of(const Landed& r);
Value value_of(const Upload& r);
Value value_of(const About& r);
Value value_of(const Translated& r);
Value value_of(const Kind& r);
Value value_of(const Held& r);
Value value_of(const StepApp& r);
Value value_of(const Bounds& r);
Value value_of(const PercentBox& r);
Value value_of(const Point& r);
Value value_of(const Pixel& r);
Value value_of(const Offset& r);
Value value_of(const FrameFile& r);
Value value_of(const Element& r);
Value value_of(const Step& r);
Value value_of(const Manifest& r);
// Compact page payloads in declaration order.
base::json::Ordered ordered_of(const Translated& r);

template <class T>
using Read = base::json::Result<T>;

Read<End> read_end(const Value& v);
Read<Display> read_display(const Value& v);
Read<Accounting> read_accounting(const Value& v);
Read<recording::DropCounts> read_drop_counts(const Value& v);
Read<Recapture> read_recapture(const Value& v);
Read<Linked> read_linked(const Value& v);
Read<Landed> read_landed(const Value& v);
Read<Upload> read_upload(const Value& v);
Read<About> read_about(const Value& v);
Read<Translated> read_translated(const Value& v);
Read<Verb> read_verb(const Value& v);
Read<Side> read_side(const Value& v);
Read<Kind> read_kind(const Value& v);
Read<Held> read_held(const Value& v);
Read<StepApp> read_step_app(const Value& v);
Read<Bounds> read_bounds(const Value& v);
Read<PercentBox> read_percent_box(const Value& v);
Read<Point> read_point(const Value& v);
Read<Pixel> read_pixel(const Value& v);
Read<Offset> read_offset(const Value& v);
Read<FrameFile> read_frame_file(const Value& v);
Read<Element> read_element(const Value& v);
Read<Step> read_step(const Value& v);
Read<std::vector<Step>> read_steps(const Value& v);
// The top-level object (never an array); "v" is read as any unsigned integer.
Read<Manifest> read_manifest(const Value& v);

// ---- Keys of the JSON form only ------------------------------------------------------------

// Adds to `into`, at every depth of nested objects, the keys only `previous` has.
void keep_unknown(Value& into, const Value& previous);
// The value printed as the file: sorted, 2-space indent, no final newline; strings made valid
// UTF-8 and non-finite numbers 0 first, so an outside value can never stop every later save.
std::optional<std::string> print(Value value);

// (seq, uid) of the steps in order, each followed by its text steps.
std::vector<std::pair<std::uint64_t, std::string>> uids(std::string_view bytes);
// Every step and text step given a uid (known pairs first); none when nothing was added or the
// bytes do not read.
std::optional<std::string> uided(std::string_view bytes,
                                 const std::vector<std::pair<std::uint64_t, std::string>>& known);
// (seq, repair) of the steps that carry a "repair" object.
std::vector<std::pair<std::uint64_t, Value>> repairs(std::string_view bytes);

// A collection name: white space collapsed, at most 64 characters; none when nothing is left.
std::optional<std::string> collection_name(std::string_view text);

struct Kept {
  static std::optional<std::string> collection(const Value& manifest);
  static std::optional<Translated> translation(const Value& manifest);
};

// ---- Reopening ------------------------------------------------------------------------------

// The review edits of one step.
struct Edits {
  std::vector<extras::Note> notes;
  std::vector<extras::TextStep> after;
  std::vector<extras::Annotation> annotations;
  std::optional<std::string> rename;
  std::optional<std::string> bubble;
  bool operator==(const Edits&) const = default;
};

// A manifest step as a session step with its edits, in the language in use.
std::pair<state::Reopened, Edits> reopen(const Step& step, const std::vector<Display>& displays,
                                         const std::filesystem::path& folder, std::string frame_url);

// ---- Rewrites of a saved guide ---------------------------------------------------------------

// (frame file in the recording folder, frame file in the guide folder).
using Rename = std::pair<std::string, std::string>;

struct Appended {
  std::string bytes;
  std::vector<Rename> renames;
};

// The recording's steps added at the end of the guide, numbered on from the guide's highest
// sequence number (steps, their text steps and removed ones); none when the guide does not
// read, a frame is a covering, a display is out of range, or the result fails the check.
std::optional<Appended> appended(std::string_view guide, const Manifest& recording);
std::optional<std::string> repaired(std::string_view bytes, std::uint64_t seq, const Value& repair);
std::optional<std::string> retitled(std::string_view bytes, const std::optional<std::string>& title);
std::optional<std::string> collected(std::string_view bytes, const std::optional<std::string>& name);
std::optional<std::string> discarded(std::string_view bytes);

}  // namespace recorder_core::session::manifest
