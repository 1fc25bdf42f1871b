#pragma once
// For the program tests only: the Settings page of a session, driven through WebDriver.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "webdriver.hpp"

namespace orlumo_testing {

// Asks `done` every 50 ms until it holds, for `at_most` at most.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds at_most = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class SettingsPage {
 public:
  explicit SettingsPage(shell::testing::Session& session) : session_(session) {}
  shell::testing::Json run(const std::string& promise) {
    auto answer = session_.execute_async(shell::testing::settle(promise));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    return answer ? *answer : shell::testing::Json();
  }
  // What `expression` reads in the page now.
  shell::testing::Json read(const std::string& expression) { return run("Promise.resolve(" + expression + ")")["ok"]; }
  bool click(const std::string& css) {
    auto clicked = session_.click(css);
    EXPECT_TRUE(clicked.has_value()) << css << ": " << (clicked ? "" : clicked.error());
    return clicked.has_value();
  }
  bool shows(const std::string& expression) {
    return eventually([&] { return read(expression) == shell::testing::Json(true); });
  }

 protected:
  shell::testing::Session& session_;
};

}  // namespace orlumo_testing
