// A small program that installs the crash-log handlers and dies as its argument says:
// "segv", "bus", "fpe" or "abort"; or, with "panic <report address> <roots file>", it starts
// the crash-report client and lets an exception escape. Its functions are exported, so the
// log names them.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <stdexcept>

#include "recorder_core/report.hpp"
#include "recorder_core/report/native/platform/crash_logs.hpp"
#include "recorder_core/report/send.hpp"

namespace crash_program {

// A page mapped and let go again: a store there faults as unmapped (a null store would be
// caught by the undefined-behaviour checks first).
[[gnu::noinline]] void crash_by_segv() {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* gone = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ::munmap(gone, static_cast<std::size_t>(page));
  *static_cast<volatile int*>(gone) = 1;
}
[[gnu::noinline]] void crash_by_bus() { std::raise(SIGBUS); }
[[gnu::noinline]] void crash_by_fpe() { std::raise(SIGFPE); }
[[gnu::noinline]] void crash_by_abort() { std::abort(); }

[[gnu::noinline]] void crash_by_panic() { throw std::runtime_error("no such file /home/ana.lopez@example.com/x"); }

[[gnu::noinline]] void crash_as(const char* how) {
  if (std::strcmp(how, "segv") == 0) crash_by_segv();
  if (std::strcmp(how, "bus") == 0) crash_by_bus();
  if (std::strcmp(how, "fpe") == 0) crash_by_fpe();
  if (std::strcmp(how, "abort") == 0) crash_by_abort();
  if (std::strcmp(how, "panic") == 0) crash_by_panic();
}

}  // namespace crash_program

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <identifier> segv|bus|fpe|abort|panic [address roots]\n", argv[0]);
    return 2;
  }
  namespace report = recorder_core::report;
  report::native::platform::crash_logs()->install(argv[1], "1.5.1");
  if (argc >= 5) {
    auto settings = std::make_shared<report::SendSettings>();
    settings->http.ca_file = argv[4];
    report::send_settings_seam().install(settings);
    report::start(true, argv[3]);
  }
  crash_program::crash_as(argv[2]);
  return 3;  // not dead: the test fails on this status
}
