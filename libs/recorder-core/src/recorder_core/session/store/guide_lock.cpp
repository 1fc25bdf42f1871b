// The per-guide mutexes. An entry lives while someone holds or waits for it, so the registry
// never grows with the number of guides ever touched.
#include <map>
#include <memory>
#include <mutex>

#include "recorder_core/session/store/filing.hpp"

namespace recorder_core::session::store {

struct GuideLock::Entry {
  std::mutex mutex;
  std::size_t users = 0;
};

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<GuideLock::Entry>> entries;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

GuideLock::GuideLock(const Path& library_root, std::string_view id)
    : key_((library_root / id).lexically_normal().native()) {
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    auto& entry = r.entries[key_];
    if (!entry) entry = std::make_unique<Entry>();
    ++entry->users;
    entry_ = entry.get();
  }
  entry_->mutex.lock();
}

GuideLock::~GuideLock() {
  entry_->mutex.unlock();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (--entry_->users == 0) r.entries.erase(key_);
}

std::size_t guide_locks_in_use() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.entries.size();
}

void reset_guide_locks() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.entries, [](const auto& entry) { return entry.second->users == 0; });
}

}  // namespace recorder_core::session::store
