#pragma once
// A guide's translatable texts and its translated copy. A stand-in until the library lands:
// guides are kept in memory by (library root, id), filled by tests, and a filed copy is only
// recorded.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Files a copy of the guide with the texts put back, marked as a translation; the copy's id.
std::expected<std::string, store::StoreError> file_translated_copy(const std::filesystem::path& root,
                                                                   std::string_view id, const Texts& texts,
                                                                   std::string_view language);

// The in-memory library behind both.
struct Filed {
  std::filesystem::path root;
  std::string from;  // the source guide's id
  Texts texts;
  std::string language;
  std::string id;  // the copy's
  bool operator==(const Filed&) const = default;
};
void put_words(const std::filesystem::path& root, std::string_view id, Words words);
// Every copy filed so far, oldest first.
std::vector<Filed> filed();
// Filing answers this error until cleared.
void fail_filing(std::optional<store::StoreError> error);
void clear_for_tests();

}  // namespace recorder_core::session::translation
