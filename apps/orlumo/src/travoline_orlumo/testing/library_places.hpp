#pragma once
// Test-only: the application over both tables on a headless shell with a data folder of its
// own, pairings the test keeps, and the calls and announcements the library tests read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/testing/scratch.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "shell/dialog.hpp"
#include "shell/opener.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_opener.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/server.hpp"
#include "travoline_orlumo/testing/app.hpp"
#include "travoline_orlumo/testing/scripted_dialog.hpp"

namespace travoline_orlumo::testing {

// A pairing with a server of that address and name.
inline server::Paired pairing_with(std::string address, std::optional<std::string> name) {
  server::Paired p;
  p.address = std::move(address);
  p.fingerprint = std::string(64, 'A');
  p.device = "Desk";
  p.server = std::move(name);
  return p;
}

inline bool registry_exists() {
  std::lock_guard lock(recorder_core::session::library::ISSUED().mutex);
  return recorder_core::session::library::ISSUED().issued.has_value();
}

// The application over both tables on a headless shell with a data folder of its own.
class LibraryPlaces : public base::test_files::ScratchTest {
 protected:
  std::shared_ptr<shell::platform::Headless> headless;
  std::optional<shell::App> app;
  std::filesystem::path data;
  std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
  base::Seam<shell::dialog::Dialog>::Scoped scoped_dialog = shell::dialog::dialog_seam().scoped(dialog);
  std::shared_ptr<shell::platform::HeadlessOpener> opener = std::make_shared<shell::platform::HeadlessOpener>();
  base::Seam<shell::opener::Opener>::Scoped scoped_opener = shell::opener::opener_seam().scoped(opener);
  // The windows built at start; a test may add to them before SetUp.
  std::vector<std::string> windows = {"settings", "library", "main"};

  void SetUp() override {
    ScratchTest::SetUp();
    data = dir_ / "data";
    std::filesystem::create_directories(data);
    shell::platform::Headless::Options o;
    o.data_dir = data;
    headless = shell::platform::Headless::make(o);
    app = app_over_both_tables(headless, windows, {shell::dialog::plugin(), shell::opener::plugin()});
    server::set_reach(server::Reach::unknown);
    recorder_core::session::library::forget_issued();
    recorder_core::session::library::forget_read_manifests();
  }
  void TearDown() override {
    server::set_reach(server::Reach::unknown);
    recorder_core::session::library::forget_issued();
    ScratchTest::TearDown();
  }

  // Pairs this computer as the state file says, with these guides' records.
  void pair(std::string address, std::optional<std::string> name, std::vector<std::string> guides = {}) {
    server::Paired p = pairing_with(std::move(address), std::move(name));
    for (auto& id : guides) p.guides[std::move(id)] = server::InStep{};
    ASSERT_TRUE(server::keep(*app, p));
  }

  // The answer as compact JSON text, a rejection as "!" and its JSON.
  std::string call(std::string name, shell::Json args = shell::Json::object(), std::string window = "settings") {
    return answer_of(*headless, std::move(window), std::move(name), std::move(args));
  }
  std::size_t heard(std::string_view window = "library") {
    std::size_t n = 0;
    for (const auto& r : headless->events_of(window))
      if (r.event == "library://changed") {
        EXPECT_TRUE(r.payload.is_null());
        ++n;
      }
    return n;
  }
  std::filesystem::path choose(std::string_view name) {
    const std::filesystem::path folder = dir_ / name;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(recorder_core::session::store::set_library_place(data, folder));
    return folder;
  }
  std::filesystem::path local_root() { return data / "library.noindex"; }
  std::vector<libraries::Library> shown_libraries() {
    std::vector<libraries::Library> out;
    for (const auto& [l, r] : libraries::shown(*app)) out.push_back(l);
    return out;
  }
};

}  // namespace travoline_orlumo::testing
