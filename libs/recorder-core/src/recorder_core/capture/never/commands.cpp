// The never-recorded list's commands: kept apart so that code without the command bodies links.
#include "base/tasks.hpp"
#include "recorder_core/capture/never.hpp"
#include "recorder_core/capture/never/platform/apps.hpp"
#include "recorder_core/commands/dispatch.hpp"

namespace recorder_core::capture::never {

using preferences::NeverApp;

namespace {

commands::Result answer(std::expected<NeverList, NeverError> list) {
  if (!list) return std::unexpected(commands::refusal(list.error()));
  return to_json(*list);
}

}  // namespace

void register_commands(commands::Bodies& b) {
  b.add("never_recorded_apps", [](commands::Call&) -> commands::Result { return answer(told()); });
  b.add("record_app_again", commands::reads(commands::arg<std::string>("bundle")),
        [](commands::Call& c, const std::string& bundle) -> commands::Result {
          preferences::change(c.app, [&](preferences::Preferences& p) { take_off(p.neverRecord, bundle); });
          return answer(told());
        });
  b.add("choose_never_recorded_apps", [](commands::Call& c) -> commands::Result {
    const auto paths = picker::choose(c.app);
    auto picked = base::tasks::runtime()->run_blocking([&paths] {
      auto apps = platform::apps();
      const Readers readers{.info_at = [&](std::string_view p) { return apps->info_at(p); },
                            .shown_as = [&](std::string_view p) { return apps->shown_as(p); }};
      std::vector<NeverApp> entries;
      for (const auto& path : paths)
        if (auto entry = app_at(path, readers)) entries.push_back(std::move(*entry));
      return entries;
    });
    if (picked && !picked->empty())
      preferences::change(c.app, [&](preferences::Preferences& p) {
        for (const auto& entry : *picked) add(p.neverRecord, entry);
      });
    return answer(told());
  });
}

}  // namespace recorder_core::capture::never
