#pragma once
// Guides of the library as pqz archives: the one mapping of a library guide onto an archive
// guide, behind the redaction gate, and the writes of one guide, picked guides or libraries.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "pqz/write.hpp"
#include "recorder_core/session/exchange.hpp"
#include "travoline_orlumo/files.hpp"

namespace travoline_orlumo::pqz_export {

// One guide ready for the writer. Its frames are read from their files only when the writer
// takes them, one at a time; `unreadable` is set when one of them could not be read then.
struct Exported {
  pqz::write::GuideInput input;
  std::shared_ptr<std::atomic<bool>> unreadable = std::make_shared<std::atomic<bool>>(false);
};

// The refusal of "export_guides": why, and the index of the entry it is about.
struct Refused {
  ExportError why = ExportError::notWritten;
  std::optional<std::size_t> guide;
  bool operator==(const Refused&) const = default;
  base::json::Ordered to_json() const;
};

// A library root with a guide id; numbered with its index in the request.
struct Pair {
  std::filesystem::path root;
  std::string id;
  bool operator==(const Pair&) const = default;
};
struct Numbered {
  Pair pair;
  std::size_t index = 0;
  bool operator==(const Numbered&) const = default;
};

std::expected<recorder_core::session::exchange::Outgoing, ExportError> outgoing_of(const std::filesystem::path& root,
                                                                                 std::string_view id);
std::expected<std::string, ExportError> exportable_title(const std::filesystem::path& root, std::string_view id);
std::optional<std::string> title_of(const std::filesystem::path& root, std::string_view id);
std::expected<Exported, ExportError> guide_of(const std::filesystem::path& root, std::string_view id);
pqz::doc::CreatedBy created_by();
void give_each_its_own_id(std::vector<Exported>& guides);
std::expected<void, ExportError> export_one(const std::filesystem::path& root, std::string_view id,
                                            const std::filesystem::path& path);
std::vector<Numbered> each_once(const std::vector<Pair>& pairs);
std::expected<void, Refused> check_these(const std::vector<Pair>& pairs);
std::expected<std::size_t, Refused> export_these(const std::vector<Pair>& pairs, const std::filesystem::path& path);
std::expected<std::size_t, ExportError> export_all(const std::vector<std::filesystem::path>& roots,
                                                   const std::filesystem::path& path);
std::expected<std::vector<std::uint8_t>, ExportError> bytes_of_input(const pqz::write::GuideInput& input);

}  // namespace travoline_orlumo::pqz_export
