// The end-to-end tests' main: each program runs on a session bus of its own.
#include <gtest/gtest.h>

#include "webdriver.hpp"

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
