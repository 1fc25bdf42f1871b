#include "recorder_core/capture/unblurred/commands.hpp"

#include "base/expected.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/preferences/preferences.hpp"

namespace recorder_core::capture::unblurred {

std::expected<Unblurred, Refused> set_kind_blurred(const shell::App& app, redact::MarkKind kind, bool blurred) {
  BASE_TAKE(kept,
            preferences::change_kept(app,
                                     [kind, blurred](preferences::Preferences& p) {
                                       p.unblurred = p.unblurred.with(kind, blurred);
                                     }),
            [](const preferences::SaveError&) { return Refused::notWritten; });
  return kept.unblurred;
}

void register_commands(commands::Bodies& b) {
  b.add_type<redact::MarkKind>("MarkKind", redact::read_mark_kind);
  b.add("set_kind_blurred", commands::reads(commands::arg<redact::MarkKind>("kind"), commands::arg<bool>("blurred")),
        [](commands::Call& c, redact::MarkKind kind, bool blurred) -> commands::Result {
          BASE_TAKE(set, set_kind_blurred(c.app, kind, blurred), [](Refused r) { return commands::refusal(r); });
          return set.to_json();
        });
}

}  // namespace recorder_core::capture::unblurred
