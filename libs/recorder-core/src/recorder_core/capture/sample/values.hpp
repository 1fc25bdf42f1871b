#pragma once
// Made-up values drawn over blurred personal information: the compiled-in table they come
// from, the recording's numbering of real values, and the maker of each kind. The same real
// value gets the same sample on every step of a recording.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/redact.hpp"

namespace recorder_core::capture::sample {

struct Table {
  std::vector<redact::MarkKind> kinds;  // the kinds that get a sample
  std::vector<std::string> emails;
  std::string emailDomain;
  std::map<std::string, std::vector<std::string>> cards;  // digit count → test card numbers
  std::map<std::string, std::string> ibans;               // country → its example account
  std::vector<std::string> addressWords;
  std::vector<std::string> addressWordsCyrillic;
  std::vector<std::string> keepWords;     // lower case
  std::vector<std::string> keepSuffixes;  // lower case; the first that fits is taken
};
// Nine keys, each once (others skipped), or the nine values as an array in that order.
const base::json::Fields<Table>& json_fields(std::type_identity<Table>);
base::json::Result<Table> parse_table(std::string_view text);
// The table a text holds, or a stop with "the sample table reads".
Table table_or_stop(std::string_view text);
// The compiled-in table, read on first use.
const Table& TABLE();

enum class SampleKind : std::uint8_t { Email = 0, Phone = 1, Card = 2, Iban = 3, Address = 4 };
// email, phone, card and iban by their number; any other kind numbers as an address.
SampleKind sample_kind_of(redact::MarkKind kind);

// One recording's numbering of real values: within a kind, the first value seen gets 0, the
// next new one 1, and so on.
class Book {
 public:
  // The value's number under its normalised key, given now when the key is new.
  std::size_t numbered(SampleKind kind, std::string_view text);
  // How many values of the kind are numbered.
  std::size_t count(SampleKind kind) const;
  bool holds(SampleKind kind) const { return kinds_.contains(kind); }
  // Withdraws every number of the kind from `count` on.
  void back_to(SampleKind kind, std::size_t count);

 private:
  std::unordered_map<SampleKind, std::unordered_map<std::string, std::size_t>> kinds_;
};

struct LockedBook {
  std::mutex lock;
  Book book;
};
// Copies reach the same book; it ends with the last copy.
using Samples = std::shared_ptr<LockedBook>;

// The book of the recording in progress: a new one when `masking` is on, none when it is off.
void begin(bool masking);
void forget();
std::optional<Samples> in_force();

// One real value under a covering.
struct Read {
  std::optional<ocr::PixelRect> place;  // frame pixels; none when not known
  std::string text;
  std::size_t reading = 0;  // 0 for the line's main text, then the alternatives in order
};

// The ECMAScript white space and line terminators, the set its trim removes.
bool is_js_space(char32_t c);
// The key under which a value is numbered: two writings of one value share it.
std::string normalised(SampleKind kind, std::string_view text);

// The sample for the n-th value of a kind; none for a kind the table does not list or that
// has no maker. Depends on its arguments and the table alone.
std::optional<std::string> sample_value(redact::MarkKind kind, std::string_view value, std::size_t n);
std::string sample_card(std::string_view value, std::size_t n);
std::string sample_iban(std::string_view value, std::size_t n);
// The sample's characters in the places of the value's characters that `which` selects, the
// other characters kept; selected places past the sample's end are dropped.
std::string laid_out(std::string_view sample, std::string_view value,
                     const std::function<bool(char32_t)>& which);
// `length` digits counting up from `start`, wrapping from 9 to 0.
std::string counting(unsigned start, std::size_t length);

}  // namespace recorder_core::capture::sample

// Real values and their numbering hold what the user recorded.
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::sample::Read> = true;
template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::sample::Book> = true;
