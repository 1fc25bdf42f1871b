#pragma once
// The one JSON module: a strict reader, record-reading helpers and canonical writers, on
// nlohmann-json values. `Value` sorts object keys by byte order; `Ordered` keeps insertion order.
//
// Numbers keep their lexical kind in the value: a literal with a fraction or an exponent
// ("3.0", "1e2") or one too large for 64 bits is a float; a non-negative integer literal is
// unsigned; a negative one ("-0" included) is a signed integer. Readers of integer widths go by
// that kind, so "3.0" is never an integer and "-0" never unsigned.
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace base::json {

using Value = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// ---- Strict reader ---------------------------------------------------------------------

enum class Duplicates { refuse, last_wins };

struct ReadOptions {
  // Containers may nest this deep, the outermost counting as 1: one opened inside
  // `max_depth` others fails.
  std::size_t max_depth = 128;
  Duplicates duplicates = Duplicates::refuse;
  // Per-object choice by the object's JSON pointer ("" for the root, "/guide/metadata"),
  // overriding `duplicates` where set.
  std::function<Duplicates(std::string_view pointer)> duplicates_at;
  // A leading UTF-8 byte-order mark is refused unless allowed (it is then skipped).
  bool allow_bom = false;
  // Per-key choice, asked when a key repeats in the object at `pointer`; overrides the two choices above.
  std::function<Duplicates(std::string_view pointer, std::string_view key)> duplicates_of_key;
};

struct ReadError {
  std::string message;     // the reader's own words; no caller shows them to users
  std::size_t offset = 0;  // byte offset where reading stopped
};

// Exactly one JSON value (RFC 8259, UTF-8), then only space, tab, LF or CR.
std::expected<Value, ReadError> parse(std::string_view text, const ReadOptions& options = {});
std::expected<Ordered, ReadError> parse_ordered(std::string_view text, const ReadOptions& options = {});

// ---- Record reading --------------------------------------------------------------------

// A read failure, worded like "missing field `title`", "duplicate field `x`",
// "unknown field `x`, expected one of `a`, `b`", "invalid type: string \"2\", expected u32",
// "invalid length 3, expected 4 elements".
struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

template <class T>
using Reader = std::function<Result<T>(const Value&)>;

// A value as messages name it: "null", "boolean `true`", "integer `5`", "floating point `3.0`",
// "string \"x\"", "sequence", "map".
std::string describe(const Value& v);

// Scalars by their JSON kind; integers by lexical kind and exact width. Unsigned readers take
// only the unsigned kind: a value built in code from a signed C++ integer (`Value(5)`) is the
// signed kind, so build unsigned values from unsigned types (`Value(5u)`).
Result<bool> as_bool(const Value& v);
Result<std::string> as_string(const Value& v);
Result<std::uint8_t> as_u8(const Value& v);
Result<std::uint16_t> as_u16(const Value& v);
Result<std::uint32_t> as_u32(const Value& v);
Result<std::uint64_t> as_u64(const Value& v);
Result<std::int32_t> as_i32(const Value& v);
Result<std::int64_t> as_i64(const Value& v);
Result<double> as_f64(const Value& v);  // any number; an integer reads as its double
Result<Value> as_any(const Value& v);
Result<Value> as_object(const Value& v);  // any JSON object, kept whole

// A JSON array whose every element reads with `element`; null is refused.
template <class T>
Reader<std::vector<T>> list_of(Reader<T> element, std::size_t min = 0,
                               std::size_t max = static_cast<std::size_t>(-1));

// An enumeration written as its name ("email") or as a single-member object whose value is
// null ({"email": null}).
template <class E>
Reader<E> enum_of(std::vector<std::pair<std::string_view, E>> names);

// JSON text read strictly (a repeated key refused unless the options say otherwise), then
// `read`; a parse failure is worded as the reader's own. `decode<T>` (json_fields.hpp) is the
// same with the type's own reader.
template <class T>
Result<T> read_text(std::string_view text, const Reader<T>& read, const ReadOptions& options = {});

// Keys a record does not declare.
enum class Unknown { skip, refuse };

// ---- Canonical writers -----------------------------------------------------------------
//
// Strings escape only `"`, `\` and characters below U+0020 (\b \t \n \f \r, else \u00xx in
// lowercase); everything else, "/" and non-ASCII included, is written as itself.
// Doubles are the shortest text that reads back to the same double; a whole value keeps
// ".0" ("50.0", "-0.0"); exponent form ("1e21", "5e-324", "1.5e-8", no "+") is used only
// when the magnitude is below 1e-7 or at least 1e21. No final newline.

enum class Style { compact, pretty };  // pretty: 2-space indent, "key": value

enum class WriteError { non_finite, invalid_utf8 };
std::string_view code(WriteError e);

std::expected<std::string, WriteError> write(const Value& v, Style style = Style::compact);
std::expected<std::string, WriteError> write(const Ordered& v, Style style = Style::compact);

// Pieces for hand-made writers that must emit the same bytes.
std::expected<void, WriteError> append_string(std::string& out, std::string_view s);
std::expected<void, WriteError> append_double(std::string& out, double d);
void append_unsigned(std::string& out, std::uint64_t n);
void append_signed(std::string& out, std::int64_t n);

}  // namespace base::json

#include "base/json_record.inl"
