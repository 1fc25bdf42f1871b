#pragma once
// Global shortcuts in memory: nothing is grabbed from the desktop; a test presses a
// registered shortcut, and can have a shortcut refused as if another program held it. Like a
// desktop's grabs, they are keyed by chord: "Ctrl+Alt+Cmd+R" and "control+alt+super+r" are one.
#include <map>
#include <mutex>
#include <vector>

#include "shell/accelerator.hpp"
#include "shell/global_shortcut.hpp"

namespace shell::platform {

class HeadlessGlobalShortcut : public global_shortcut::GlobalShortcut {
 public:
  std::expected<void, std::string> register_shortcut(std::string_view shortcut,
                                                     global_shortcut::Pressed pressed) override;
  void unregister_shortcut(std::string_view shortcut) override;
  bool is_registered(std::string_view shortcut) const override;

  // A press of `shortcut`'s chord, heard on the calling thread with the text it was registered
  // under; false when it is not registered.
  bool press(std::string_view shortcut);
  // Registering `shortcut`'s chord fails with `error` from now on.
  void refuse(std::string shortcut, std::string error);
  // The registered shortcuts as their texts were last registered, sorted.
  std::vector<std::string> registered() const;

 private:
  struct Grab {
    std::string text;
    global_shortcut::Pressed pressed;
  };
  mutable std::mutex mutex_;
  std::map<accelerator::Accelerator, Grab> registered_;
  std::map<accelerator::Accelerator, std::string> refused_;
};

}  // namespace shell::platform
