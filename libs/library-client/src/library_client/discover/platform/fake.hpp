#pragma once
// Discovery's system in memory: a browser that replays scripted events at their times on a
// virtual clock (each wait moves the clock itself, so nothing sleeps), scripted interfaces and
// preferred address, and a set of addresses that answer probes.
#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "library_client/discover/platform.hpp"

namespace library_client::discover::platform {

class FakeHost final : public Host {
 public:
  struct Timed {
    base::clock::Duration at;  // from the browse's start
    Event event;
  };

  std::vector<Timed> events;
  bool start_fails = false;
  bool browse_fails = false;
  std::optional<std::vector<InterfaceAddress>> listed = std::vector<InterfaceAddress>{};
  std::optional<IpAddress> local;
  std::set<std::pair<IpAddress, std::uint16_t>> up;  // what answers probes

  base::clock::Clock& clock() override { return clock_; }

  std::unique_ptr<Browser> browser() override { return std::make_unique<FakeBrowser>(*this); }
  std::optional<std::vector<InterfaceAddress>> interfaces() override { return listed; }
  std::optional<IpAddress> preferred_source() override { return local; }
  bool connects(const IpAddress& ip, std::uint16_t port, net::Duration) override {
    std::lock_guard lock(mutex_);
    probed_.emplace_back(ip, port);
    return up.contains({ip, port});
  }

  // The probes made, in no particular order.
  std::vector<std::pair<IpAddress, std::uint16_t>> probed() const {
    std::lock_guard lock(mutex_);
    return probed_;
  }
  // The browser calls in order: "start", "browse <type>", "stop <type>", "shut down".
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  class FakeBrowser final : public Browser {
   public:
    explicit FakeBrowser(FakeHost& host) : host_(host) {}
    bool start() override {
      host_.note("start");
      return !host_.start_fails;
    }
    bool browse(std::string_view type) override {
      host_.note("browse " + std::string(type));
      began_ = host_.clock_.now();
      return !host_.browse_fails;
    }
    std::optional<Event> next(base::clock::Duration limit) override {
      const base::clock::Instant now = host_.clock_.now();
      if (next_ < host_.events.size()) {
        const Timed& t = host_.events[next_];
        const base::clock::Instant when = std::max(now, began_ + t.at);
        if (when <= now + limit) {
          host_.clock_.advance(when - now);
          ++next_;
          return t.event;
        }
      }
      host_.clock_.advance(limit);
      return std::nullopt;
    }
    void stop_browsing(std::string_view type) override { host_.note("stop " + std::string(type)); }
    void shut_down() override { host_.note("shut down"); }

   private:
    FakeHost& host_;
    base::clock::Instant began_{};
    std::size_t next_ = 0;
  };

  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  base::clock::VirtualClock clock_;
  mutable std::mutex mutex_;
  std::vector<std::pair<IpAddress, std::uint16_t>> probed_;
  std::vector<std::string> calls_;
};

}  // namespace library_client::discover::platform
