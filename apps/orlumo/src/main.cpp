#include "main.hpp"

#include <csignal>

namespace travoline_orlumo {

// Until the start-up issue lands: wait for SIGINT or SIGTERM and end cleanly.
int main(int, char**) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}

}  // namespace travoline_orlumo
