#include "recorder_core/session/exchange.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace recorder_core::session::exchange {

namespace {

struct Held {
  std::mutex mutex;
  std::map<std::pair<std::filesystem::path, std::string>, Outgoing> guides;
};

Held& held() {
  static Held h;
  return h;
}

}  // namespace

std::optional<Outgoing> outgoing(const std::filesystem::path& root, std::string_view id) {
  std::lock_guard lock(held().mutex);
  auto it = held().guides.find({root, std::string(id)});
  if (it == held().guides.end()) return std::nullopt;
  return it->second;
}

void put_outgoing(const std::filesystem::path& root, std::string_view id, Outgoing guide) {
  std::lock_guard lock(held().mutex);
  held().guides.insert_or_assign({root, std::string(id)}, std::move(guide));
}

void clear_for_tests() {
  std::lock_guard lock(held().mutex);
  held().guides.clear();
}

}  // namespace recorder_core::session::exchange
