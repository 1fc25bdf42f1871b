#pragma once
// File panels answered at once from a script, oldest answer first; an empty script cancels.
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "shell/dialog.hpp"

namespace travoline_orlumo::testing {

class ScriptedDialog : public shell::dialog::Dialog {
 public:
  std::deque<std::optional<shell::dialog::Chosen>> script;
  std::vector<shell::dialog::Panel> shown;
  void show(shell::dialog::Panel panel, shell::dialog::Answer answer) override {
    shown.push_back(std::move(panel));
    std::optional<shell::dialog::Chosen> next;
    if (!script.empty()) {
      next = script.front();
      script.pop_front();
    }
    answer(std::move(next));
  }
};

}  // namespace travoline_orlumo::testing
