#pragma once
// Test-only: pairing and joining against a test library server with the client's limits
// shortened, every wait on a virtual clock and the managed preferences the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "library_client/testing/library_server.hpp"
#include "travoline_orlumo/testing/managed.hpp"
#include "travoline_orlumo/server_join.hpp"
#include "travoline_orlumo/server_managed.hpp"
#include "travoline_orlumo/testing/server.hpp"

namespace travoline_orlumo::testing {

class JoiningTest : public PairedTest {
 protected:
  library_client::testing::LibraryServer library;
  std::shared_ptr<base::clock::VirtualClock> clock = std::make_shared<base::clock::VirtualClock>();
  base::Seam<base::clock::Clock>::Scoped scoped_clock = server::clock_seam().scoped(clock);
  std::shared_ptr<Forced> forced = std::make_shared<Forced>();
  base::Seam<managed::Source>::Scoped scoped_forced = managed::source_seam().scoped(forced);
  base::Seam<library_client::client::Options>::Scoped scoped_options =
      server::client_options_seam().scoped(std::make_shared<library_client::client::Options>(short_limits()));

  static library_client::client::Options short_limits() {
    library_client::client::Options o;
    o.connect_limit = std::chrono::seconds(2);
    o.moving_limit = std::chrono::seconds(2);
    o.waiting_limit = std::chrono::seconds(2);
    return o;
  }

  void TearDown() override {
    server::reset_managed_for_tests();
    server::reset_joining_for_tests();
    PairedTest::TearDown();
  }

  // The policy naming the test server: its address, with its key or another's, with a code.
  managed::Managed forcing(bool with_key = false, std::optional<library_client::fingerprint::Fingerprint> key = {},
                           std::optional<library_client::invitation::Invitation> code = {}) const {
    managed::Managed m;
    m.address = library.address();
    if (with_key) m.fingerprint = key.value_or(library.fingerprint());
    m.code = std::move(code);
    return m;
  }

  // A call from the Settings page with its arguments, pumped until answered.
  std::string call_with(std::string name, shell::Json args) {
    return answer_of(*headless, "settings", std::move(name), std::move(args));
  }

  // A pairing with the test server as the program keeps it, its token in the keychain.
  server::Paired pair_here(bool managed = false) {
    server::Paired p = stored(library.address().text());
    p.fingerprint = library.fingerprint().display();
    p.managed = managed;
    EXPECT_TRUE(server::keep(*app, p));
    keys->plant("library-server", library.add_device("Desk"));
    return p;
  }

  // The paths the server was asked for, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& logged : library.log()) out.push_back(logged.method + " " + logged.path);
    return out;
  }

  // Looks every millisecond until `done` holds, for 30 s of real time at most.
  static bool eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Once the server has logged `n` requests and something sleeps on the clock (the pause after
  // the last of them), moves the clock by `by`.
  void after_request(std::size_t n, base::clock::Duration by) {
    ASSERT_TRUE(library.wait_logged(n)) << n << " requests never came";
    ASSERT_TRUE(eventually([&] { return clock->sleepers() >= 1; })) << "nothing paused after request " << n;
    clock->advance(by);
  }
};

// Whether the future has its value yet, without waiting.
template <class T>
bool ready(const std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace travoline_orlumo::testing
