#include "recorder_core/tray.hpp"

#include <cmath>
#include <mutex>

#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/target.hpp"
#include "recorder_core/flyout.hpp"
#include "recorder_core/main_menu.hpp"
#include "recorder_core/os_words/os_words.hpp"
#include "recorder_core/overlay.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/shortcut.hpp"
#include "recorder_core/update.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::tray {

namespace rec = session::recording;
using shell::tray::Entry;
using shell::tray::TrayMenu;
using Phase = rec::Phase;

namespace {

std::string say(std::string_view key, std::initializer_list<words::Arg> args = {}) {
  return words::t_in(key, language::IN_USE.get(), args);
}

// Every "&" doubled: the shell's label form of one "&".
std::string label_form(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// " " after a line that ends with ".", else ". ".
void join(std::string& line, std::string_view more) {
  line += !line.empty() && line.back() == '.' ? " " : ". ";
  line += more;
}

std::string steps_text(std::uint64_t count) {
  return count == 0 ? say("tray.noStepsYet") : words::tn("tray.steps", count);
}

std::string ready_line(const host::Armed& armed) {
  const std::string guide = cut(armed.guide, 40);
  if (armed.recapture)
    return say("tray.readyRecapture", {{"number", std::to_string(armed.number)}, {"guide", guide}});
  const std::string workspace = cut(armed.workspace, 24);
  return say("tray.readyRecord", {{"guide", guide}, {"workspace", workspace}});
}

std::uint64_t step_count(const rec::SessionSnapshot& s) {
  if (auto* r = std::get_if<session::state::RecordingPhase>(&s.state)) return r->stepCount;
  if (auto* st = std::get_if<session::state::StoppedPhase>(&s.state)) return st->stepCount;
  return 0;
}

bool paused_in(const rec::SessionSnapshot& s) {
  auto* r = std::get_if<session::state::RecordingPhase>(&s.state);
  return r && r->paused;
}

struct RefusalState {
  std::mutex mutex;
  std::optional<Refusal> value;
};
RefusalState& refusal_state() {
  static RefusalState kState;
  return kState;
}

struct HandlesState {
  std::mutex mutex;
  std::optional<Handles> value;
};
HandlesState& handles_state() {
  static HandlesState kState;
  return kState;
}

Entry plain(std::string_view id, std::string label, bool enabled) {
  Entry e;
  e.id = std::string(id);
  e.label = std::move(label);
  e.enabled = enabled;
  return e;
}

Entry check(std::string_view id, std::string label, bool enabled, bool ticked) {
  Entry e = plain(id, std::move(label), enabled);
  e.kind = Entry::Kind::check;
  e.checked = ticked;
  return e;
}

std::optional<std::size_t> index_of(const TrayMenu& menu, std::string_view id) {
  for (std::size_t i = 0; i < menu.size(); ++i)
    if (menu[i].id == id) return i;
  return std::nullopt;
}

// Changes the entry with that id as kept, and on the icon while the menu is attached there.
void change(Handles& h, std::string_view id, const std::function<void(Entry&)>& how) {
  auto i = index_of(h.menu, id);
  if (!i) return;
  Entry e = h.menu[*i];
  how(e);
  if (e == h.menu[*i]) return;
  h.menu[*i] = e;
  if (h.attached) (void)h.tray->set_entry(h.icon, *i, e);
}

// The snapshot and everything read before HANDLES is taken.
struct Read {
  rec::SessionSnapshot snapshot;
  Phase phase = Phase::idle;
  bool counting = false;
  std::string line;
};

Read read_now(const std::optional<std::string>& refusal) {
  Read r;
  r.snapshot = rec::current();
  r.phase = phase_of(r.snapshot);
  r.counting = rec::COUNTING_IN.load(std::memory_order_acquire);
  auto armed = host::links()->armed();
  r.line = menu_line(r.snapshot, refusal, overlay::INSTALLED.load(), r.counting, armed);
  return r;
}

bool target_items_enabled(const Read& r) { return !r.counting && r.phase != Phase::recording; }

void listen_all(const shell::App& app) {
  for (const char* event : {"session://state", "session://step", "session://dropped", "session://countdown",
                            "panel://steps", "target://changed"})
    app.listen(event, [weak = app.weak()](const shell::Json&) {
      if (auto a = weak.lock()) refresh_later(*a);
    });
}

}  // namespace

bool visible_in(const Refusal& r, Phase phase) {
  return (phase == Phase::idle && !r.while_stopped) || (phase == Phase::stopped && r.while_stopped);
}

const Labels& labels() {
  static const Labels kLabels{
      .open = say("tray.open"),
      .quit = say("tray.quit"),
      .pause = say("tray.pause"),
      .resume = say("tray.resume"),
      .finish = say("tray.finish"),
      .reveal = say("tray.reveal"),
      .discard = say("tray.discard"),
      .updates = say("tray.updates"),
      .feedback = say("tray.feedback"),
      .show_steps = say("tray.showSteps"),
      .hide_steps = say("tray.hideSteps"),
      .target_screen = say("tray.targetScreen"),
      .target_app = say("tray.targetApp"),
      .target_window = say("tray.targetWindow"),
      .record_again_menu = say("tray.recordAgain"),
      .counting_item = say("tray.countingItem"),
      .counting_line = say("tray.countingLine"),
      .waiting_line = say("tray.waitingLine"),
      .no_panel_line = say("tray.noPanel"),
      .unreadable_line = say("tray.unreadable"),
      .not_deleted_line = say("tray.notDeleted"),
      .not_ready_line = say("tray.notReady", {{"settings", main_menu::settings_label()}}),
  };
  return kLabels;
}

std::string cut(std::string_view text, std::size_t max) {
  if (base::unicode::count_code_points(text) <= max) return std::string(text);
  std::u32string scalars = base::unicode::decode_lossy(base::unicode::cut_code_points(text, max == 0 ? 0 : max - 1));
  while (!scalars.empty() && base::unicode::is_white_space(scalars.back())) scalars.pop_back();
  return base::unicode::encode(scalars) + "…";
}

Phase phase_of(const rec::SessionSnapshot& snapshot) {
  if (std::holds_alternative<session::state::RecordingPhase>(snapshot.state)) return Phase::recording;
  if (std::holds_alternative<session::state::StoppedPhase>(snapshot.state)) return Phase::stopped;
  return Phase::idle;
}

std::string menu_line(const rec::SessionSnapshot& snapshot, const std::optional<std::string>& refusal,
                      bool overlay_installed, bool counting_in, const std::optional<host::Armed>& armed) {
  const Labels& l = labels();
  const Phase phase = phase_of(snapshot);
  std::string line;
  switch (phase) {
    case Phase::idle:
      if (counting_in)
        line = l.counting_line;
      else if (refusal)
        line = say("tray.couldNotStart", {{"refusal", *refusal}});
      else if (armed)
        line = ready_line(*armed);
      else
        line = say("tray.notRecording");
      break;
    case Phase::recording: {
      const std::string steps = steps_text(step_count(snapshot));
      if (paused_in(snapshot))
        line = say("tray.paused", {{"steps", steps}});
      else if (snapshot.waitingForMacos)
        line = say("tray.waiting", {{"waiting", l.waiting_line}, {"steps", steps}});
      else
        line = say("tray.recording", {{"steps", steps}});
      break;
    }
    case Phase::stopped:
      if (snapshot.damaged) {
        line = l.unreadable_line;
      } else {
        line = say("tray.stopped", {{"steps", steps_text(step_count(snapshot))}});
        if (snapshot.endedBecause) {
          std::string reason = say(rec::tray_word(*snapshot.endedBecause));
          // It opens with a system word written as it reads mid-sentence.
          if (*snapshot.endedBecause == rec::EndReason::diskFull) reason = os_words::capitalised(reason);
          line += ". " + reason;
        }
      }
      if (refusal)
        join(line, say("tray.couldNotStart", {{"refusal", *refusal}}));
      else if (armed && !counting_in)
        join(line, ready_line(*armed));
      break;
  }
  if (!overlay_installed) join(line, l.no_panel_line);
  return line;
}

std::string bar_title(Phase phase, std::uint64_t steps) {
  return phase == Phase::recording ? std::to_string(steps) : std::string();
}

ItemLook record_item(Phase phase, bool counting_in) {
  if (phase != Phase::idle) return {labels().finish, true};
  if (counting_in) return {labels().counting_item, false};
  return {say("tray.start"), true};
}

ItemLook pause_item(Phase phase, bool paused) {
  const bool recording = phase == Phase::recording;
  return {recording && paused ? labels().resume : labels().pause, recording};
}

ItemLook steps_item(Phase phase, bool flyout_open) {
  const bool recording = phase == Phase::recording;
  return {recording && flyout_open ? labels().hide_steps : labels().show_steps, recording};
}

std::expected<void, std::string> install(shell::App& app) {
  const Labels& l = labels();
  const Read r = read_now(std::nullopt);
  const ItemLook record = record_item(r.phase, r.counting);
  const ItemLook pause = pause_item(r.phase, paused_in(r.snapshot));
  const ItemLook steps = steps_item(r.phase, flyout::OPEN.load());
  const bool not_idle = r.phase != Phase::idle;
  const bool targets = target_items_enabled(r);
  const auto kind = capture::target::chosen_kind();
  using K = capture::target::Kind;

  Entry status = plain(STATUS_ID, label_form(r.line), false);
  Entry record_entry = plain(RECORD_ID, record.label, record.enabled);
  Entry record_again = plain(RECORD_AGAIN_ID, l.record_again_menu, true);
  Entry pause_entry = plain(PAUSE_ID, pause.label, pause.enabled);
  if (auto keys = shortcut::keys_if_registered(shortcut::Which::record)) record_entry.accelerator = *keys;
  if (auto keys = shortcut::keys_if_registered(shortcut::Which::pause)) pause_entry.accelerator = *keys;
  const bool stopped = r.phase == Phase::stopped;
  TrayMenu menu{
      status,
      Entry::separator(),
      stopped ? record_again : record_entry,
      pause_entry,
      plain(STEPS_ID, steps.label, steps.enabled),
      plain(DISCARD_ID, l.discard, not_idle),
      plain(REVEAL_ID, l.reveal, not_idle),
      Entry::separator(),
      check(TARGET_SCREEN_ID, l.target_screen, targets, kind == K::screen),
      check(TARGET_APP_ID, l.target_app, targets, kind == K::app),
      check(TARGET_WINDOW_ID, l.target_window, targets, kind == K::window),
      Entry::separator(),
      plain(OPEN_ID, l.open, true),
      plain(SETTINGS_ID, main_menu::settings_label(), true),
      plain(UPDATES_ID, l.updates, update::has_updater()),
      plain(FEEDBACK_ID, l.feedback, true),
      Entry::separator(),
      plain(QUIT_ID, l.quit, true),
  };
  const auto h = host::host();
  if (h->tray_item) {
    Entry item = plain(APP_ITEM_ID, h->tray_item->label ? h->tray_item->label() : std::string(), true);
    auto open = index_of(menu, OPEN_ID);
    menu.insert(open ? menu.begin() + static_cast<std::ptrdiff_t>(*open + 1) : menu.begin(), item);
  }

  auto tray = shell::tray::of(app);
  shell::tray::Icon icon{std::string(ICON_ID), mark(), bar_title(r.phase, step_count(r.snapshot)),
                         tooltip_text(r.line)};
  if (r.phase == Phase::recording) icon.image = recording_icon(paused_in(r.snapshot));
  auto added = tray->add(icon, [weak = app.weak()](const shell::tray::Event& e) {
    auto a = weak.lock();
    if (!a) return;
    using EK = shell::tray::Event::Kind;
    switch (e.kind) {
      case EK::chosen: on_menu(*a, e.entry); break;
      case EK::menu_opened: MENU_OPEN.store(true); break;
      case EK::menu_closed:
        MENU_OPEN.store(false);
        refresh(*a);  // slot 3 waited for the menu to close
        break;
      default: on_tray_event(*a, e); break;
    }
  });
  if (!added) return std::unexpected(added.error());
  // An indicator's host opens the menu by itself: it stays attached for good.
  const bool for_good = tray->menu_opens_itself();
  if (for_good) (void)tray->set_menu(ICON_ID, menu);

  if (auto where = tray->rect(ICON_ID))
    remember_rect(app, SeenRect{LogicalPosition{where->x, where->y}, LogicalSize{where->width, where->height}});

  {
    std::lock_guard lock(handles_state().mutex);
    handles_state().value = Handles{tray, std::string(ICON_ID), std::move(menu), record_entry, record_again,
                                    stopped, for_good};
  }
  listen_all(app);
  return {};
}

void refresh_later(const shell::App& app) {
  (void)app.post([](shell::App& a) { refresh(a); });
}

void refresh(const shell::App& app) {
  (void)app;
  // The refusal first, on its own lock.
  Phase phase = phase_of(rec::current());
  std::optional<std::string> visible;
  {
    std::lock_guard lock(refusal_state().mutex);
    auto& stored = refusal_state().value;
    if (stored && visible_in(*stored, phase))
      visible = stored->line;
    else
      stored.reset();
  }
  const Read r = read_now(visible);
  const ItemLook record = record_item(r.phase, r.counting);
  const ItemLook pause = pause_item(r.phase, paused_in(r.snapshot));
  const ItemLook steps = steps_item(r.phase, flyout::OPEN.load());

  std::lock_guard lock(handles_state().mutex);
  auto& held = handles_state().value;
  if (!held) return;
  Handles& h = *held;
  shell::tray::Icon icon{h.icon, mark(), bar_title(r.phase, step_count(r.snapshot)), tooltip_text(r.line)};
  if (r.phase == Phase::recording) icon.image = recording_icon(paused_in(r.snapshot));
  (void)h.tray->update(icon);
  change(h, STATUS_ID, [&](Entry& e) { e.label = label_form(r.line); });

  // Slot 3 keeps what the open menu shows until it closes.
  const bool wanted = MENU_OPEN.load() ? h.record_again_shown : r.phase == Phase::stopped;
  if (wanted != h.record_again_shown) {
    constexpr std::size_t kSlot = 2;
    const Entry& in = wanted ? h.record_again : h.record;
    if (h.menu.size() > kSlot) {
      h.menu[kSlot] = in;
      if (h.attached) {
        (void)h.tray->remove_entry(h.icon, kSlot);
        (void)h.tray->insert_entry(h.icon, kSlot, in);
      }
    }
    h.record_again_shown = wanted;
  }

  auto set_record = [&](Entry& e) {
    e.label = record.label;
    e.enabled = record.enabled;
  };
  set_record(h.record);
  change(h, RECORD_ID, set_record);
  h.record_again.enabled = r.phase == Phase::stopped;
  change(h, RECORD_AGAIN_ID, [&](Entry& e) { e.enabled = r.phase == Phase::stopped; });
  change(h, PAUSE_ID, [&](Entry& e) {
    e.label = pause.label;
    e.enabled = pause.enabled;
  });
  change(h, STEPS_ID, [&](Entry& e) {
    e.label = steps.label;
    e.enabled = steps.enabled;
  });
  const bool not_idle = rec::PHASE.load() != Phase::idle;
  change(h, DISCARD_ID, [&](Entry& e) { e.enabled = not_idle; });
  change(h, REVEAL_ID, [&](Entry& e) { e.enabled = not_idle; });
  const auto kind = capture::target::chosen_kind();
  const bool targets = target_items_enabled(r);
  using K = capture::target::Kind;
  for (auto [id, k] : {std::pair{TARGET_SCREEN_ID, K::screen}, std::pair{TARGET_APP_ID, K::app},
                       std::pair{TARGET_WINDOW_ID, K::window}})
    change(h, id, [&](Entry& e) {
      e.checked = kind == k;
      e.enabled = targets;
    });
}

void remember(std::optional<std::string> line) {
  const bool stopped = rec::PHASE.load() == Phase::stopped;
  std::lock_guard lock(refusal_state().mutex);
  if (line)
    refusal_state().value = Refusal{std::move(*line), stopped};
  else
    refusal_state().value.reset();
}

std::optional<Refusal> refusal() {
  std::lock_guard lock(refusal_state().mutex);
  return refusal_state().value;
}

void remember_rect(const shell::App& app, const std::optional<SeenRect>& rect) {
  if (!rect) return;
  double scale = 1.0;
  if (auto d = panel::pointer_display(app)) scale = d->scale;
  if (!std::isfinite(scale) || !(scale > 0)) scale = 1.0;
  Rect r;
  std::visit(
      [&](const auto& p) {
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, PhysicalPosition>) {
          r.x = p.x / scale;
          r.y = p.y / scale;
        } else {
          r.x = p.x;
          r.y = p.y;
        }
      },
      rect->position);
  std::visit(
      [&](const auto& s) {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, PhysicalSize>) {
          r.width = s.width / scale;
          r.height = s.height / scale;
        } else {
          r.width = s.width;
          r.height = s.height;
        }
      },
      rect->size);
  std::lock_guard lock(ICON_RECT.mutex);
  ICON_RECT.rect = r;
}

