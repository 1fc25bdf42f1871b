#pragma once
// The self-updater's first half and its install: one process-wide update state, the schedule
// that checks the manifest every six hours while automatic updates are on, checks asked for
// from Settings and the menus, the "update" window that offers a newer version when the user is
// free, installing an offered release and relaunching, and "update://state" for the pages. The
// shell's updater facility fetches, downloads, verifies and replaces; this drives it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "base/url.hpp"
#include "recorder_core/startup.hpp"
#include "shell/app.hpp"
#include "shell/updater.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::update {

// ---- The manifest address

struct Endpoint {
  base::url::Url address;
  std::string text;  // the trimmed address as the updater's settings get it
  bool insecure = false;  // never allowed
};

// The trimmed text when it is an absolute https URL; none otherwise.
std::optional<Endpoint> endpoint_of(std::string_view text);

// The build's manifest address (empty: the build does not update itself); the program puts its
// own before start-up, tests theirs.
base::Seam<std::string>& address_seam();
// The endpoint, made once on first use from the address.
const std::optional<Endpoint>& ENDPOINT();
// An endpoint exists.
bool has_updater();

// ---- The state

enum class Phase : std::uint8_t { idle, checking, upToDate, available, downloading, installing, failed, checkFailed };
constexpr auto names_of(Phase) {
  return base::names<Phase>({{Phase::idle, "idle"},
                             {Phase::checking, "checking"},
                             {Phase::upToDate, "upToDate"},
                             {Phase::available, "available"},
                             {Phase::downloading, "downloading"},
                             {Phase::installing, "installing"},
                             {Phase::failed, "failed"},
                             {Phase::checkFailed, "checkFailed"}});
}
inline std::string_view code(Phase p) { return base::code_of(p); }
// No check and no install starts in these.
bool is_busy(Phase p);

enum class Reason : std::uint8_t { recording, review, upload, run, network, unverified, notReplaced };
constexpr auto names_of(Reason) {
  return base::names<Reason>({{Reason::recording, "recording"},
                              {Reason::review, "review"},
                              {Reason::upload, "upload"},
                              {Reason::run, "run"},
                              {Reason::network, "network"},
                              {Reason::unverified, "unverified"},
                              {Reason::notReplaced, "notReplaced"}});
}
inline std::string_view code(Reason r) { return base::code_of(r); }

struct State {
  Phase phase = Phase::idle;
  std::optional<Reason> reason;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<shell::updater::Release> release;
  std::optional<std::string> dismissed;
  std::optional<std::int64_t> last_check_ms;  // wall time
  bool offer_pending = false;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<base::clock::Instant> last_progress;
};

// The process-wide state; its mutex is held only for one read or write.
struct Held {
  std::mutex mutex;
  State state;
};
Held& STATE();

// Set when the schedule thread starts.
inline std::atomic<bool> STARTED{false};

// "update_state"'s answer, every key always present, in this order.
struct UpdateView {
  bool updater = false;
  std::string current;
  Phase phase = Phase::idle;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<Reason> reason;
};
base::json::Ordered to_json(const UpdateView& view);

// Who asked for a check.
enum class Asker : std::uint8_t { schedule, settings, menu };

// The offered version ranks strictly above the running one (build metadata counts); a text that
// is no semantic version is never newer.
bool newer(std::string_view current, std::string_view offered);

// The waits of the schedule, of a person's check and of progress announcements.
base::Seam<base::clock::Clock>& clock_seam();

inline constexpr std::chrono::seconds kFirstTick{10};
inline constexpr std::chrono::seconds kBetweenTicks{5};
inline constexpr std::chrono::seconds kBetweenChecks{21'600};
inline constexpr std::chrono::milliseconds kSeenChecking{900};
inline constexpr std::chrono::milliseconds kBetweenProgress{100};
inline constexpr std::chrono::seconds kCheckTimeout{30};
inline constexpr shell::Size kWindowSize{440, 204};
inline constexpr shell::Size kWindowWithNotes{440, 356};

// ---- Checks and offers

// Writes the endpoint into the configuration's "updater" plugin settings.
void configure(shell::Context& context);
// Starts the schedule thread "update-schedule" once.
void start(shell::App& app);
// Wakes the schedule thread and waits for it to end; at exit, so it never ticks on a process
// that is closing. The state stays.
void stop();
// One pass of the schedule.
void tick(shell::App& app);
void check(shell::App& app, Asker asker);
void check_from_menu(shell::App& app);
void offer_if_free(shell::App& app);
// Posts `present` to the main thread.
void show(shell::App& app);
// Shows the update window, built from its entry when needed; main thread.
void present(shell::App& app);
void hide(const shell::App& app);
// The user dismissed the offer.
void later(shell::App& app);
// Announces a change: "update://state" to every window, then the window's height for the notes.
void say(shell::App& app);
UpdateView update_state(const shell::App& app);

// ---- Installing

// Starts an install of the held release unless busy or nothing is offered; answers at once.
void install_update(shell::App& app);
void downloaded(shell::App& app, std::uint64_t chunk, std::optional<std::uint64_t> total);
void failed(shell::App& app, std::optional<Reason> reason);
// Why the user is busy now, first match: a count-in or a recording, a stopped recording, a
// guided run; none when free.
std::optional<Reason> busy_reason();

// "update_state", "check_for_updates", "install_update" and "dismiss_update".
void register_commands(commands::Bodies& b);

// Tests only: the state afresh, the schedule stopped and joined, the endpoint read again.
void reset_for_tests();

}  // namespace recorder_core::update

inline recorder_core::startup::Callees::Update recorder_core::startup::Callees::Update::standard() {
  return {.configure = update::configure, .start = update::start, .stop = update::stop};
}
