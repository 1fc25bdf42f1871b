#pragma once
// Every review edit of the draft goes through here: admitted and run under RECORDING alone,
// answered with a copy of all draft steps, and persisted (merges and removals announced).
#include <expected>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/tasks.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/recording.hpp"
#include "shell/app.hpp"

namespace recorder_core::session::recording {

using Edited = std::expected<std::vector<draft::DraftStep>, draft::DraftError>;

// The draft of a recording the caller holds, when it may be edited: not while uploaded to a
// guide or burning, nor with an attempt present ("uploaded", "nothingToEdit"). A pending
// recapture is settled on the way, so an admitted edit ends its undo even when refused.
std::expected<std::reference_wrapper<draft::Draft>, draft::DraftError> admit(Recording& recording);

// Runs `change` on the admitted draft under RECORDING; its refusal as it came, else a copy of
// all draft steps. `change` takes the draft, or the draft and the recording.
template <class F>
Edited edit(F&& change) {
  auto held = RECORDING.lock();
  auto admitted = admit(*held);
  if (!admitted) return std::unexpected(admitted.error());
  draft::Draft& d = admitted->get();
  draft::Edit done;
  if constexpr (std::is_invocable_v<F&, draft::Draft&>)
    done = change(d);
  else
    done = change(d, *held);
  if (!done) return std::unexpected(done.error());
  return d.steps;
}

// Whether an edit's success is told to every window as "session://state".
enum class Announce { no, state };

// The page's answer to an edit the blocking pool ran: the steps, the refusal's code, or
// "failed" when the task threw. A write is asked for unless refused, as a failed edit may
// have changed the draft in part.
commands::Result finish(const shell::App& app, std::string_view command, Announce announce,
                        std::expected<Edited, base::tasks::Failure> done);

// `edit` as one task on the blocking pool, then finished.
template <class F>
commands::Result edited(const shell::App& app, std::string_view command, Announce announce, F change) {
  return finish(
      app, command, announce,
      base::tasks::runtime()->run_blocking([change = std::move(change)]() mutable { return edit(change); }));
}

// The review edits' page commands.
void register_edit_commands(commands::Bodies& bodies);

}  // namespace recorder_core::session::recording
