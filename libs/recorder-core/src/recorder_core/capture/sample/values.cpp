#include <algorithm>
#include <cstdlib>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/sample/values.hpp"
#include "recorder_core/sample_files.hpp"

namespace recorder_core::capture::sample {

namespace {

namespace ascii = base::ascii;
namespace unicode = base::unicode;
using redact::MarkKind;

// The characters of a text, an invalid byte standing for itself.
struct Char {
  char32_t scalar;
  std::string_view bytes;
};
std::vector<Char> chars_of(std::string_view text) {
  std::vector<Char> out;
  for (std::size_t at = 0; at < text.size();) {
    const auto d = unicode::decode_at(text, at);
    const std::size_t n = d ? d->length : 1;
    out.push_back({d ? d->scalar : unicode::REPLACEMENT, text.substr(at, n)});
    at += n;
  }
  return out;
}

std::string_view js_trimmed(std::string_view text) {
  const std::vector<Char> chars = chars_of(text);
  std::size_t first = 0, last = chars.size();
  while (first < last && is_js_space(chars[first].scalar)) ++first;
  while (last > first && is_js_space(chars[last - 1].scalar)) --last;
  if (first == last) return {};
  const char* begin = chars[first].bytes.data();
  const char* end = chars[last - 1].bytes.data() + chars[last - 1].bytes.size();
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::string kept_bytes(std::string_view text, bool (*keep)(char)) {
  std::string out;
  for (char c : text)
    if (keep(c)) out += c;
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) { return c < 0x80 && ascii::is_alnum(static_cast<char>(c)); }

std::string account_key(std::string_view text) {
  std::string key;
  for (char c : text)
    if (ascii::is_alnum(c)) key += ascii::to_upper(c);
  return key;
}

bool lists(MarkKind kind) {
  const auto& kinds = TABLE().kinds;
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string sample_email(std::string_view value, std::size_t n) {
  const Table& t = TABLE();
  std::string sample = n < t.emails.size() ? t.emails[n] : "user" + std::to_string(n + 1);
  sample += "@" + t.emailDomain;
  if (unicode::to_upper(value) == value && unicode::to_lower(value) != value)
    return unicode::to_upper(sample);
  return sample;
}

std::string sample_phone(std::string_view value, std::size_t n) {
  const bool plus = js_trimmed(value).starts_with('+');
  const unsigned start = static_cast<unsigned>(n % 9) + 1;
  bool in_code = plus;
  unsigned code_digits = 0, k = 0;
  std::size_t digits_seen = 0;
  std::string out;
  for (char c : value) {
    if (ascii::is_digit(c)) {
      if (in_code && code_digits < 3) {
        out += c;
        ++code_digits;
      } else {
        if (!plus && digits_seen == 0 && c == '0') {
          out += c;
        } else {
          out += static_cast<char>('0' + (start + k) % 10);
          ++k;
        }
        in_code = false;
      }
      ++digits_seen;
    } else {
      out += c;
      if (code_digits > 0) in_code = false;
    }
  }
  return out;
}

enum class Run { digits, letters, others };

Run run_of(char32_t c) {
  if (is_ascii_digit(c)) return Run::digits;
  if ((c < 0x80 && ascii::is_alpha(static_cast<char>(c))) || (c >= 0xAA && unicode::is_alphabetic(c)))
    return Run::letters;
  return Run::others;
}

std::string replaced_word(std::string_view word, std::size_t& k) {
  const Table& t = TABLE();
  const std::string lower = unicode::to_lower(word);
  const std::u16string units = unicode::to_utf16(word);
  const std::size_t lower_units = unicode::count_utf16(lower);
  const std::string* ending = nullptr;
  for (const std::string& suffix : t.keepSuffixes) {
    if (unicode::count_utf16(suffix) < lower_units && lower.ends_with(suffix)) {
      ending = &suffix;
      break;
    }
  }
  const std::vector<Char> chars = chars_of(word);
  const bool cyrillic = std::any_of(chars.begin(), chars.end(),
                                    [](const Char& c) { return c.scalar >= 0x400 && c.scalar <= 0x4FF; });
  const auto& list = cyrillic ? t.addressWordsCyrillic : t.addressWords;
  std::string out = list.empty() ? std::string() : list[k % list.size()];
  ++k;
  if (ending) {
    const std::size_t n = std::min(units.size(), unicode::count_utf16(*ending));
    out += unicode::from_utf16(std::u16string_view(units).substr(units.size() - n));
  }
  const std::string upper = unicode::to_upper(word);
  if (units.size() >= 2 && word == upper && word != lower) return unicode::to_upper(out);
  const Char& first = chars.front();
  std::string first_lower = unicode::to_lower(first.bytes);
  if (first.scalar > 0xFFFF || first_lower == first.bytes) return unicode::to_lower(out);
  return out;
}

std::string sample_address(std::string_view value, std::size_t n) {
  const Table& t = TABLE();
  const unsigned start = static_cast<unsigned>(n % 9) + 1;
  std::size_t k = 0;
  bool after_digits = false;
  std::string out;
  const std::vector<Char> chars = chars_of(value);
  for (std::size_t i = 0; i < chars.size();) {
    const Run run = run_of(chars[i].scalar);
    std::size_t j = i;
    while (j < chars.size() && run_of(chars[j].scalar) == run) ++j;
    const char* begin = chars[i].bytes.data();
    const char* end = chars[j - 1].bytes.data() + chars[j - 1].bytes.size();
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    switch (run) {
      case Run::digits:
        out += counting(start, j - i);
        after_digits = true;
        break;
      case Run::others:
        out += text;
        after_digits = false;
        break;
      case Run::letters: {
        const std::string lower = unicode::to_lower(text);
        const std::string upper = unicode::to_upper(text);
        const bool kept = (after_digits && j - i == 1) ||
                          std::find(t.keepWords.begin(), t.keepWords.end(), lower) != t.keepWords.end() ||
                          (unicode::count_utf16(text) <= 2 && text == upper && text != lower);
        out += kept ? std::string(text) : replaced_word(text, k);
        after_digits = false;
        break;
      }
    }
    i = j;
  }
  return out;
}

base::json::Result<std::vector<MarkKind>> read_kinds(const base::json::Value& v) {
  return base::json::list_of<MarkKind>(redact::read_mark_kind)(v);
}

struct InForce {
  std::mutex lock;
  std::optional<Samples> samples;
};
InForce& in_force_now() {
  static InForce value;
  return value;
}

}  // namespace

const base::json::Fields<Table>& json_fields(std::type_identity<Table>) {
  namespace json = base::json;
  static const json::Fields<Table> kFields{
      "Table",
      {
          json::field("kinds", &Table::kinds, {.read = read_kinds}),
          json::field("emails", &Table::emails),
          json::field("emailDomain", &Table::emailDomain),
          json::field("cards", &Table::cards),
          json::field("ibans", &Table::ibans),
          json::field("addressWords", &Table::addressWords),
          json::field("addressWordsCyrillic", &Table::addressWordsCyrillic),
          json::field("keepWords", &Table::keepWords),
          json::field("keepSuffixes", &Table::keepSuffixes),
      }};
  return kFields;
}

base::json::Result<Table> parse_table(std::string_view text) { return base::json::decode<Table>(text); }

Table table_or_stop(std::string_view text) {
  auto table = parse_table(text);
  if (!table) {
    base::log::error("the sample table reads: {}", table.error().message);
    std::abort();
  }
  return std::move(*table);
}

const Table& TABLE() {
  static const Table kTable = [] {
    const base::embed::File* file = sample_files::find("sample-table.json");
    return table_or_stop(file ? file->bytes : std::string_view{});
  }();
  return kTable;
}

SampleKind sample_kind_of(MarkKind kind) {
  switch (kind) {
    case MarkKind::email:
      return SampleKind::Email;
    case MarkKind::phone:
      return SampleKind::Phone;
    case MarkKind::card:
      return SampleKind::Card;
    case MarkKind::iban:
      return SampleKind::Iban;
    default:
      return SampleKind::Address;
  }
}

std::size_t Book::numbered(SampleKind kind, std::string_view text) {
  auto& values = kinds_[kind];
  const std::size_t next = values.size();
  return values.try_emplace(normalised(kind, text), next).first->second;
}

std::size_t Book::count(SampleKind kind) const {
  const auto found = kinds_.find(kind);
  return found == kinds_.end() ? 0 : found->second.size();
}

void Book::back_to(SampleKind kind, std::size_t count) {
  const auto found = kinds_.find(kind);
  if (found == kinds_.end()) return;
  std::erase_if(found->second, [count](const auto& entry) { return entry.second >= count; });
}

void begin(bool masking) {
  InForce& now = in_force_now();
  std::optional<Samples> next;
  if (masking) next = std::make_shared<LockedBook>();
  std::lock_guard guard(now.lock);
  now.samples.swap(next);
}

void forget() {
  InForce& now = in_force_now();
  std::optional<Samples> gone;
  std::lock_guard guard(now.lock);
  now.samples.swap(gone);
}

std::optional<Samples> in_force() {
  InForce& now = in_force_now();
  std::lock_guard guard(now.lock);
  return now.samples;
}

bool is_js_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string normalised(SampleKind kind, std::string_view text) {
  switch (kind) {
    case SampleKind::Email:
      return unicode::to_lower(js_trimmed(text));
    case SampleKind::Phone:
    case SampleKind::Card:
      return kept_bytes(text, ascii::is_digit);
    case SampleKind::Iban:
      return account_key(text);
    case SampleKind::Address: {
      std::string collapsed;
      bool in_space = false;
      for (const Char& c : chars_of(js_trimmed(text))) {
        if (is_js_space(c.scalar)) {
          if (!in_space) collapsed += ' ';
          in_space = true;
        } else {
          collapsed += c.bytes;
          in_space = false;
        }
      }
      return unicode::to_lower(collapsed);
    }
  }
  return {};
}

std::optional<std::string> sample_value(MarkKind kind, std::string_view value, std::size_t n) {
  if (!lists(kind)) return std::nullopt;
  switch (kind) {
    case MarkKind::email:
      return sample_email(value, n);
    case MarkKind::phone:
      return sample_phone(value, n);
    case MarkKind::card:
      return sample_card(value, n);
    case MarkKind::iban:
      return sample_iban(value, n);
    case MarkKind::address:
      return sample_address(value, n);
    default:
      return std::nullopt;
  }
}

std::string sample_card(std::string_view value, std::size_t n) {
  const std::string digits = kept_bytes(value, ascii::is_digit);
  const std::size_t d = digits.size();
  if (d < 2) return std::string(value);
  std::string sample;
  const auto listed = TABLE().cards.find(std::to_string(d));
  if (listed != TABLE().cards.end() && !listed->second.empty()) {
    sample = listed->second[n % listed->second.size()];
  } else {
    sample = "4" + std::string(d - 2, '2') + "0";
    // The one check digit that makes the number pass.
    for (char check = '0'; check <= '9'; ++check) {
      sample.back() = check;
      if (pii::passes_luhn(sample)) break;
    }
  }
  return laid_out(sample, value, is_ascii_digit);
}

std::string sample_iban(std::string_view value, std::size_t n) {
  const std::string key = account_key(value);
  if (key.size() <= 4) return std::string(value);
  const std::string country = key.substr(0, 2);
  std::string sample;
  const auto example = TABLE().ibans.find(country);
  if (example != TABLE().ibans.end() && n == 0 && example->second.size() == key.size()) {
    sample = example->second;
  } else {
    const std::size_t length = key.size() - 4;
    const std::string number = std::to_string(n + 1);
    const std::size_t m = number.size();
    std::string basic(length, '0');
    for (std::size_t j = 0; j < length; ++j) {
      if (ascii::is_upper(key[4 + j]))
        basic[j] = 'X';
      else if (j + m >= length)
        basic[j] = number[j + m - length];
    }
    // Check digits 02 to 98: exactly one of them makes the account pass.
    sample = country + "00" + basic;
    for (int check = 2; check <= 98; ++check) {
      sample[2] = static_cast<char>('0' + check / 10);
      sample[3] = static_cast<char>('0' + check % 10);
      if (pii::iban_checks(sample)) break;
    }
  }
  return laid_out(sample, value, is_ascii_alnum);
}

std::string laid_out(std::string_view sample, std::string_view value,
                     const std::function<bool(char32_t)>& which) {
  const std::vector<Char> from = chars_of(sample);
  std::size_t next = 0;
  std::string out;
  for (const Char& c : chars_of(value)) {
    if (!which(c.scalar)) {
      out += c.bytes;
    } else if (next < from.size()) {
      out += from[next++].bytes;
    }
  }
  return out;
}

std::string counting(unsigned start, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out += static_cast<char>('0' + (start + i) % 10);
  return out;
}

}  // namespace recorder_core::capture::sample
