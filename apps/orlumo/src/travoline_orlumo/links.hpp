#pragma once
// What the application is opened with: guide archives (pqz files), read once no recording is
// under way and offered to the library page for import, and join links of a library server,
// handed to the pairing. Both wait until the application is ready; the launch they came with
// then shows a window of its own.
#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/seam.hpp"
#include "library_client/link.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/host.hpp"
#include "travoline_orlumo/pqz_import.hpp"

namespace travoline_orlumo::links {

using library_client::link::JoinLink;

// Opened pqz files not yet read.
struct Waiting {
  std::mutex mutex;
  std::vector<std::filesystem::path> paths;
};
Waiting& WAITING();

// What reading an opened file gave, until the library page takes it.
using ReadResult = std::expected<pqz_import::ImportView, pqz_import::ImportError>;
struct Read {
  std::mutex mutex;
  std::optional<ReadResult> result;
};
Read& READ();

// Set once the application said it is ready.
std::atomic<bool>& READY();

// A join link that came before readiness.
struct LaunchLink {
  std::mutex mutex;
  std::optional<JoinLink> link;
};
LaunchLink& LAUNCH_LINK();

// A file or a join link came before readiness; the launch shows a window of its own.
std::atomic<bool>& LAUNCHED_WITH_A_FILE();

// The answer of "links :: opened_import": {"kind":"read","view":...} or
// {"kind":"refused","why":...}.
struct Opened {
  ReadResult read;
  base::json::Ordered to_json() const;
};

// The join links among the arguments after the first, invalid bytes replaced, in order.
std::vector<JoinLink> join_links(const std::vector<std::string>& args);
// The arguments after the first that name a pqz file; a relative one joined to the working
// folder when there is one.
std::vector<std::filesystem::path> guide_files(const std::vector<std::string>& args,
                                               const std::optional<std::filesystem::path>& working_folder);

// Keeps opened files; once ready and given the app, reads the newest.
void keep(const std::optional<shell::App>& app, std::vector<std::filesystem::path> files);
// Keeps the last link; once ready and given the app, hands it to the pairing at once.
void keep_link(const std::optional<shell::App>& app, std::vector<JoinLink> links);
// Takes every waiting file and reads the newest on a thread of its own, once no recording is
// under way; then shows the library window and tells its page ("library://import").
void read_waiting(const shell::App& app);
// Takes the waiting result, leaving none.
std::optional<Opened> opened_import();

// The clock the reader sleeps on while a recording is under way.
base::Seam<base::clock::Clock>& clock_seam();
// Tests only: nothing waiting, not ready, no launch file; waits for readers still running.
void reset_for_tests();

class OrlumoLinks : public recorder_core::host::Links {
 public:
  void launch_args(std::vector<std::string> args) override;
  void opened(shell::App& app, std::vector<std::string> urls) override;
  bool second_launch(shell::App& app, std::vector<std::string> args) override;
  void ready(shell::App& app) override;
  std::uint8_t chooses_surface() override;
  std::uint8_t close_launch() override;
  std::unique_ptr<recorder_core::host::ArmedRun> take_for_run() override;
};

// "opened_import".
void register_commands(recorder_core::commands::Bodies& bodies);

}  // namespace travoline_orlumo::links
