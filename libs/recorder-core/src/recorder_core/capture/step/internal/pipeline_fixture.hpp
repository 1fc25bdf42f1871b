#pragma once
// Tests of the pipeline's observers and worker: a headless app, a virtual clock, services that
// record what the pipeline told the session, and the kept pictures.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "recorder_core/capture/step/pipeline.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::step::pipeline_testing {

namespace rec = session::recording;

class PipelineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_for_tests();
    rec::PHASE.store(rec::Phase::recording);
    rec::IGNORED_CLICKS.store(0);
    headless_ = shell::platform::Headless::make({});
    shell::Builder builder;
    shell::Context context;
    context.identifier = "com.example.orlumo";
    context.windows = windows_;
    app_ = *builder.build(std::move(context), headless_);
    fake_ = std::make_shared<Services>(*services_seam().get());
    fake_->report_dropped = [this](const shell::App&, rec::DropReason reason, std::uint64_t count) {
      std::lock_guard lock(mutex_);
      for (std::uint64_t i = 0; i < count; ++i) dropped_.push_back(reason);
    };
    fake_->close_elsewhere = [this](const shell::App&, rec::EndReason reason) {
      std::lock_guard lock(mutex_);
      closed_.push_back(reason);
    };
    fake_->keep = [this](Keeping keeping) { (void)kept_->try_send(std::move(keeping)); };
    fake_->element_at = [](std::optional<std::int32_t> pid, double, double) {
      element::Read read;
      read.pid = pid;
      return read;
    };
    fake_->fields_at = [](const WalkTarget&) { return secure::Fields{}; };
    scoped_services_.emplace(services_seam().scoped(fake_));
  }
  void TearDown() override {
    settle_stage();
    scoped_services_.reset();
    rec::PHASE.store(rec::Phase::idle);
    rec::IGNORED_CLICKS.store(0);
    reset_for_tests();
  }

  // Lets the worker and the stage finish what is queued.
  static void settle_stage() {
    auto [done, answer] = one_slot<std::monostate>();
    if (clicks_made()) {
      (void)clicks()->send(Job{FlushJob{std::move(done)}});
    } else {
      (void)stage()->send(Staged{StagedFlush{std::move(done)}});
    }
    (void)answer->recv();
  }
  std::vector<rec::DropReason> dropped() {
    std::lock_guard lock(mutex_);
    return dropped_;
  }
  std::vector<rec::EndReason> closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::vector<shell::WindowConfig> windows_;
  base::clock::VirtualClock clock_{1'700'000'000'000};
  base::Seam<base::clock::Clock>::Scoped scoped_clock_ = clock_seam().scoped(clock_);
  std::shared_ptr<shell::platform::Headless> headless_;
  std::optional<shell::App> app_;
  std::shared_ptr<Services> fake_;  // in use for the whole test
  std::optional<base::Seam<Services>::Scoped> scoped_services_;
  std::shared_ptr<base::threads::Channel<Keeping>> kept_ = std::make_shared<base::threads::Channel<Keeping>>(256);
  std::mutex mutex_;
  std::vector<rec::DropReason> dropped_;
  std::vector<rec::EndReason> closed_;
};

}  // namespace recorder_core::capture::step::pipeline_testing
