#pragma once
// The file panels in memory: a shown panel waits until a test answers it, oldest first, as
// the user would.
#include <deque>
#include <mutex>
#include <vector>

#include "shell/dialog.hpp"

namespace shell::platform {

class HeadlessDialog : public dialog::Dialog {
 public:
  void show(dialog::Panel panel, dialog::Answer answer) override;

  // The panels waiting for an answer, oldest first.
  std::vector<dialog::Panel> waiting() const;
  // Answers the oldest waiting panel (none: cancelled); false when no panel waits.
  bool answer(std::optional<dialog::Chosen> chosen);

 private:
  struct Shown {
    dialog::Panel panel;
    dialog::Answer answer;
  };
  mutable std::mutex mutex_;
  std::deque<Shown> waiting_;
};

}  // namespace shell::platform
