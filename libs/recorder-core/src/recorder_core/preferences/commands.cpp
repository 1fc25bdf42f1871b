#include "recorder_core/preferences/commands.hpp"

#include "recorder_core/appearance.hpp"
#include "recorder_core/capture/chords.hpp"
#include "recorder_core/language/view.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/troubleshoot.hpp"

namespace recorder_core {

std::expected<void, update::Refused> update::set_automatic_updates(const shell::App& app, bool on) {
  if (!preferences::change_kept(app, [on](preferences::Preferences& p) { p.updatesOff = !on; }))
    return std::unexpected(Refused::notWritten);
  return {};
}

std::expected<void, capture::sample::Refused> capture::sample::set_data_masking(const shell::App& app,
                                                                                bool on) {
  if (!preferences::change_kept(app, [on](preferences::Preferences& p) { p.dataMasking = on; }))
    return std::unexpected(Refused::notWritten);
  return {};
}

namespace preferences {

namespace {

using base::json::Value;
using commands::arg;
using commands::Call;
using commands::reads;
using commands::Result;

template <class F>
auto reader(F field) {
  return [field](Call&) -> Result { return Value(with([&](const Preferences& p) { return field(p); })); };
}

// Null on success, the refusal's code otherwise.
template <class E>
Result null_or(const std::expected<void, E>& done) {
  BASE_TRY(done, commands::refusal<E>);
  return Value(nullptr);
}

Result language_view(const language::LanguageView& v) { return base::json::to_ordered(v); }

}  // namespace

void register_commands(commands::Bodies& b) {
  b.add_type<language::AppLanguage>("AppLanguage", language::read_app_language);

  b.add("rail_shown", reader([](const Preferences& p) { return p.railShown; }));
  b.add("automatic_updates", reader([](const Preferences& p) { return p.checks_for_updates(); }));
  b.add("app_appearance",
        reader([](const Preferences& p) { return std::string(appearance::code(p.appearance)); }));
  b.add("crash_reports", reader([](const Preferences& p) { return p.sends_reports(); }));
  b.add("data_masking", reader([](const Preferences& p) { return p.dataMasking; }));
  b.add("unblurred_kinds",
        [](Call&) -> Result { return with([](const Preferences& p) { return p.unblurred; }).to_json(); });
  b.add("app_language", [](Call&) -> Result { return language_view(language::view()); });
  b.add("shortcut_steps",
        [](Call&) -> Result { return capture::chords::to_json(capture::chords::shortcut_steps()); });

  b.add("set_automatic_updates", reads(arg<bool>("on")),
        [](Call& c, bool on) -> Result { return null_or(update::set_automatic_updates(c.app, on)); });
  b.add("set_data_masking", reads(arg<bool>("on")),
        [](Call& c, bool on) -> Result { return null_or(capture::sample::set_data_masking(c.app, on)); });
  b.add("set_crash_reports", reads(arg<bool>("on")),
        [](Call& c, bool on) -> Result { return null_or(report::set_crash_reports(c.app, on)); });
  b.add("set_shortcut_steps", reads(arg<bool>("on")), [](Call& c, bool on) -> Result {
    return capture::chords::to_json(capture::chords::set_shortcut_steps(c.app, on));
  });
  b.add("set_app_language", reads(arg<language::AppLanguage>("chosen")),
        [](Call& c, language::AppLanguage chosen) -> Result {
          BASE_TAKE(view, language::set_app_language(c.app, chosen),
                    [](auto e) { return commands::refusal(e); });
          return language_view(view);
        });

  b.add("reset_permissions",
        [](Call& c) -> Result { return null_or(troubleshoot::reset_permissions(c.app)); });
}

}  // namespace preferences
}  // namespace recorder_core
