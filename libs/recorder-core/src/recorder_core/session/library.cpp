#include "recorder_core/session/library.hpp"

#include <atomic>

namespace recorder_core::session::library {

namespace {
std::atomic<std::size_t>& calls() {
  static std::atomic<std::size_t> n{0};
  return n;
}
}  // namespace

void forget_issued() { ++calls(); }
std::size_t forget_issued_calls() { return calls().load(); }

}  // namespace recorder_core::session::library
