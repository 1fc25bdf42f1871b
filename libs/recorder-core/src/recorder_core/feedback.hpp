#pragma once
// Stand-in until the feedback feature lands: the values a feedback sender passes through.
#include <string>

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

}  // namespace recorder_core::feedback
