#include "recorder_core/locate.hpp"

#include <map>
#include <mutex>

namespace recorder_core::locate {

namespace {

struct Scripted {
  std::mutex mutex;
  std::map<std::int32_t, std::optional<Located>> reports;
  bool typing = false;
};
Scripted& scripted() {
  static Scripted s;
  return s;
}

std::atomic<int> FINDERS{0};

}  // namespace

void System::script(std::int32_t target, std::optional<Located> located) {
  auto& s = scripted();
  std::lock_guard lock(s.mutex);
  s.reports[target] = located;
}

void System::set_typing(bool typing) {
  auto& s = scripted();
  std::lock_guard lock(s.mutex);
  s.typing = typing;
}

void System::reset_for_tests() {
  auto& s = scripted();
  std::lock_guard lock(s.mutex);
  s.reports.clear();
  s.typing = false;
}

Finder::Finder(std::vector<std::string> names, std::uint64_t generation, std::shared_ptr<base::clock::Clock> clock)
    : names_(std::move(names)), generation_(generation), running_(std::make_shared<std::atomic<bool>>(true)) {
  (void)clock;
  FINDERS.fetch_add(1);
}

Finder::~Finder() {
  running_->store(false);
  FINDERS.fetch_sub(1);
}

std::optional<Located> Finder::switch_(const std::optional<Wanted>& wanted) {
  if (!wanted) return std::nullopt;
  auto& s = scripted();
  std::lock_guard lock(s.mutex);
  auto it = s.reports.find(wanted->target);
  if (it == s.reports.end() || !it->second) return std::nullopt;
  Located found = *it->second;
  found.target = wanted->target;
  return found;
}

bool Finder::typing() const {
  auto& s = scripted();
  std::lock_guard lock(s.mutex);
  return s.typing;
}

int finders_for_tests() { return FINDERS.load(); }

}  // namespace recorder_core::locate
