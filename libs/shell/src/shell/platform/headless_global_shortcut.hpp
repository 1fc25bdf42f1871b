#pragma once
// Global shortcuts in memory: nothing is grabbed from the desktop; a test presses a
// registered shortcut, and can have a shortcut refused as if another program held it.
#include <map>
#include <mutex>
#include <vector>

#include "shell/global_shortcut.hpp"

namespace shell::platform {

class HeadlessGlobalShortcut : public global_shortcut::GlobalShortcut {
 public:
  std::expected<void, std::string> register_shortcut(std::string_view shortcut,
                                                     global_shortcut::Pressed pressed) override;
  void unregister_shortcut(std::string_view shortcut) override;
  bool is_registered(std::string_view shortcut) const override;

  // A press of `shortcut`, heard on the calling thread; false when it is not registered.
  bool press(std::string_view shortcut);
  // Registering `shortcut` fails with `error` from now on.
  void refuse(std::string shortcut, std::string error);
  // The registered shortcuts, sorted.
  std::vector<std::string> registered() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, global_shortcut::Pressed, std::less<>> registered_;
  std::map<std::string, std::string, std::less<>> refused_;
};

}  // namespace shell::platform
