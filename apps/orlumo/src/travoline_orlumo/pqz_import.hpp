#pragma once
// pqz archives into the library: every archive guide with a picture step mapped onto an incoming
// guide, held waiting while the page reviews them, then filed with the user's choices.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "pqz/read.hpp"
#include "recorder_core/session/exchange.hpp"
#include "recorder_core/session/extras.hpp"
#include "travoline_orlumo/libraries.hpp"

namespace travoline_orlumo::pqz_import {

namespace exchange = recorder_core::session::exchange;

// Why an import was refused, answered to the page as its code.
enum class ImportError { unreadable, newer, notAGuideFile, noGuides, nothingWaiting, notFiled };
constexpr auto names_of(ImportError) {
  return base::names<ImportError>({{ImportError::unreadable, "unreadable"},
                                   {ImportError::newer, "newer"},
                                   {ImportError::notAGuideFile, "notAGuideFile"},
                                   {ImportError::noGuides, "noGuides"},
                                   {ImportError::nothingWaiting, "nothingWaiting"},
                                   {ImportError::notFiled, "notFiled"}});
}
inline std::string_view code(ImportError e) { return base::code_of(e); }

// The reader's refusal as the page hears it: input/output, a newer format, or not a guide file.
ImportError error_of(const pqz::read::ReadError& e);

// One incoming guide as the review shows it.
struct ImportGuide {
  std::string title;
  std::size_t steps = 0;  // picture steps and the text steps after them
  std::optional<std::string> collection;
  std::vector<libraries::Library> in_libraries;
  bool operator==(const ImportGuide&) const = default;
  base::json::Ordered to_json() const;
};

// What a file holds, for the review.
struct ImportView {
  std::string app;
  std::string version;
  std::string system;
  std::vector<ImportGuide> guides;
  bool operator==(const ImportView&) const = default;
  base::json::Ordered to_json() const;
};

// The guides read last and not yet filed or cancelled, in the order of the last view.
class Waiting {
 public:
  void put(std::vector<exchange::Incoming> guides);
  std::optional<std::vector<exchange::Incoming>> take();
  // The number waiting; none when nothing is.
  std::optional<std::size_t> count() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<exchange::Incoming>> guides_;
};
Waiting& WAITING();

using Libraries = std::vector<std::pair<libraries::Library, std::filesystem::path>>;

// Reads the file, makes its guides the waiting import and answers the review. A refusal leaves
// the waiting import as it was.
std::expected<ImportView, ImportError> read(const std::filesystem::path& path, const Libraries& libraries);
// The incoming guides of archive bytes; the waiting import is not touched.
std::expected<std::vector<exchange::Incoming>, ImportError> incoming_from(std::span<const std::uint8_t> bytes);

// The archive's guides that have a picture step; their frames move out of the package.
std::vector<exchange::Incoming> guides_of(pqz::read::Package& package);
// Hands out each frame of the package once, shared by the steps that show it.
class Frames {
 public:
  explicit Frames(std::map<std::string, std::string>& frames) : frames_(frames) {}
  std::shared_ptr<const std::string> take(const std::string& name);

 private:
  std::map<std::string, std::string>& frames_;
  std::map<std::string, std::shared_ptr<const std::string>> taken_;
};
std::optional<exchange::Incoming> incoming_of(const pqz::doc::Guide& guide, Frames& frames);

// A step body's text without its info boxes: paragraphs on lines of their own, trimmed.
std::string plain_text(const base::json::Value& body);
// The info boxes at the top of a step body, as notes.
std::vector<recorder_core::session::extras::Note> notes_of(const base::json::Value& body);
// The rectangle under `key` of a step's metadata: x, y, width and height, all numbers.
std::optional<exchange::Percent> rect_at(const base::json::Value& metadata, std::string_view key);

ImportView view_of(const pqz::doc::CreatedBy& created_by, const std::vector<exchange::Incoming>& guides,
                   const Libraries& libraries);

// The collection the filed guides go into.
struct CollectionChoice {
  enum class Kind { keep, none, named };
  Kind kind = Kind::keep;
  std::string name;  // for `named`, as sent
};

// Files the waiting guides, leaving the waiting import empty: all or none prepared, then filed
// in order until one fails. The number filed.
std::expected<std::size_t, ImportError> file_waiting(const std::filesystem::path& root, std::int64_t now_ms,
                                                     const std::vector<std::uint64_t>& replace,
                                                     const std::vector<std::uint64_t>& skip,
                                                     const CollectionChoice& collection);
void forget_waiting();

}  // namespace travoline_orlumo::pqz_import
