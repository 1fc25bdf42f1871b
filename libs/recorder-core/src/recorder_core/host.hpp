#pragma once
// The application layer's plug-in object, held by the core for the life of the process.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/seam.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/step_check/recording.hpp"
#include "recorder_core/feedback.hpp"
#include "recorder_core/journey/payload.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "shell/app.hpp"

namespace recorder_core::host {

// A step of a guide waiting to be recaptured, as the tray shows it.
struct Armed {
  std::string guide;
  std::string workspace;
  bool recapture = false;    // a recapture of one step
  std::uint32_t number = 0;  // the step recaptured
};

// What a running guide needs from its owner: the steps' screenshots, and keeping a fix for a
// control the user pointed out. Shared by the run's threads; any of them may call.
class RunGuide {
 public:
  virtual ~RunGuide() = default;
  // The step screenshot of that name, with its media type; none when it cannot be served.
  virtual std::optional<journey::payload::Shot> screenshot(std::string_view name) const = 0;
  // Keeps a fix for the step: the pointed-out control and the clicks that led to it,
  // outermost first, each with the word for what it opened. Reports nothing back.
  virtual void repair(std::string_view guide_id, const journey::payload::Step& step,
                      const capture::element::ElementInfo& control,
                      const std::vector<std::pair<capture::element::ElementInfo, std::string>>& way,
                      std::string_view control_id) const = 0;
};

// A guide armed for a guided run, and what opening it gives the run.
struct OpenedRun {
  std::shared_ptr<const journey::payload::Guide> guide;
  std::shared_ptr<RunGuide> services;
};
class ArmedRun {
 public:
  virtual ~ArmedRun() = default;
  virtual std::string title() const = 0;
  // Consumes the armed run.
  virtual std::expected<OpenedRun, journey::payload::Problem> open(const shell::App& app) && = 0;
};

// The surface choice of the application layer: 0 home panel, 1 or 2 a window of its own.
inline constexpr std::uint8_t kNoChoice = 255;

// Files, links and the launch surface, as the application layer handles them. Every
// operation does nothing by default.
class Links {
 public:
  virtual ~Links() = default;
  virtual void launch_args(std::vector<std::string> args) { (void)args; }
  virtual void dev_link() {}
  virtual void opened(shell::App& app, std::vector<std::string> urls) { (void)app, (void)urls; }
  virtual bool second_launch(shell::App& app, std::vector<std::string> args) {
    (void)app, (void)args;
    return false;
  }
  virtual void ready(shell::App& app) { (void)app; }
  virtual std::uint8_t chooses_surface() { return kNoChoice; }
  virtual std::uint8_t close_launch() { return kNoChoice; }
  virtual bool shows_row() { return false; }
  virtual std::optional<Armed> armed() { return std::nullopt; }
  virtual std::optional<session::manifest::Linked> take_for_recording() { return std::nullopt; }
  virtual void rearm(shell::App& app, session::manifest::Linked linked) { (void)app, (void)linked; }
  virtual void give_back(shell::App& app, session::manifest::Linked linked) { (void)app, (void)linked; }
  virtual std::unique_ptr<ArmedRun> take_for_run() { return nullptr; }
};

class NoLinks : public Links {};

// The application's feedback sender; the core calls `sender` and `send` on the blocking pool.
class Feedback {
 public:
  virtual ~Feedback() = default;
  virtual feedback::FeedbackApp app() = 0;
  virtual feedback::Sender sender(shell::App& app) = 0;
  // Success once the receiving service accepted the message.
  virtual std::expected<void, feedback::Refused> send(shell::App& app, feedback::Outgoing outgoing) = 0;
};

// Step checks after a recorded step; this application supplies none. Called only on the
// "step-check" thread.
class StepChecks {
 public:
  virtual ~StepChecks() = default;
  // The ways to test for controls of the app, for a recording with that tie.
  virtual std::vector<capture::step_check::Candidate> candidates(const std::optional<session::manifest::Linked>& linked,
                                                                 std::string_view app) = 0;
  // The verdicts of one check of the recording, never empty.
  virtual void record_checks(const std::optional<session::manifest::Linked>& linked, std::string_view recording,
                             const capture::step_check::Report& report) = 0;
};

struct TrayItem {
  std::function<std::string()> label;
  std::function<void(shell::App&)> action;
};

struct Host {
  std::unique_ptr<Links> links;
  std::function<void()> on_launch;
  std::function<bool()> is_set_up;
  std::function<shell::Builder&(shell::Builder&)> extend_builder;
  std::function<void(shell::App&)> on_setup;
  std::vector<std::string_view> app_windows;
  std::function<void(shell::App&, std::string_view label)> window_hidden;
  std::unique_ptr<StepChecks> step_checks;
  std::shared_ptr<Feedback> feedback;
  std::optional<std::string_view> settings_sections;
  std::optional<TrayItem> tray_item;
  // The application's own clean-up when the process exits, after the session's.
  std::function<void()> on_exit;

  // The do-nothing host: no links, no-op hooks, set up, no windows of its own.
  static Host none();
};

// The installed host; the do-nothing one, made on first use, while none is installed.
base::Seam<const Host>& host_seam();
// Stores the host if none is stored yet; otherwise `host` is released at once. True when
// stored.
bool install(Host host);
// The host in use, held for one use. Any thread.
std::shared_ptr<const Host> host();
std::shared_ptr<Links> links();

}  // namespace recorder_core::host
