#pragma once
// A guide's translatable texts, each under a key naming its place, and the translated copy
// made from them: the texts put back into the manifest, marked as a translation, filed under a
// new id beside the guide it came from.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/store/errors.hpp"

namespace recorder_core::session::translation {

struct Words {
  std::string title;
  // In guide order; the first is ("title", the title), the others are not blank.
  std::vector<std::pair<std::string, std::string>> texts;
  bool operator==(const Words&) const = default;
};

// Translated texts by key; a key the guide lacks is ignored, a place without a key keeps its text.
using Texts = std::map<std::string, std::string>;

// The guide `id` of the library at `root`; none when there is none or it does not read.
std::optional<Words> words_of(const std::filesystem::path& root, std::string_view id);

// Writes the texts into their places. A translation that cleans to nothing leaves its place as
// it was, but for the guide's title, which it clears, and a note, which it drops.
void put_back(manifest::Manifest& manifest, const Texts& texts);

// Files a copy of the guide with the texts put back, marked as a translation into `language`;
// the copy's id.
std::expected<std::string, store::StoreError> file_translated_copy(const std::filesystem::path& root,
                                                                   std::string_view id, const Texts& texts,
                                                                   std::string_view language);

}  // namespace recorder_core::session::translation
