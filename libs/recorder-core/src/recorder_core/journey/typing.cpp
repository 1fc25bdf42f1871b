#include "recorder_core/journey/typing.hpp"

namespace recorder_core::journey::typing {

Watch::Watch(std::shared_ptr<Shared> shared, std::jthread thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

Watch::~Watch() {
  shared_->stop.store(true);
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<Watch> open(Notices notices) {
  (void)notices;
  return nullptr;
}

}  // namespace recorder_core::journey::typing
