#include "recorder_core/feedback.hpp"

#include <atomic>

#include "recorder_core/settings.hpp"

namespace recorder_core::feedback {

namespace {
std::atomic<bool> ASKED{false};
}  // namespace

void open_from_menu(shell::App& app) {
  ASKED.store(true);
  if (auto help = settings::Section::named("help"))
    settings::show_at(app, *help);
  else
    settings::show(app);
}

bool asked() { return ASKED.load(); }
void reset_for_tests() { ASKED.store(false); }

}  // namespace recorder_core::feedback
