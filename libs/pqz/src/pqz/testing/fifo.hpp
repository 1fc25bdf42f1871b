#pragma once
// Test-only: the writing end of a FIFO, opened once a reader waits on it, so a reader that
// blocks in its open is let go (and then seen to have opened it) instead of hanging the test.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace pqz::testing {

class FifoWriter {
 public:
  explicit FifoWriter(std::filesystem::path fifo)
      : thread_([fifo = std::move(fifo)](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              ::close(fd);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}

 private:
  std::jthread thread_;
};

}  // namespace pqz::testing
