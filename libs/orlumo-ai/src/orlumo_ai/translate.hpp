#pragma once
// Translating a guide's texts: chunks of at most 40 texts, one request each, one after another,
// with progress after every chunk.
#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orlumo_ai/account.hpp"
#include "orlumo_ai/error.hpp"
#include "orlumo_ai/prompt.hpp"
#include "orlumo_ai/transport.hpp"

namespace orlumo_ai::translate {

struct Phrase {
  std::string key;  // opaque: made by the library
  std::string text;
  bool operator==(const Phrase&) const = default;
};

struct Options {
  std::string language;  // already cleaned
  bool keep_names = true;
};

inline constexpr std::size_t CHUNK = 40;
inline constexpr std::size_t TEXT_CAP = 2000;

// (done, total) in texts, after each answered chunk.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Every phrase, in order, translated where a translation came back; or the first failure.
std::expected<std::vector<Phrase>, error::Refusal> translate(transport::Transport& transport,
                                                             const account::Account& account,
                                                             std::span<const Phrase> phrases, const Options& options,
                                                             const Progress& progress);

// The messages of one request; `chunk` holds texts already cut.
prompt::Messages translate_prompt(std::span<const Phrase> chunk, const Options& options);

// The (key, translation) pairs one answer gives for `chunk`, or badAnswer.
std::expected<std::vector<std::pair<std::string, std::string>>, error::Refusal> translations(
    std::string_view answer, std::span<const Phrase> chunk);

}  // namespace orlumo_ai::translate
