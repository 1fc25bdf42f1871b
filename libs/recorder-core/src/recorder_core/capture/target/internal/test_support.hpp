#pragma once
// Shared by the recording target's tests: the workspace, window server and display system in
// memory, the target state reset around each test, and a headless app whose target events
// are kept.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/tasks.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/capture/displays/platform.hpp"
#include "recorder_core/capture/displays/platform/fake.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/target/platform/fake.hpp"
#include "recorder_core/capture/windows/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::target::testing {

using displays::platform::FakeDisplay;
using platform::Process;
using platform::Processes;
using windows::Listed;
using windows::platform::Entry;
using windows::platform::FakeWindowServer;

// A display's UUID: all zero but its first byte.
inline std::array<std::uint8_t, 16> uuid(std::uint8_t first) { return {first}; }
inline std::string identity(std::uint8_t first) { return displays::uuid_text(uuid(first)); }

// A window as the server lists it, with its title.
struct Shown {
  Listed window;
  std::optional<std::string> title;
};
inline Listed listed(std::uint32_t number, std::int32_t pid, frame::DisplayBounds b = {0, 0, 800, 600},
                     std::int64_t layer = 0) {
  return {number, pid, layer, b};
}

// The system in memory, and the target state as at process start.
struct Live {
  std::shared_ptr<platform::FakeWorkspace> workspace = std::make_shared<platform::FakeWorkspace>();
  base::Seam<platform::Workspace>::Scoped scoped_workspace = platform::workspace_seam().scoped(workspace);
  std::shared_ptr<FakeWindowServer> server = std::make_shared<FakeWindowServer>();
  base::Seam<windows::platform::WindowServer>::Scoped scoped_server =
      windows::platform::server_seam().scoped(server);
  std::shared_ptr<displays::platform::FakeDisplayReport> report =
      std::make_shared<displays::platform::FakeDisplayReport>();
  base::Seam<displays::platform::DisplayReport>::Scoped scoped_report =
      displays::platform::report_seam().scoped(report);

  Live() { reset(); }
  ~Live() { reset(); }
  static void reset() {
    reset_for_tests();
    displays::platform::reset_for_tests();
    session::recording::PHASE = session::recording::Phase::idle;
    session::recording::PAUSED = false;
    session::recording::COUNTING_IN = false;
  }

  void processes(Processes table) { workspace->set_processes(std::move(table)); }
  void windows(const std::vector<Shown>& shown) {
    std::vector<Entry> entries;
    for (const auto& [w, title] : shown) {
      Entry e = FakeWindowServer::entry(w.number, w.pid, w.layer, w.bounds.x, w.bounds.y, w.bounds.width,
                                        w.bounds.height);
      if (title) e["name"] = *title;
      entries.push_back(std::move(e));
    }
    server->set_on_screen(std::move(entries));
  }
  // The displays, with their names read as the main thread reads them.
  void displays(std::vector<FakeDisplay> attached) {
    report->set_displays(std::move(attached));
    displays::platform::read_names();
  }
};

// A headless app with a "home" window and a data folder, whose "target://changed" events are
// kept; commands run their tasks at once.
class TargetTest : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    shell::platform::Headless::Options o;
    o.data_dir = dir_;
    headless_ = shell::platform::Headless::make(o);
    shell::Builder builder;
    builder.invoke_handler(commands::core_handler());
    shell::Context context;
    context.identifier = "com.example.orlumo";
    shell::WindowConfig home;
    home.label = "home";
    home.visible = false;
    context.windows = {home};
    app_ = *builder.build(std::move(context), headless_);
    shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
    app_->listen("target://changed", [this](const shell::Json& payload) {
      std::lock_guard lock(mutex_);
      changed_.push_back(payload.get<std::string>());
    });
  }

  std::filesystem::path file() const { return dir_ / "target.json"; }
  std::vector<std::string> changed() const {
    std::lock_guard lock(mutex_);
    return changed_;
  }
  // The answer as compact JSON text, a refusal as "!" and its JSON.
  std::string call(std::string name, shell::Json args = shell::Json::object()) {
    base::tasks::Runtime inline_tasks(base::tasks::Mode::inline_);
    auto scoped = base::tasks::runtime_seam().scoped(inline_tasks);
    auto a = headless_->invoke("home", std::move(name), std::move(args))->answer();
    if (!a) return "<no answer>";
    if (auto* r = std::get_if<shell::Rejection>(&*a)) return "!" + r->value.dump();
    if (auto* j = std::get_if<shell::Json>(&*a)) return j->dump();
    if (auto* o = std::get_if<shell::OrderedJson>(&*a)) return o->dump();
    return "<bytes>";
  }

  Live live_;
  std::shared_ptr<shell::platform::Headless> headless_;
  std::optional<shell::App> app_;
  mutable std::mutex mutex_;
  std::vector<std::string> changed_;
};

}  // namespace recorder_core::capture::target::testing
