#pragma once
// A compiled-in document that does not read is a broken build: say which and stop.
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>

#include "base/embed.hpp"
#include "base/expected.hpp"
#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "recorder_core/contract_files.hpp"

namespace recorder_core::upload {

struct ParseError {
  std::string message;  // the reader's words
};

[[noreturn]] inline void stop(std::string_view line) {
  base::log::error("{}", line);
  std::abort();
}

// The reader's words, whichever reader failed.
template <class E>
ParseError parse_error(E e) {
  return ParseError{std::move(e.message)};
}

// A document read by its type's table.
template <class T>
std::expected<T, ParseError> decoded(std::string_view text) {
  BASE_TAKE(read, base::json::decode<T>(text), parse_error<base::json::Error>);
  return read;
}

// The parsed document, or a stop with "<message>: <reader's error>".
template <class T>
T or_stop(std::expected<T, ParseError> parsed, std::string_view message) {
  if (!parsed) stop(std::string(message) + ": " + parsed.error().message);
  return std::move(*parsed);
}

// The embedded text of a contract file; empty when the build left it out (it then fails to
// read, with its message).
inline std::string_view embedded_text(std::string_view name) {
  const base::embed::File* file = contract_files::find(name);
  return file ? file->bytes : std::string_view{};
}

}  // namespace recorder_core::upload
