#pragma once
// Stand-in until the feedback feature lands: the values a feedback sender passes through.
#include <string>
#include <string_view>

#include "base/names.hpp"
#include "shell/app.hpp"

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

// Stand-in until feedback lands: marks feedback as asked and opens Settings at "help".
void open_from_menu(shell::App& app);
// Feedback was asked for from the menu since the process started (or the tests' reset).
bool asked();
void reset_for_tests();

}  // namespace recorder_core::feedback
