#pragma once
// Word lookup: a key's text in one of the five languages, falling back to English and then to
// the key itself, with placeholders filled, system words inserted and prepositions contracted.
#include <array>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/os_words/os_words.hpp"

namespace recorder_core::words {

using language::Language;

// (placeholder name, value), borrowed for the call; the first of a name wins.
using Arg = std::pair<std::string_view, std::string_view>;
using Args = std::span<const Arg>;

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Catalog = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

// The five namespaces, in the order a language's catalogs merge.
inline constexpr std::array<std::string_view, 5> NAMESPACES = {"tray", "menu", "capture", "steps", "native"};

enum class CatalogError { unreadable };  // a text is not one JSON object of strings
constexpr auto names_of(CatalogError) {
  return base::names<CatalogError>({{CatalogError::unreadable, "unreadable"}});
}
inline std::string_view code(CatalogError e) { return base::code_of(e); }
inline constexpr std::string_view CATALOG_STOP = "a catalog file reads";

// One language's map from its catalog texts in namespace order; a later key replaces an
// earlier one.
std::expected<Catalog, CatalogError> merged(std::span<const std::string_view> texts);

// The shipped catalog text of a language and namespace ("tray").
std::string_view catalog_text(Language language, std::string_view name);

// The five merged maps, indexed by language; built on first use.
struct Catalogs {
  const Catalog& operator[](Language language) const;
};
inline constexpr Catalogs CATALOGS{};

// The German, French, Spanish and Italian system words, kept whole and unchecked; built on
// first use. English has none (nullptr).
enum class OwnOsError { unreadable };
constexpr auto names_of(OwnOsError) {
  return base::names<OwnOsError>({{OwnOsError::unreadable, "unreadable"}});
}
inline std::string_view code(OwnOsError e) { return base::code_of(e); }
inline constexpr std::string_view OWN_OS_STOP = "a language's system words read";
std::expected<base::json::Value, OwnOsError> read_own_os(std::string_view text);
std::string_view own_os_text(Language language);
struct OwnOs {
  const base::json::Value* operator[](Language language) const;
};
inline constexpr OwnOs OWN_OS{};

// The product's name (the process identity's), filled into "{product}".
std::string product_name();

std::string t(std::string_view key);
std::string tn(std::string_view key, std::uint64_t count);
std::string t_in(std::string_view key, Language language, Args args = {});
std::string t_in(std::string_view key, Language language, std::initializer_list<Arg> args);
std::string tn_in(std::string_view key, std::uint64_t count, Language language);

// Fills a template: arguments, "{product}", "{os.<word>}"; contracts after place, object and
// system words. A placeholder without a value stays as typed.
std::string fill(std::string_view text, Args args, Language language);
std::string fill(std::string_view text, std::initializer_list<Arg> args, Language language);

// The four modifier words of a language (on macOS the glyphs, the same in every language).
os_words::ClickKeys keys(Language language);

struct Contraction {
  std::string from;  // preposition and article, as typed ("in dem ")
  std::string to;    // the one word written instead ("im ")
};
// A language's pairs in ascending byte order of `from`; none for English.
const std::vector<Contraction>& contractions(Language language);

}  // namespace recorder_core::words
