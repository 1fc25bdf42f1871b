#include "recorder_core/capture/tap.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.hpp"
#include "recorder_core/capture/chords.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/step/observe.hpp"
#include "recorder_core/capture/tap/platform.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/windows/platform.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::capture::tap {

namespace json = base::json;
namespace rec = session::recording;

const json::Fields<ClickPayload>& json_fields(std::type_identity<ClickPayload>) {
  constexpr json::FieldOptions<double> kNumber{.write = element::json_number};
  static const json::Fields<ClickPayload> kFields{"ClickPayload",
                                                  {
                                                      json::field("x", &ClickPayload::x, kNumber),
                                                      json::field("y", &ClickPayload::y, kNumber),
                                                  }};
  return kFields;
}

std::string text(StartError error) {
  switch (error) {
    case StartError::Refused:
      return words::t_in("capture.clicksRefused", language::IN_USE.get());
    case StartError::NotSetUp:
      return words::t_in("capture.clicksNotSetUp", language::IN_USE.get());
    case StartError::NotStarted:
      break;
  }
  return words::t_in("capture.clicksNotStarted", language::IN_USE.get());
}

namespace {
std::atomic<int>& install_answer() {
  static std::atomic<int> answer{-1};  // -1: start a tap, else the StartError
  return answer;
}
}  // namespace

void set_install_answer(std::optional<StartError> error) {
  install_answer().store(error ? static_cast<int>(*error) : -1);
}

std::expected<void, StartError> install(const shell::App& app) {
  base::log::debug("capture::tap::install");
  const int answer = install_answer().load();
  if (answer >= 0) return std::unexpected(static_cast<StartError>(answer));
  for (;;) {
    std::unique_ptr<TapSession> ended;
    {
      std::lock_guard lock(WATCHER.mutex);
      if (WATCHER.session && WATCHER.session->is_live()) return {};
      if (!WATCHER.session) {
        // The opener waits a bounded time and never joins a thread that has not reported.
        auto session = platform::open_with(app, nullptr);
        if (!session) return std::unexpected(session.error());
        WATCHER.session = std::move(*session);
        return {};
      }
      ended = std::move(WATCHER.session);
    }
    ended.reset();  // joined outside WATCHER
  }
}

void uninstall() {
  base::log::debug("capture::tap::uninstall");
  std::unique_ptr<TapSession> held;
  {
    std::lock_guard lock(WATCHER.mutex);
    held = std::move(WATCHER.session);
  }
  held.reset();  // joined outside WATCHER
}

