#pragma once
// Shared by the recording's tests: a headless app whose session events are kept, a scratch
// recordings folder, the one recording reset around each test, and captures to record.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/sample.hpp"
#include "recorder_core/capture/ocr.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/step/captured.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/outline.hpp"
#include "recorder_core/session/readiness.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/persist.hpp"
#include "recorder_core/session/recording/start.hpp"
#include "recorder_core/session/store/internal/test_support.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/testing/recordings.hpp"
#include "shell/app.hpp"
#include "shell/opener.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::session::recording::testing {

namespace fsys = std::filesystem;
using shell::Json;

using session::testing::captured;

// A recorded step as the session holds it.
inline state::SessionStep recorded(std::uint64_t index, std::uint64_t seq, std::string title = "Click OK") {
  state::SessionStep s;
  s.index = index;
  s.seq = seq;
  s.wording.title = std::move(title);
  s.frame_file = store::frame_name(seq);
  s.frame.url = "qxframe://localhost/" + std::string(32, 'a');
  s.frame.boxes = std::vector<capture::redact::Mark>{};
  return s;
}

class SessionTest : public store::testing::StoreTest {
 protected:
  struct Event {
    std::string name;
    Json payload;
  };

  void SetUp() override {
    StoreTest::SetUp();
    reset_for_tests();
    reset_stand_ins();
    // As if primed already: a start's priming would load the real recogniser in every test.
    capture::ocr::WARMED = true;
    shell::platform::Headless::Options options;
    options.data_dir = dir_;
    headless_ = shell::platform::Headless::make(std::move(options));
    shell::Builder builder;
    builder.plugin(shell::opener::plugin());
    builder.invoke_handler(commands::core_handler());
    shell::Context context;
    shell::WindowConfig main;
    main.label = "main";
    main.visible = false;
    context.windows = {main};
    for (const char* label : {"home", "overlay", "flyout"}) {
      shell::WindowConfig panel = main;
      panel.label = label;
      context.windows.push_back(panel);
    }
    app_ = *builder.build(std::move(context), headless_);
    shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
    app_->manage(std::make_shared<readiness::ReadinessLatch>(false));
    for (const char* name : {"session://state", "session://step", "session://dropped", "session://review",
                             "session://countdown"}) {
      app_->listen(name, [this, name](const Json& payload) {
        std::lock_guard lock(events_mutex_);
        events_.push_back({name, payload});
      });
    }
  }
  void TearDown() override {
    capture::typing::uninstall(true);  // a recording left running keeps no typing thread behind
    reset_for_tests();
    reset_stand_ins();
    {
      // An exit restored the switches for good; the next test's process has not exited.
      std::lock_guard lock(capture::assist::TOUCHED.mutex);
      capture::assist::TOUCHED.value = {};
    }
    StoreTest::TearDown();
  }
  // The neighbours' stand-ins as a fresh process has them.
  static void reset_stand_ins() {
    outline::end_at_exit();  // a recording left running keeps no drawing thread behind
    capture::tap::set_install_answer(std::nullopt);
    capture::step::set_drain_hook({});
    capture::target::reset_for_tests();
    capture::sample::forget();
    capture::permissions::set_permission_state({});
    capture::resolution::IN_FORCE = false;
    journey::UNDER_WAY = false;
  }

  fsys::path root() const { return dir_ / "sessions.noindex"; }
  const shell::App& app() const { return *app_; }

  // A new folder and a session in the phase, holding the steps (seqs after theirs).
  fsys::path open(Phase phase, std::vector<state::SessionStep> steps = {}) {
    auto store = store::SessionStore::create(root());
    EXPECT_TRUE(store);
    auto r = RECORDING.lock();
    r->store.emplace(std::move(*store));
    r->session = state::Session::reopened(std::move(steps), 1000);
    r->session.phase = phase;
    mirror(r->session);
    return r->store->folder();
  }

  void clear_events() {
    std::lock_guard lock(events_mutex_);
    events_.clear();
  }
  std::vector<Event> events() const {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  std::vector<Event> events_named(std::string_view name) const {
    std::vector<Event> out;
    for (auto& e : events())
      if (e.name == name) out.push_back(e);
    return out;
  }
  // A start on a thread of its own, its count-in run out once `during` has run.
  StartOutcome started_through_count_in(const std::function<void()>& during = [] {}) {
    std::optional<StartOutcome> outcome;
    std::thread t([&] { outcome = start_now(app()); });
    // The readiness probe waits on the clock too; the count-in's sleep comes after its event.
    while (events_named("session://countdown").empty()) std::this_thread::yield();
    clock_.wait_for_sleepers(1);
    during();
    clock_.advance(std::chrono::seconds(3));
    t.join();
    return *outcome;
  }

  // A command's answer as a page gets it, its task run at once.
  std::optional<shell::Answer> invoke(std::string command) {
    base::tasks::Runtime inline_tasks(base::tasks::Mode::inline_);
    auto scoped = base::tasks::runtime_seam().scoped(inline_tasks);
    return headless_->invoke("main", std::move(command), Json::object())->answer();
  }

  // The same from the window of that label, with arguments.
  std::optional<shell::Answer> invoke_from(std::string_view label, std::string command,
                                           Json args = Json::object()) {
    base::tasks::Runtime inline_tasks(base::tasks::Mode::inline_);
    auto scoped = base::tasks::runtime_seam().scoped(inline_tasks);
    return headless_->invoke(label, std::move(command), std::move(args))->answer();
  }

  // The stand-ins' calls, as they logged them.
  std::vector<std::string> calls_of(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& line : log_.lines())
      if (line.text.starts_with(prefix)) out.push_back(line.text);
    return out;
  }

  base::log::Capture log_;
  // The persister waits on this clock, so it writes only when a test moves time on.
  base::clock::VirtualClock clock_;
  base::Seam<base::clock::Clock>::Scoped scoped_clock_ = clock_seam().scoped(clock_);
  std::shared_ptr<shell::platform::Headless> headless_;
  std::optional<shell::App> app_;
  mutable std::mutex events_mutex_;
  std::vector<Event> events_;
};

}  // namespace recorder_core::session::recording::testing
