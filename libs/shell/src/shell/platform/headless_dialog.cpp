#include "shell/platform/headless_dialog.hpp"

namespace shell::platform {

void HeadlessDialog::show(dialog::Panel panel, dialog::Answer answer) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(Shown{std::move(panel), std::move(answer)});
}

std::vector<dialog::Panel> HeadlessDialog::waiting() const {
  std::lock_guard lock(mutex_);
  std::vector<dialog::Panel> out;
  for (const Shown& s : waiting_) out.push_back(s.panel);
  return out;
}

bool HeadlessDialog::answer(std::optional<dialog::Chosen> chosen) {
  dialog::Answer answer;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return false;
    answer = std::move(waiting_.front().answer);
    waiting_.pop_front();
  }
  // Outside the lock: an answer may show the next panel.
  if (answer) answer(std::move(chosen));
  return true;
}

}  // namespace shell::platform
