#pragma once
// The program's own fatal errors: an exception that reaches std::terminate is one "panic"
// event, sent before the program aborts.
#include <string_view>

#include "base/json.hpp"

namespace recorder_core::report {

// Puts the terminate handler in place (the client calls it once, when it starts).
void catch_fatal_errors();
// Tests only: the handler that was there before.
void put_back_fatal_errors_for_tests();

// A "panic" event of `message` whose stack is the calling thread's, outermost frame first
// (each frame's function, module by file name, and in-app flag), `skip` innermost frames left out.
base::json::Value panic_event(std::string_view message, int skip = 1);

}  // namespace recorder_core::report
