#include "library_client/error.hpp"

#include <type_traits>

namespace library_client::error {

std::string describe(const Error& e) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Error::Changed>)
          return "Changed";
        else if constexpr (std::is_same_v<C, Error::NotFound>)
          return "NotFound";
        else if constexpr (std::is_same_v<C, Error::NotPaired>)
          return "NotPaired";
        else if constexpr (std::is_same_v<C, Error::Unreachable>)
          return "Unreachable";
        else if constexpr (std::is_same_v<C, Error::NotTheServer>)
          return "NotTheServer";
        else if constexpr (std::is_same_v<C, Error::Refused>)
          return "Refused(" + c.code + ")";
        else if constexpr (std::is_same_v<C, Error::TooLarge>)
          return "TooLarge";
        else if constexpr (std::is_same_v<C, Error::Status>)
          return "Status(" + std::to_string(c.status) + ")";
        else if constexpr (std::is_same_v<C, Error::Malformed>)
          return "Malformed";
        else if constexpr (std::is_same_v<C, Error::Io>)
          return "Io(" + std::to_string(static_cast<int>(c.kind)) + ")";
        else
          static_assert(sizeof(C) == 0, "a case without a name");
      },
      e.kind);
}

}  // namespace library_client::error