base::Seam<Receivers>& receivers_seam() {
  static base::Seam<Receivers> seam([] {
    auto r = std::make_shared<Receivers>();
    r->observe_click = step::observe_click;
    r->observe_release = step::observe_release;
    r->observe_chord = step::observe_chord;
    r->on_key = typing::on_key;
    r->report_dropped = rec::report_dropped;
    r->close_elsewhere = rec::close_elsewhere;
    r->chords_on = chords::now;
    r->listen_granted = permissions::listen_event_granted;
    return r;
  });
  return seam;
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

namespace platform {

std::uint64_t mask_for(bool recording, bool chords_on, bool listen_granted) {
  return recording && chords_on && listen_granted ? kWithKeysMask : kButtonsMask;
}

std::optional<std::int32_t> pid_of(std::int64_t pid) {
  if (pid < 1 || pid > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(pid);
}

namespace {

using Observations = base::threads::Channel<Observed>;
using Started = base::threads::Channel<std::expected<void, StartError>>;

// What a tap thread shares with its session.
// Tap threads the opener gave up on that have not ended yet.
std::atomic<int> given_up{0};

enum class Run : std::uint8_t { running, given_up, ended };

struct Shared {
  std::atomic<bool> stop{false};
  std::atomic<Run> run{Run::running};
  std::atomic<bool> live{false};
  // Set by the callback with the disabled notice, which a full queue may lose.
  std::atomic<bool> disabled{false};
  std::mutex mutex;
  Tap* tap = nullptr;  // while the tap runs; woken on a stop
};

class TapThread : public TapSession {
 public:
  TapThread(std::shared_ptr<Shared> shared, std::jthread thread)
      : shared_(std::move(shared)), thread_(std::move(thread)) {}
  ~TapThread() override { stop_and_join(*shared_, thread_); }
  bool is_live() const override { return shared_->live.load(); }

  static void stop_and_join(Shared& shared, std::jthread& thread) {
    shared.stop.store(true);
    {
      std::lock_guard lock(shared.mutex);
      if (shared.tap != nullptr) shared.tap->wake();
    }
    if (thread.joinable()) thread.join();
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;
};

void on_event(const Event& event, Observations& observed, Shared& shared, bool recording) {
  using T = Event::Type;
  switch (event.type) {
    case T::LeftDown:
    case T::RightDown: {
      Observed o{Observed::Tag::ButtonDown, event.type == T::RightDown, event.x, event.y, event.click_state,
                 event.flags, event.pid};
      if (!observed.try_send(o) && recording) UNREPORTED_DROPS.fetch_add(1);
      return;
    }
    case T::LeftUp:
      (void)observed.try_send(Observed{Observed::Tag::ButtonUp, false, event.x, event.y});
      return;
    case T::KeyDown:
      if (!chords::is_chord(event.flags)) {
        (void)observed.try_send(Observed{Observed::Tag::Key});
      } else if (!event.autorepeat) {
        (void)observed.try_send(Observed{Observed::Tag::Chord, false, event.x, event.y, 0, event.flags, event.pid,
                                         event.key_code});
      }
      return;
    case T::DisabledByTimeout:
    case T::DisabledByUserInput: {
      shared.disabled.store(true);
      Observed o{Observed::Tag::Disabled};
      o.by_user = event.type == T::DisabledByUserInput;
      (void)observed.try_send(o);
      return;
    }
  }
}

void watch(const shell::App& app, std::shared_ptr<Shared> shared, std::shared_ptr<Started> started,
           Forward forward) {
  const bool recording = forward == nullptr;
  const auto receivers = receivers_seam().get();
  const auto system = tap_seam().get();
  auto observed = std::make_shared<Observations>(kObservedSlots);
  auto callback = [observed, shared, recording](const Event& event) {
    on_event(event, *observed, *shared, recording);
  };
  const std::uint64_t mask = recording ? mask_for(true, receivers->chords_on(), receivers->listen_granted())
                                       : kButtonsMask;
  if (shared->stop.load()) return;  // given up before it began
  auto created = system->create(mask, callback);
  // Trouble with key presses alone never stops click capture.
  if (!created && created.error() == CreateError::refused && mask != kButtonsMask)
    created = system->create(kButtonsMask, callback);
  if (!created) {
    (void)started->try_send(
        std::unexpected(created.error() == CreateError::refused ? StartError::Refused : StartError::NotSetUp));
    return;
  }
  std::unique_ptr<Tap> tap = std::move(*created);
  {
    std::lock_guard lock(shared->mutex);
    shared->tap = tap.get();
  }
  shared->live.store(true);
  bool lost = false;
  if (started->try_send(std::expected<void, StartError>{})) {
    while (!shared->stop.load()) {
      // What a slice heard is judged against one window listing: the pointer lookup in the
      // callback, the press filters and the press scope share it.
      const windows::platform::SharedListing listing;
      const Slice slice = tap->run_slice();
      const bool met = deliver(app, *observed, forward);
      if (slice == Slice::finished || met || shared->disabled.load()) {
        lost = true;
        break;
      }
    }
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->tap = nullptr;
  }
  tap.reset();
  shared->live.store(false);
  (void)deliver(app, *observed, forward);  // what came before the tap went away still counts
  if (recording && lost) receivers->close_elsewhere(app, rec::EndReason::captureLost);
}

}  // namespace

int given_up_threads() { return given_up.load(); }

bool deliver(const shell::App& app, Observations& observed, const Forward& forward) {
  const auto receivers = receivers_seam().get();
  bool met = false;
  while (auto o = observed.try_recv()) {
    if (o->tag == Observed::Tag::Disabled) {
      met = true;
      break;
    }
    if (forward) {
      if (o->tag == Observed::Tag::ButtonDown) (void)forward->try_send(Press{o->x, o->y});
      continue;
    }
    const ModifierKeys keys = ModifierKeys::of_flags(o->flags);
    switch (o->tag) {
      case Observed::Tag::ButtonDown: {
        const auto clicks = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(o->click_state, 1, std::numeric_limits<std::uint32_t>::max()));
        receivers->observe_click(app, Click{o->x, o->y, keys, clicks, o->right}, pid_of(o->pid));
        break;
      }
      case Observed::Tag::ButtonUp:
        receivers->observe_release(app, o->x, o->y);
        break;
      case Observed::Tag::Key:
        receivers->on_key();
        break;
      case Observed::Tag::Chord: {
        if (o->key_code < 0 || o->key_code >= 0x10000 || !chords::is_chord(o->flags)) break;
        const auto cap = chords::keycap(static_cast<std::uint16_t>(o->key_code));
        if (!cap) break;
        const title::Chord chord{std::string(*cap), {keys.ctrl, keys.alt, keys.shift, keys.cmd}};
        receivers->observe_chord(app, chord, pid_of(o->pid), o->x, o->y);
        break;
      }
      case Observed::Tag::Disabled:
        break;
    }
  }
  if (!forward) {
    const std::uint64_t dropped = UNREPORTED_DROPS.exchange(0);
    if (dropped > 0) receivers->report_dropped(app, rec::DropReason::behind, dropped);
  }
  return met;
}

std::expected<std::unique_ptr<TapSession>, StartError> open_with(const shell::App& app, Forward forward) {
  auto shared = std::make_shared<Shared>();
  auto started = std::make_shared<Started>(1);
  std::jthread thread;
  try {
    thread = base::threads::spawn("travoline-click-tap", [app, shared, started, forward](std::stop_token) {
      watch(app, shared, started, forward);
      started->close();
      // Last: a given-up thread is counted out only once it touches nothing of the system's.
      if (shared->run.exchange(Run::ended) == Run::given_up) given_up.fetch_sub(1);
    });
  } catch (const std::system_error&) {
    return std::unexpected(StartError::NotStarted);
  }
  auto& clock = *clock_seam().get();
  auto result = started->recv_until(clock, clock.now() + kStartWait);
  if (result && *result) return std::make_unique<TapThread>(shared, std::move(thread));
  started->close();
  shared->stop.store(true);
  if (result) {
    // Failed or ended first: the thread is ending on its own.
    TapThread::stop_and_join(*shared, thread);
    return std::unexpected(result->error());
  }
  // Gone quiet, maybe in a set-up call that never returns: the thread is left to end by itself.
  // It owns all it uses, and with the answer closed and stop set it tears down whatever it
  // makes. A thread that ended meanwhile is joined at once.
  given_up.fetch_add(1);
  if (shared->run.exchange(Run::given_up) == Run::ended) {
    given_up.fetch_sub(1);
    thread.join();
  } else {
    base::log::warning("the event tap did not start in time: its thread is given up");
    thread.detach();
  }
  return std::unexpected(StartError::NotStarted);
}

}  // namespace platform

}  // namespace recorder_core::capture::tap
