#pragma once
// Stand-in until the feedback feature lands: the values a feedback sender passes through.
#include <string>
#include <string_view>

#include "base/names.hpp"

namespace recorder_core::feedback {

struct FeedbackApp {
  std::string name;
};
struct Sender {
  std::string name;
  std::string email;
};
struct Outgoing {
  std::string body;
};
enum class Refused { failed };
constexpr auto names_of(Refused) { return base::names<Refused>({{Refused::failed, "failed"}}); }
inline std::string_view code(Refused r) { return base::code_of(r); }

}  // namespace recorder_core::feedback
