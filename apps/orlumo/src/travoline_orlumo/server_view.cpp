// The reach, the sync loop's wake-up, the server view and the two commands that read and wake.
#include <sys/stat.h>

#include <variant>

#include "base/files.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/managed.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {

namespace json = base::json;
namespace store = recorder_core::session::store;

ReachState& REACH() {
  static ReachState state;
  return state;
}

Reach reach() {
  std::lock_guard lock(REACH().mutex);
  return REACH().reach;
}

void set_reach(Reach r) {
  std::lock_guard lock(REACH().mutex);
  REACH().reach = r;
}

namespace notify {

void Notify::signal() {
  std::lock_guard lock(mutex_);
  permit_ = true;
  ++count_;
  cv_.notify_all();
}

bool Notify::wait(base::clock::Clock& clock, base::clock::Duration at_most, const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  const base::clock::Instant now = clock.now();
  // No deadline at all when the sum would overflow.
  const base::clock::Instant deadline =
      now <= base::clock::Instant::max() - at_most ? now + at_most : base::clock::Instant::max();
  while (!permit_ && !stop.load()) {
    if (!clock.wait_until(lock, cv_, deadline) && !permit_) return false;
  }
  if (stop.load()) return false;
  permit_ = false;
  return true;
}

void Notify::interrupt() {
  std::lock_guard lock(mutex_);
  cv_.notify_all();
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

const json::Fields<ServerView>& json_fields(std::type_identity<ServerView>) {
  static const json::Fields<ServerView> kFields{"ServerView",
                                                {
                                                    json::field("name", &ServerView::name),
                                                    json::field("address", &ServerView::address),
                                                    json::field("device", &ServerView::device),
                                                    json::field("reach", &ServerView::reach),
                                                    json::field("waiting", &ServerView::waiting),
                                                    json::field("keptHere", &ServerView::keptHere),
                                                    json::field("managed", &ServerView::managed),
                                                }};
  return kFields;
}

ServerView view_of(const shell::App& app, const Paired& record) {
  ServerView view;
  view.name = record.server;
  view.address = record.address;
  view.device = record.device;
  view.reach = reach();
  view.managed = record.managed && managed::managed().address.has_value();
  auto root = libraries::server_root(app);
  struct stat st {};
  // A link at the working copy's place is no working copy.
  if (!root || base::files::fs()->lstat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return view;
  for (const auto& [id, state] : store::guides_in(*root)) {
    if (!std::holds_alternative<store::Readable>(state)) continue;
    const std::optional<std::uint64_t> saved = store::guide_saved_at(*root, id);
    auto it = record.guides.find(id);
    if (it == record.guides.end()) {
      view.waiting.push_back(id);
      continue;
    }
    const InStep& step = it->second;
    const bool changed_here = saved != step.savedAt;
    if (step.keptHere) (changed_here ? view.waiting : view.keptHere).push_back(id);
    else if (changed_here || !step.etag) view.waiting.push_back(id);
  }
  return view;
}

std::optional<ServerView> library_server(const shell::App& app) {
  auto record = paired(app);
  if (!record) return std::nullopt;
  return view_of(app, *record);
}

void register_commands(recorder_core::commands::Bodies& b) {
  using recorder_core::commands::Call;
  using recorder_core::commands::Result;
  b.add("library_server", [](Call& c) -> Result {
    auto view = library_server(c.app);
    if (!view) return json::Ordered(nullptr);
    return json::to_ordered(*view);
  });
  b.add("sync_library", [](Call&) -> Result {
    notify::NOTIFY().signal();
    return json::Value(nullptr);
  });
}

}  // namespace travoline_orlumo::server
