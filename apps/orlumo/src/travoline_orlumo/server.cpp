#include "travoline_orlumo/server.hpp"

#include <utility>

namespace travoline_orlumo::server {

namespace {

class NotPaired final : public Pairing {
 public:
  std::optional<Paired> paired(const shell::App&) override { return std::nullopt; }
};

}  // namespace

base::Seam<Pairing>& pairing_seam() {
  static base::Seam<Pairing> seam([] { return std::make_shared<NotPaired>(); });
  return seam;
}

Reach& REACH() {
  static Reach reach;
  return reach;
}

std::string reach() {
  std::lock_guard lock(REACH().mutex);
  return REACH().state;
}

void set_reach(std::string state) {
  std::lock_guard lock(REACH().mutex);
  REACH().state = std::move(state);
}

namespace notify {

void Notify::signal() {
  std::lock_guard lock(mutex_);
  pending_ = true;
  ++count_;
}

bool Notify::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, false);
}

std::size_t Notify::signals() const {
  std::lock_guard lock(mutex_);
  return count_;
}

Notify& NOTIFY() {
  static Notify notify;
  return notify;
}

}  // namespace notify

namespace {

struct Deletions {
  std::mutex mutex;
  std::vector<std::string> ids;
};
Deletions& deletions() {
  static Deletions d;
  return d;
}

}  // namespace

std::optional<std::string> server_name(const shell::App& app) {
  auto record = paired(app);
  if (!record) return std::nullopt;
  return record->server ? *record->server : record->address;
}

void deleted(const shell::App& app, std::string_view id) {
  if (paired(app)) {
    std::lock_guard lock(deletions().mutex);
    deletions().ids.emplace_back(id);
  }
  notify::NOTIFY().signal();
}

std::vector<std::string> deleted_ids() {
  std::lock_guard lock(deletions().mutex);
  return deletions().ids;
}

}  // namespace travoline_orlumo::server
