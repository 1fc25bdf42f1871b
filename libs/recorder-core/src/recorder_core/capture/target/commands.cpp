#include "base/log.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/capture/thumbnail/platform.hpp"
#include "recorder_core/commands/dispatch.hpp"

namespace recorder_core::capture::target {

namespace {

namespace json = base::json;
using commands::arg;
using commands::Call;
using commands::reads;
using commands::Result;

// The work's answer on the blocking pool; none when that task failed.
template <class F>
auto on_blocking_pool(std::string_view command, F work) -> std::optional<std::invoke_result_t<F>> {
  auto done = base::tasks::runtime()->run_blocking(std::move(work));
  if (done) return std::move(*done);
  base::log::warning("{} failed on the blocking pool: {}", command, done.error().message);
  return std::nullopt;
}

Offer with_icons() {
  Offer offer = offered().first;
  std::vector<std::optional<thumbnail::Pixels>> icons;
  for (const OfferedApp& app : offer.apps) icons.push_back(thumbnail::platform::icon_of(app.pid));
  auto urls = thumbnail::hold_icons(icons);
  for (std::size_t i = 0; i < offer.apps.size() && i < urls.size(); ++i)
    offer.apps[i].icon = std::move(urls[i]);
  return offer;
}

std::expected<Current, PickError> choose(const shell::App& app, const Pick& pick) {
  // The offer is built before any lock is taken; the pick is resolved against it alone.
  auto [offer, running] = offered();
  auto kept = keep<Unpicked>(app, [&](const Choice& now) -> std::expected<Choice, Unpicked> {
    auto next = picked(now, pick, offer, running);
    if (!next) return std::unexpected(Unpicked::NotOffered);
    return *next;
  });
  // During a count-in or a recording the page gets the unchanged target, not a refusal.
  if (!kept && kept.error() == Unpicked::NotOffered) return std::unexpected(PickError::gone);
  return current_now();
}

Current switch_kind(const shell::App& app, Kind kind) {
  (void)keep<UnderWay>(app, [kind](const Choice& now) -> std::expected<Choice, UnderWay> {
    Choice next = now;
    next.kind = kind;
    return next;
  });
  return current_now();
}

}  // namespace

void register_commands(commands::Bodies& b) {
  b.add_type<Kind>("Kind", read_kind);
  b.add_type<Pick>("Pick", read_pick);

  b.add("recording_targets", [](Call&) -> Result {
    return json::to_ordered(on_blocking_pool("recording_targets", with_icons).value_or(Offer{}));
  });
  b.add("current_target", [](Call&) -> Result {
    auto now = on_blocking_pool("current_target", current_now);
    return json::to_ordered(now ? *now : current(chosen(), Unknown{}));
  });
  b.add("choose_target", reads(arg<Pick>("pick")), [](Call& c, const Pick& pick) -> Result {
    auto chose = on_blocking_pool("choose_target", [&] { return choose(c.app, pick); });
    if (!chose || !*chose) return std::unexpected(commands::refusal(PickError::gone));
    return json::to_ordered(**chose);
  });
  b.add("switch_target", reads(arg<Kind>("kind")), [](Call& c, Kind kind) -> Result {
    auto now = on_blocking_pool("switch_target", [&] { return switch_kind(c.app, kind); });
    return json::to_ordered(now ? *now : current(chosen(), Unknown{}));
  });
}

}  // namespace recorder_core::capture::target
