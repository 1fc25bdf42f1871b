#pragma once
// Test-only: a refusal as a failed expectation shows it: its number and code, with what it holds.
#include <concepts>
#include <expected>
#include <ostream>

#include "pqz/error.hpp"

namespace pqz::error {

inline std::ostream& operator<<(std::ostream& os, const ReadError& e) {
  os << int(e.number()) << " " << e.code();
  if (const auto* g = std::get_if<GuideRefusal>(&e.kind)) {
    os << " (guide " << g->guide;
    if (g->fault.code == check::GuideFault::Code::step)
      os << ", step " << g->fault.step_index << " " << check::code(g->fault.step_fault);
    return os << ")";
  }
  const auto& n = std::get<Numbered>(e.kind);
  if (n.entry) os << " (entry " << *n.entry << ", detail " << int(n.detail) << ")";
  return os;
}

inline std::ostream& operator<<(std::ostream& os, const WriteError& e) {
  return os << int(e.number()) << " " << e.code() << " (guide " << e.guide << ", step " << e.step << ", "
            << webp::code(e.webp) << ", " << check::code(e.fault.code) << ")";
}

// A result shows its refusal, never its bytes.
template <class T, class E>
requires std::same_as<E, ReadError> || std::same_as<E, WriteError> std::ostream& operator<<(
    std::ostream& os, const std::expected<T, E>& result) {
  if (result) return os << "a value";
  return os << "the refusal " << result.error();
}

}  // namespace pqz::error
