#pragma once
// The records of the manifest file around its steps and the top-level record, each with its
// field table: writers give sorted values, readers take objects or arrays.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_fields.hpp"
#include "base/names.hpp"
#include "recorder_core/session/manifest/step_record.hpp"
#include "recorder_core/session/recording/ends.hpp"
#include "recorder_core/upload/environment.hpp"

namespace recorder_core::session::manifest {

using base::json::Value;

// Why bytes could not be read as a manifest.
enum class Unreadable { damaged, newer };
constexpr auto names_of(Unreadable) {
  return base::names<Unreadable>({{Unreadable::damaged, "damaged"}, {Unreadable::newer, "newer"}});
}
inline std::string_view code(Unreadable reason) { return base::code_of(reason); }

// The highest version this program writes.
inline constexpr std::uint64_t kNewest = 3;

struct End {
  enum class How { finished, stopped, discarded };
  How how = How::finished;
  recording::EndReason because = recording::EndReason::other;  // a stop's only
  bool operator==(const End&) const = default;
};
constexpr auto names_of(End::How) {
  using How = End::How;
  return base::names<How>({{How::finished, "finished"}, {How::stopped, "stopped"}, {How::discarded, "discarded"}});
}
inline std::string_view code(End::How how) { return base::code_of(how); }

// Tagged by "how", with "because" for a stop only: an object, or an array of the tag and a
// stop's reason. A reason this version does not know reads as `other`. The end kind's reader
// and writer in field tables.
base::json::Result<End> read_end(const Value& v);
Value value_of(const End& end);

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

struct Facts;

struct Manifest {
  std::uint64_t v = 1;
  About recording;
  std::vector<Step> steps;
  std::vector<std::uint64_t> removed;
  Upload upload;

  // Built from the session's facts (recorder_core/session/manifest/building.hpp); never fails.
  static Manifest of(const Facts& facts);
  // Success, or damaged: unique sequence numbers, frame names fit for the version, boxes by
  // hand exactly on covered frames, key steps only in version 3.
  std::expected<void, Unreadable> check() const;
  // The file bytes, merged over the previous file's value when there is one; none only when
  // the writer fails.
  std::optional<std::string> to_bytes(const std::optional<Value>& previous) const;

  bool is_discarded() const { return recording.end && recording.end->how == End::How::discarded; }
  bool operator==(const Manifest&) const = default;
};

// A display's numbers that are not finite are written 0.
const base::json::Fields<Display>& json_fields(std::type_identity<Display>);
const base::json::Fields<Accounting>& json_fields(std::type_identity<Accounting>);
const base::json::Fields<Recapture>& json_fields(std::type_identity<Recapture>);
// "recapture" written only when set.
const base::json::Fields<Linked>& json_fields(std::type_identity<Linked>);
const base::json::Fields<Landed>& json_fields(std::type_identity<Landed>);
// "addedTo" written only when set; every field may be missing.
const base::json::Fields<Upload>& json_fields(std::type_identity<Upload>);
// "dataMasking" written only when true, "linked" only when set.
const base::json::Fields<About>& json_fields(std::type_identity<About>);
const base::json::Fields<Translated>& json_fields(std::type_identity<Translated>);
// The top-level object only, never an array; "v" is any unsigned integer.
const base::json::Fields<Manifest>& json_fields(std::type_identity<Manifest>);

}  // namespace recorder_core::session::manifest

namespace base::json {

// An end has no table: "because" belongs to a stop alone (records.cpp).
template <>
struct Io<recorder_core::session::manifest::End> {
  using End = recorder_core::session::manifest::End;
  static Result<End> read(const Value& v) { return recorder_core::session::manifest::read_end(v); }
  template <class J>
  static J write(const End& end, NonFinite) {
    return J(recorder_core::session::manifest::value_of(end));
  }
  static bool holds_non_finite(const End&) { return false; }
  static const Node& node() {
    static const Node kScalar{};
    return kScalar;
  }
};

}  // namespace base::json
