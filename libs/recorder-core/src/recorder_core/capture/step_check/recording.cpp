#include "recorder_core/capture/step_check/recording.hpp"

#include <system_error>

#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/secure.hpp"
#include "recorder_core/capture/step.hpp"
#include "recorder_core/capture/target/platform.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/session/recording/feedback.hpp"
#include "recorder_core/upload/app.hpp"
#include "recorder_core/upload/contract.hpp"
#include "recorder_core/upload/wire.hpp"

namespace recorder_core::capture::step_check {

namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t kQuietForMs = 2000;
constexpr std::int64_t kCheckSearchMs = 300;

std::uint64_t checked_wall_ms(const base::clock::Clock& clock) {
  const std::int64_t now = clock.wall_ms();
  return now < 0 ? 0 : std::uint64_t(now);
}

// How long the user has been quiet, by the last observed press.
std::uint64_t quiet_for_ms(const base::clock::Clock& clock) {
  const std::uint64_t now = checked_wall_ms(clock);
  const std::uint64_t last = LAST_PRESS_MS.load();
  return now > last ? now - last : 0;
}

std::size_t checks_cap() {
  static const std::size_t cap = upload::contract::cap("recordStepChecks/request/fields/checks/maxItems");
  return cap;
}

bool leaves_no_miss(std::string_view role) {
  return role == "AXMenuBarItem" || role == "AXMenuItem" || role == "AXDockItem";
}

}  // namespace

base::Seam<Services>& services_seam() {
  static base::Seam<Services> seam([] {
    auto s = std::make_shared<Services>();
    s->checked = session::recording::checked;
    s->draws_for_another = target::platform::draws_for_another;
    s->regular_in_front = target::platform::regular_in_front;
    s->clock = base::clock::shared_system();
    return s;
  });
  return seam;
}

Checker::~Checker() {
  if (queue) queue->close();
  if (thread.joinable()) thread.join();
}

Checker& CHECKER() {
  static Checker checker;
  return checker;
}

std::shared_ptr<Queue> checker() {
  Checker& c = CHECKER();
  std::lock_guard lock(c.mutex);
  if (c.made) return c.queue;
  c.made = true;
  auto queue = std::make_shared<Queue>(Checker::kQueued);
  try {
    c.thread = base::threads::spawn("step-check", [queue](std::stop_token) { check_when_quiet(*queue); });
    c.queue = std::move(queue);
  } catch (const std::system_error& e) {
    base::log::warning("capture::step_check: no step-check thread: {}", e.what());
  }
  return c.queue;
}

void reset_checker_for_tests() {
  Checker& c = CHECKER();
  std::lock_guard lock(c.mutex);
  if (c.queue) c.queue->close();
  if (c.thread.joinable()) c.thread.join();
  c.thread = {};
  c.queue.reset();
  c.made = false;
}

void recorded(bool app_target, std::int32_t pid, std::optional<std::string> app, std::uint64_t captured_at_ms,
              double x, double y) {
  if (!host::host()->step_checks) return;
  // A newer press has happened: its own step brings its own check.
  if (!app || LAST_PRESS_MS.load() > captured_at_ms) return;
  std::string key(base::unicode::trim(*app));
  if (!app_target || key.empty()) return;
  const auto services = services_seam().get();
  if (services->draws_for_another(pid))
    if (auto front = services->regular_in_front()) pid = *front;
  key = upload::wire::capped(key, upload::app::contract().key_max);
  const std::uint64_t presses = PRESSES.load();
  auto queue = checker();
  if (!queue) return;
  (void)queue->try_send(Due{std::move(key), x, y, presses, pid});
}

void check_when_quiet(Queue& queue) {
  Checked checked;
  std::optional<Due> pending;
  for (;;) {
    if (!pending) {
      pending = queue.recv();
      if (!pending) return;
      continue;
    }
    const auto clock = services_seam().get()->clock;
    const std::uint64_t quiet = quiet_for_ms(*clock);
    const auto wait = milliseconds(quiet >= kQuietForMs ? 0 : kQuietForMs - quiet);
    if (auto newer = queue.recv_until(*clock, clock->now() + wait)) {
      pending = std::move(newer);
      continue;
    }
    if (queue.closed()) return;
    if (PRESSES.load() != pending->presses) {
      pending.reset();
      SETTLED.fetch_add(1);
      continue;
    }
    if (quiet_for_ms(*clock) < kQuietForMs) continue;
    const Due due = std::move(*pending);
    pending.reset();
    if (!step::ASKING.load())
      if (const auto host = host::host(); host->step_checks) check(due, checked, *host->step_checks);
    SETTLED.fetch_add(1);
  }
}

void check(const Due& due, Checked& checked, host::StepChecks& provider) {
  const auto services = services_seam().get();
  auto recording = services->checked();
  if (!recording) return;
  if (due.pid == windows::own_pid()) return;

  const auto listed = secure::screen_seam().get()->windows(due.pid);
  std::optional<Ax> window;
  for (std::size_t i = 0; i < listed.size() && i < secure::kMostWindows && !window; ++i)
    if (secure::lies_under(listed[i], due.x, due.y)) window = listed[i];
  if (!window) return;

  if (checked.recording != recording->first) {
    checked.recording = recording->first;
    checked.seen.clear();
  }
  if (checked.seen.size() >= Checked::kMostSeen) return;
  for (const auto& [app, seen] : checked.seen)
    if (app == due.app && seen == *window) return;
  // Kept even when nothing is found below: a window is checked once a recording.
  checked.seen.emplace_back(due.app, *window);

  const auto& [id, linked] = *recording;
  const std::vector<Candidate> candidates = provider.candidates(linked, due.app);
  if (candidates.empty() || PRESSES.load() != due.presses) return;

  const auto ways = looked_for(candidates);
  const base::clock::Clock& clock = *services->clock;
  const std::int64_t deadline = clock.wall_ms() + kCheckSearchMs;
  const GiveUp stop = [&] { return clock.wall_ms() >= deadline || PRESSES.load() != due.presses; };
  Flags flags(ways.size());
  const Searched searched = search(*window, ways, stop, flags);
  const Report report = report_of(candidates, flags, searched.complete, due.app, checks_cap());
  if (!report.empty()) provider.record_checks(linked, id, report);
}

std::vector<std::optional<By>> looked_for(std::span<const Candidate> candidates) {
  std::vector<std::optional<By>> ways;
  ways.reserve(candidates.size());
  for (const Candidate& c : candidates) ways.push_back(by_of(c.role, c.identifier, c.label));
  return ways;
}

Report report_of(std::span<const Candidate> candidates, const Flags& flags, bool complete, std::string_view app,
                 std::size_t most) {
  const auto ways = looked_for(candidates);
  // A way that found nothing is a miss only where another way found its control.
  auto control_found = [&](std::size_t except) {
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (i != except && candidates[i].app == app && candidates[i].control == candidates[except].control &&
          flags.found(i))
        return true;
    return false;
  };
  Report out;
  for (std::size_t i = 0; i < candidates.size() && out.size() < most; ++i) {
    const Candidate& c = candidates[i];
    if (c.app != app) continue;
    if (flags.found(i)) {
      out.emplace_back(c.id, Outcome::Found);
      continue;
    }
    const std::string_view role = c.role ? base::unicode::trim(*c.role) : std::string_view();
    if (!role.empty() && complete && !leaves_no_miss(role) && ways[i] && control_found(i))
      out.emplace_back(c.id, Outcome::Missed);
  }
  return out;
}

}  // namespace recorder_core::capture::step_check
