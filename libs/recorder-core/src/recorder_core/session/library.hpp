#pragma once
// The library's frame addresses handed to pages. A stand-in until the library lands: no viewer
// id is issued yet, so forgetting them only counts the calls.
#include <cstddef>

namespace recorder_core::session::library {

// Forgets every viewer id issued for library frames, so that pages ask again.
void forget_issued();
std::size_t forget_issued_calls();

}  // namespace recorder_core::session::library
