#pragma once
// Test-only: the application on a headless shell with a data folder of its own, keys in memory,
// and the reach at "unknown" before and after each test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/testing/scratch.hpp"
#include "library_client/pairing.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/keychain/platform/memory.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/app.hpp"

namespace travoline_orlumo::testing {

class PairedTest : public base::test_files::ScratchTest {
 protected:
  std::shared_ptr<shell::platform::Headless> headless;
  std::optional<shell::App> app;
  std::filesystem::path data;
  std::shared_ptr<keychain::platform::MemoryKeys> keys = std::make_shared<keychain::platform::MemoryKeys>();
  base::Seam<keychain::Keys>::Scoped scoped_keys = keychain::keys_seam().scoped(keys);

  void SetUp() override {
    ScratchTest::SetUp();
    data = dir_ / "data";
    std::filesystem::create_directories(data);
    shell::platform::Headless::Options o;
    o.data_dir = data;
    headless = shell::platform::Headless::make(o);
    app = app_over_both_tables(headless, {"settings", "library"});
    server::set_reach(server::Reach::unknown);
  }
  void TearDown() override {
    server::set_reach(server::Reach::unknown);
    ScratchTest::TearDown();
  }

  std::string call(std::string name, std::string window = "settings") {
    return answer_of(*headless, std::move(window), std::move(name));
  }

  std::filesystem::path state_file() const { return data / "library-server.json"; }
  std::filesystem::path working_copy() const { return data / "server-library.noindex"; }

  // How often the window heard the event.
  std::size_t heard(std::string_view event, std::string_view window = "settings") const {
    std::size_t n = 0;
    for (const auto& r : headless->events_of(window))
      if (r.event == event) ++n;
    return n;
  }

 public:
  static std::string token(char digit = 'a') { return std::string(64, digit); }
  static std::string fingerprint_text(char digit = 'A') {
    std::string out;
    for (int group = 0; group < 16; ++group) out += (group ? " " : "") + std::string(4, digit);
    return out;
  }

 protected:
  // A pairing the server agreed to.
  static library_client::pairing::Paired outcome(std::string token_text = token(),
                                                 std::optional<std::string> device_name = "Desk (2)") {
    return library_client::pairing::Paired{
        .address = *library_client::address::Address::parse("10.0.0.2:7443"),
        .token = *library_client::token::DeviceToken::make(token_text),
        .server_name = "Shelf",
        .device_name = std::move(device_name),
        .fingerprint = *library_client::fingerprint::Fingerprint::parse(fingerprint_text()),
        .trust = library_client::pairing::Paired::Trust::pinned,
    };
  }

  // A stored pairing, written as the program writes it.
  static server::Paired stored(std::string address = "10.0.0.2:7443") {
    server::Paired p;
    p.address = std::move(address);
    p.fingerprint = fingerprint_text();
    p.device = "Desk";
    p.server = "Shelf";
    return p;
  }
};

}  // namespace travoline_orlumo::testing
