#include "base/log.hpp"

#include <cstdio>
#include <memory>

namespace base::log {

namespace {

struct Sink {
  std::mutex mutex;
  Handler handler;
};

Sink& sink() {
  static Sink one;
  return one;
}

void to_stderr(const Line& line) {
  std::fwrite(line.text.data(), 1, line.text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void write(Level level, std::string_view text) {
  Line line{level, std::string(text)};
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  if (s.handler) {
    s.handler(line);
  } else {
    to_stderr(line);
  }
}

Handler set_handler(Handler handler) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.handler, std::move(handler));
}

Capture::Capture() : state_(std::make_shared<State>()) {
  previous_ = set_handler([state = state_](const Line& line) {
    std::lock_guard lock(state->mutex);
    state->lines.push_back(line);
  });
}

Capture::~Capture() { set_handler(std::move(previous_)); }

std::vector<Line> Capture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

bool Capture::holds(std::string_view text) const {
  std::lock_guard lock(state_->mutex);
  for (const Line& line : state_->lines)
    if (line.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace base::log
