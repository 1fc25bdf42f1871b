#pragma once
// The run driver: one run's turns on its "guided-run" thread. Each turn takes the user's clicks
// and typing, looks for the step's control, feeds the run's state machine, remembers the clicks
// that reveal a hidden control, and keeps the card's view current. It posts no input.
//
// The driver reads the world through `Senses` and meets the other threads through bounded
// channels, so a test can drive its turns one by one on virtual time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/reading.hpp"
#include "recorder_core/capture/outcome.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/journey/find.hpp"
#include "recorder_core/journey/keys.hpp"
#include "recorder_core/journey/payload.hpp"
#include "recorder_core/journey/state.hpp"
#include "recorder_core/journey/typing.hpp"
#include "recorder_core/journey/view.hpp"
#include "shell/app.hpp"

namespace recorder_core::journey {

using capture::element::Ax;
using capture::element::ElementInfo;
using capture::outcome::Outcome;

// What opened in an app's windows since a snapshot.
class Opening {
 public:
  virtual ~Opening() = default;
  virtual std::optional<Outcome> what_opened() = 0;
  virtual bool opened(Outcome wanted) = 0;
};

// What a run reads of the screen and the apps, and the two calls of the "open" press.
class Senses {
 public:
  virtual ~Senses() = default;
  virtual find::Look look(const payload::Step& step, const find::Stop& stop) = 0;
  virtual std::optional<capture::element::Rect> place_of(const Ax& element) = 0;
  virtual std::optional<std::int32_t> frontmost() = 0;
  virtual std::optional<bool> switch_state(const Ax& element) = 0;
  // The control under a click in whichever app holds the point, with that app's process.
  virtual capture::element::Read element_at(double x, double y) = 0;
  virtual std::unique_ptr<Opening> since(std::int32_t pid) = 0;
  virtual keys::Held held(const keys::Wanted& wanted) = 0;
  // Main thread.
  virtual void bring_forward(std::string_view app_key) = 0;
  virtual void open(std::string_view app_key) = 0;
};
// The system's: the finder's workspace, the element reader, the window server, the keyboard.
std::shared_ptr<Senses> system_senses();
base::Seam<Senses>& senses_seam();

// A clicked element waiting to be judged while the user points the control out.
struct Pointing {
  ElementInfo element;
  base::clock::Instant at;
  std::optional<std::string> word;
};

using Presses = std::shared_ptr<base::threads::Channel<CardPress>>;
using Taps = std::shared_ptr<base::threads::Channel<capture::tap::Press>>;
using AheadRequest = std::vector<std::size_t>;
using AheadAnswer = std::pair<std::vector<std::size_t>, std::vector<bool>>;

class Driver {
 public:
  struct Start {
    shell::App app;
    std::uint64_t generation = 0;
    std::shared_ptr<const payload::Guide> guide;
    std::shared_ptr<host::RunGuide> run_guide;
    std::shared_ptr<Senses> senses;
    base::clock::Clock* clock = nullptr;
    Taps taps;
    typing::Notices notices;
    // Look-ahead; both null without a look-ahead thread.
    std::shared_ptr<base::threads::Channel<AheadRequest>> ahead_requests;
    std::shared_ptr<base::threads::Channel<AheadAnswer>> ahead_answers;
    // Points the typing watch at an app; 0 for none.
    std::function<void(std::int32_t)> observe;
    // The display the start placed the card on.
    std::optional<Display> card_display;
  };
  explicit Driver(Start start);

  // Builds the run from the guide's steps and begins it.
  void begin();
  void press(CardPress press);
  void turn();
  // Done or stopped.
  bool ended() const;
  const state::Run& run() const { return run_; }

 private:
  struct LastLook {
    find::Look look;
    base::clock::Instant at;
  };
  using Kind = state::Stage::Kind;

  Kind stage() const { return run_.stage.kind(); }
  bool in_step() const;       // Looking through Waiting
  bool looking_on() const;    // Looking through Away
  const payload::Step* step() const;
  void apply(const state::Event& event, base::clock::Instant now);
  bool generation_holds() const;

  void on_click(const capture::tap::Press& press, base::clock::Instant now);
  bool last_look_found_nothing() const;  // NotFound or LookAlikes
  std::int32_t last_look_pid() const;
  void reveal(ElementInfo element, std::string word);
  void point_out(const std::optional<ElementInfo>& element, base::clock::Instant now);
  std::string opened_word(const std::optional<std::string>& own);
  void judge(base::clock::Instant now);
  void new_step_if_changed(base::clock::Instant now);
  std::vector<std::size_t> ahead_candidates() const;
  void look_ahead(base::clock::Instant now);
  void looking(base::clock::Instant now);
  void look_now(base::clock::Instant now);
  void take_look(find::Look look, base::clock::Instant now);
  // Lets go of the found control.
  void release();
  void watch_switch(base::clock::Instant now);
  void chord(base::clock::Instant now);
  void point_typing();
  void screenshot();
  void card(base::clock::Instant now);

  Start s_;
  state::Run run_;
  std::optional<std::pair<std::size_t, base::clock::Instant>> step_begun_;
  std::optional<LastLook> last_;
  bool look_due_ = false;
  std::optional<Ax> held_;  // the found control, for place checks
  std::optional<Rect> found_last_;
  std::unique_ptr<Opening> found_since_;
  std::optional<Pointing> pointing_;
  std::vector<std::pair<ElementInfo, std::string>> way_;
  std::unique_ptr<Opening> way_since_;
  std::optional<base::clock::Instant> last_place_check_;
  std::optional<base::clock::Instant> last_front_check_;
  std::optional<base::clock::Instant> last_switch_check_;
  std::optional<base::clock::Instant> already_since_;
  std::optional<base::clock::Instant> last_request_;
  std::optional<std::vector<bool>> baseline_;
  bool pending_ = false;
  bool acted_ = false;
  bool picking_ = false;
  std::optional<keys::Wanted> chord_;
  bool chord_read_ = false;
  bool chord_was_held_ = false;
  std::vector<std::string> keys_held_;
  std::optional<RunCardView> last_view_;
  std::optional<Display> card_display_;
};

// The run's thread bodies beside the driver's.
// The look-ahead: for each request, whether each step's control is found now.
void look_ahead_thread(std::shared_ptr<Senses> senses, std::shared_ptr<const payload::Guide> guide,
                       std::uint64_t generation, base::clock::Clock& clock,
                       std::shared_ptr<base::threads::Channel<AheadRequest>> requests,
                       std::shared_ptr<base::threads::Channel<AheadAnswer>> answers);

}  // namespace recorder_core::journey