void refresh_icon_rect(const shell::App& app) {
  std::optional<shell::tray::Rect> where;
  {
    std::lock_guard lock(handles_state().mutex);
    auto& h = handles_state().value;
    if (!h) return;
    where = h->tray->rect(h->icon);
  }
  if (where)
    remember_rect(app, SeenRect{LogicalPosition{where->x, where->y}, LogicalSize{where->width, where->height}});
}

void show_shortcuts(const shell::App& app) {
  (void)app;
  std::lock_guard lock(handles_state().mutex);
  auto& held = handles_state().value;
  if (!held) return;
  Handles& h = *held;
  if (auto keys = shortcut::keys_if_registered(shortcut::Which::record)) {
    h.record.accelerator = *keys;
    change(h, RECORD_ID, [&](Entry& e) { e.accelerator = *keys; });
  }
  if (auto keys = shortcut::keys_if_registered(shortcut::Which::pause))
    change(h, PAUSE_ID, [&](Entry& e) { e.accelerator = *keys; });
}

void show_menu(shell::App& app) {
  refresh(app);
  std::shared_ptr<shell::tray::Tray> tray;
  TrayMenu menu;
  {
    std::lock_guard lock(handles_state().mutex);
    auto& h = handles_state().value;
    if (!h) return;
    h->attached = true;
    tray = h->tray;
    menu = h->menu;
  }
  MENU_OPEN.store(true);
  (void)tray->set_menu(ICON_ID, std::move(menu));
  if (app.is_main_thread()) (void)tray->show_menu(ICON_ID);
  (void)tray->set_menu(ICON_ID, std::nullopt);
  {
    std::lock_guard lock(handles_state().mutex);
    if (auto& h = handles_state().value) h->attached = false;
  }
  MENU_OPEN.store(false);
  refresh(app);
}

std::optional<TrayMenu> menu_for_tests() {
  std::lock_guard lock(handles_state().mutex);
  auto& h = handles_state().value;
  if (!h) return std::nullopt;
  return h->menu;
}

void reset_for_tests() {
  {
    std::lock_guard lock(handles_state().mutex);
    handles_state().value.reset();
  }
  {
    std::lock_guard lock(refusal_state().mutex);
    refusal_state().value.reset();
  }
  {
    std::lock_guard lock(ICON_RECT.mutex);
    ICON_RECT.rect.reset();
  }
  MENU_OPEN.store(false);
  MENU_CLICK_UNTIL.store(0);
  run_jobs_inline_for_tests(false);
}

}  // namespace recorder_core::tray
