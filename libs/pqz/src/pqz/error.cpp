#include "pqz/error.hpp"

namespace pqz::error {

std::uint8_t ReadError::number() const {
  if (const auto* g = std::get_if<GuideRefusal>(&kind)) return static_cast<std::uint8_t>(g->fault.code);
  return static_cast<std::uint8_t>(std::get<Numbered>(kind).refusal);
}

std::string_view ReadError::code() const {
  if (const auto* g = std::get_if<GuideRefusal>(&kind)) return check::code(g->fault.code);
  return error::code(std::get<Numbered>(kind).refusal);
}

}  // namespace pqz::error
