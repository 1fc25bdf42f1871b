#pragma once
// Test-only: the library's places with the one recording session reset around each test, the
// store's backup flag in memory, recordings stopped as the user stops them, and the events and
// answers the saving tests read.
#include <filesystem>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/scratch.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/store/platform/fake.hpp"
#include "recorder_core/session/testing/guides.hpp"
#include "recorder_core/session/testing/recordings.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/testing/library_places.hpp"

namespace travoline_orlumo::testing {

class LibrarySaving : public LibraryPlaces {
 protected:
  void SetUp() override {
    LibraryPlaces::SetUp();
    recorder_core::session::recording::reset_for_tests();
    library::set_editing_library(std::nullopt);
  }
  void TearDown() override {
    recorder_core::session::recording::reset_for_tests();
    library::set_editing_library(std::nullopt);
    LibraryPlaces::TearDown();
  }

  // A call from the review window.
  std::string review(std::string name, shell::Json args = shell::Json::object()) {
    return call(std::move(name), std::move(args), "main");
  }
  std::filesystem::path sessions() const { return data / "sessions.noindex"; }
  std::filesystem::path editing_json() const { return data / "editing.json"; }

  // A recording of one step per title, stopped; its folder.
  std::filesystem::path stopped(const std::vector<std::string>& titles = {"Click Orders", "Click Save"}) {
    auto folder = recorder_core::session::testing::stopped_recording(*app, titles);
    EXPECT_TRUE(folder) << "no recording";
    return folder.value_or(std::filesystem::path());
  }
  // A guide of that id in the root, with the fixture's two steps and one text step.
  std::filesystem::path guide(const std::filesystem::path& root, std::string id, std::string title = "Onboarding") {
    return recorder_core::session::testing::file_guide(root, {.id = std::move(id), .title = std::move(title)});
  }

  // The recording folders in the sessions root, by name.
  std::vector<std::string> on_hand() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sessions(), ec))
      if (!e.path().filename().string().starts_with(".")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // From now on `heard_of` counts only what comes after.
  void forget_heard() {
    for (const char* window : {"main", "library", "settings"}) heard_since_[window] = headless->events_of(window).size();
  }
  // The events the window heard since `forget_heard`, in order: their names, of the ones given,
  // or every one with its payload.
  std::vector<std::string> heard_of(std::string_view window, const std::vector<std::string_view>& names) {
    std::vector<std::string> out;
    for (const auto& r : told(window))
      for (std::string_view name : names)
        if (r.event == name) out.push_back(r.event);
    return out;
  }
  std::vector<shell::platform::Headless::Received> told(std::string_view window) {
    auto all = headless->events_of(window);
    const std::size_t from = std::min(heard_since_[std::string(window)], all.size());
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }
  // Every file under the folder with its bytes (a link as "-> " and its target).
  static std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const auto rel = std::filesystem::relative(it->path(), folder).string();
      if (it->is_symlink()) out[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
      else if (it->is_regular_file()) out[rel] = base::test_files::slurp(it->path());
      else out[rel] = "/";
    }
    return out;
  }

  std::map<std::string, std::size_t> heard_since_;
  recorder_core::session::store::platform::FakeBackupFlag flag;
  base::Seam<recorder_core::session::store::platform::BackupFlag>::Scoped scoped_flag =
      recorder_core::session::store::platform::backup_flag_seam().scoped(flag);
};

}  // namespace travoline_orlumo::testing
