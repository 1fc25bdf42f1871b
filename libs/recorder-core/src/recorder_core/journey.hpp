#pragma once
// Guided runs as the rest of the core sees them: starting a run of the guide the application
// armed, what the run's threads and the card's commands share, ending a run with a final card
// or at once, and the card window.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/log.hpp"
#include "base/names.hpp"
#include "base/seam.hpp"
#include "base/threads.hpp"
#include "recorder_core/journey/payload.hpp"
#include "recorder_core/journey/view.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::journey {

// The current run: each start and each hide add one, and a run's threads stop once it is no
// longer theirs.
inline std::atomic<std::uint64_t> GENERATION{0};
// A run holds the armed guide: from a start until its driver thread ends. Read without a lock.
inline std::atomic<bool> UNDER_WAY{false};
// What a recording's start hears while a run is under way.
inline constexpr session::recording::KeptWord RUN_IN_THE_WAY{"capture.runInTheWay"};

// The step screenshot the "qxrun" scheme serves; an empty id while it loads.
struct LoadedShot {
  std::string id;
  std::string bytes;
  std::string media_type;
  std::uint64_t generation = 0;
  std::size_t step = 0;
};
struct HeldIcon {
  std::string id;
  std::string app_key;
  std::shared_ptr<const payload::Shot> shot;
};

// What the card's commands, the pointer follower, the screenshot scheme and the driver share.
struct Live {
  std::optional<Rect> card_frame;  // global
  std::vector<Rect> hit_areas;     // card coordinates
  std::optional<Rect> dock;
  std::optional<RunCardView> view;
  std::shared_ptr<base::threads::Channel<CardPress>> presses;  // while a driver listens
  std::optional<LoadedShot> shot;
  std::optional<HeldIcon> icon;
  bool shot_open = false;
  std::optional<base::clock::Instant> last_escape;
  // The card window's cut as last set; main thread. Unset until the first.
  std::optional<std::optional<shell::WindowShape>> shaped;
};
// Held only to copy or swap a value, never with another lock of the run.
class LiveLock {
 public:
  class Held {
   public:
    Live& operator*() const { return *live_; }
    Live* operator->() const { return live_; }

   private:
    friend class LiveLock;
    Held(std::unique_lock<std::mutex> lock, Live& live) : lock_(std::move(lock)), live_(&live) {}
    std::unique_lock<std::mutex> lock_;
    Live* live_;
  };
  Held lock() const;
};
inline constexpr LiveLock LIVE{};

// The clock every wait and instant of a run's threads reads.
base::Seam<base::clock::Clock>& clock_seam();

// Starts the run's threads; a test may refuse one.
class Threads {
 public:
  virtual ~Threads() = default;
  // None when the thread cannot be started.
  virtual std::optional<std::jthread> spawn(std::string name, std::function<void(std::stop_token)> body);
};
base::Seam<Threads>& threads_seam();

// What a start answers.
enum class RunStart { started, accessibility, recording, running, gone, unsupported };
constexpr auto names_of(RunStart) {
  return base::names<RunStart>({{RunStart::started, "started"},
                                {RunStart::accessibility, "accessibility"},
                                {RunStart::recording, "recording"},
                                {RunStart::running, "running"},
                                {RunStart::gone, "gone"},
                                {RunStart::unsupported, "unsupported"}});
}
inline std::string_view code(RunStart s) { return base::code_of(s); }

// Starts a run of the guide the host's links hold armed. Blocking work.
RunStart start(const shell::App& app);
// `start` on the blocking pool; a task that fails is "gone".
RunStart start_run(const shell::App& app);

// Ends any run at once and hides the card.
void hide(const shell::App& app);
// What a run that reached its end tells its final card.
struct DoneFacts {
  std::string title;
  std::uint64_t steps = 0;
};
// Ends the run of that generation with a final card: "done", or "problem" with the problem;
// with neither, hides. Nothing for a run that is no longer current.
void finish(const shell::App& app, std::uint64_t generation, std::optional<payload::Problem> problem,
            std::optional<DoneFacts> done);
// The run's Escape key: the global Escape shortcut, while a run holds it.
void escape(const shell::App& app);
// Tells the card its view changed, and puts the card back on top.
void tell_card(const shell::App& app);
// The card's press.
void run_press(const shell::App& app, CardPress press);
// The view the card shows; none without a run.
std::optional<RunCardView> run_card();
// The point (global points) lies on one of the card's hit areas, edges included.
bool on_the_overlays_controls(double x, double y);
// Keeps the card's frame and, on the main thread while the run is current, places and shows
// the card window there.
void apply_on_main(const shell::App& app, std::uint64_t generation, const Rect& frame);
// 32 lowercase hex digits of 16 random bytes.
std::string new_id();
// The "qxrun" URL of an id.
std::string shot_url(std::string_view id);
// The card window, made on first use at the frame's size. Main thread.
std::optional<shell::Window> prepare(shell::App& app, const Rect& frame);
inline constexpr std::string_view kCardLabel = "run-card";

// The pointer follower's memory between its passes, and one pass: the card takes the mouse
// while the pointer is on its hit areas, and its page hears where the pointer is there.
struct Follow {
  std::optional<bool> on;  // on a hit area at the last pass
  std::optional<std::pair<long, long>> sent;
};
void follow_once(const shell::App& app, Follow& follow);

// At exit: ends the run and waits a little for its threads.
void end_at_exit(const shell::App& app);

// The card's report: its hit areas and dock (card coordinates) and whether its enlarged
// screenshot is open. A rectangle that is not finite or has a negative size is dropped, and
// areas past the eighth; the blurs move on the main thread when the dock or the flag changed
// (true then).
bool run_hit_areas(const shell::App& app, const std::vector<Rect>& areas, const std::optional<Rect>& dock,
                   bool screenshot);

// What of the card window shows where no compositor blends it: the hit areas, rounded as the
// card and the dock are, and the halo's line around a target; all of it while the enlarged
// screenshot is open.
std::optional<shell::WindowShape> card_shape(const Live& live);
// Cuts the card window to `card_shape` on the main thread, when that changed.
void reshape(const shell::App& app);

// "qxrun": the step's screenshot or the app's icon by its id.
shell::Response serve_shot(shell::App& app, const shell::Request& request);

// The card's commands.
void register_commands(commands::Bodies& bodies);

// Tests only: no run, nothing shared, no threads counted.
void reset_for_tests();
// The run's threads alive now.
int threads_for_tests();

}  // namespace recorder_core::journey
