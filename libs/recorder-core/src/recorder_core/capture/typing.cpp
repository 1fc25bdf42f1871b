#include "recorder_core/capture/typing.hpp"

#include <utility>

#include "base/log.hpp"
#include "recorder_core/capture/assist/platform.hpp"
#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/step/observe.hpp"

namespace recorder_core::capture::typing {

namespace {

constexpr std::uint64_t kClickGuardMs = 300;  // a change this soon after a click is the click's
constexpr std::uint64_t kKeyWindowMs = 1000;  // a change this soon after a key press was typed
constexpr std::uint64_t kIdleCloseMs = 1500;

std::uint64_t ms_between(std::uint64_t later, std::uint64_t earlier) { return later > earlier ? later - earlier : 0; }

bool is_on(const std::optional<Field>& field, const element::platform::Ax& element) {
  return field && field->element == element;
}

TypedBurst closed(Bursts::Open open) { return TypedBurst{open.again, std::move(open.field)}; }

}  // namespace

// ---- Bursts

std::optional<TypedBurst> Bursts::take(bool keep_closed_field) {
  if (!open) return std::nullopt;
  Open was = std::move(*std::exchange(open, std::nullopt));
  closed_field.reset();
  if (keep_closed_field && focused && *focused == was.field) closed_field = focused;
  return closed(std::move(was));
}

std::optional<TypedBurst> Bursts::focus(std::optional<Field> field) {
  if (focused && field && *focused == *field) return std::nullopt;
  focused = field;
  entered = field;
  clicked = false;
  if (field) {
    if (closed_field && !(*closed_field == *field)) closed_field.reset();
    if (!open || open->field == *field) return std::nullopt;
    return closed(std::move(*std::exchange(open, std::nullopt)));
  }
  if (!open) return std::nullopt;
  closed_field = open->field;
  return closed(std::move(*std::exchange(open, std::nullopt)));
}

std::optional<TypedBurst> Bursts::stop() {
  focused.reset();
  closed_field.reset();
  entered.reset();
  clicked = false;
  last_click.reset();
  last_key.reset();
  if (!open) return std::nullopt;
  return closed(std::move(*std::exchange(open, std::nullopt)));
}

std::optional<TypedBurst> Bursts::idle_close(std::uint64_t now) {
  if (!open || ms_between(now, open->last_change) < kIdleCloseMs) return std::nullopt;
  return take(true);
}

namespace {

bool past_click(const Bursts& b, std::uint64_t now) {
  return !b.last_click || ms_between(now, *b.last_click) >= kClickGuardMs;
}
bool counts(const Bursts& b, const element::platform::Ax& element, std::uint64_t now) {
  return is_on(b.entered, element) || is_on(b.closed_field, element) ||
         (b.last_key && ms_between(now, *b.last_key) <= kKeyWindowMs);
}

}  // namespace

bool Bursts::may_open(const element::platform::Ax& element, std::uint64_t now) const {
  return is_on(focused, element) && past_click(*this, now) && !(open && open->field.element == element) &&
         counts(*this, element, now);
}

std::optional<TypedBurst> Bursts::changed(const element::platform::Ax& element, std::uint64_t now,
                                          std::shared_ptr<const target::press::Stack> stack) {
  if (!is_on(focused, element) || !past_click(*this, now)) return std::nullopt;
  if (open && open->field.element == element) {
    open->last_change = now;
    return std::nullopt;
  }
  if (!counts(*this, element, now)) return std::nullopt;
  std::optional<TypedBurst> was;
  if (open) was = closed(std::move(*std::exchange(open, std::nullopt)));
  const bool again = is_on(closed_field, element);
  closed_field.reset();
  Field field = *focused;
  field.since = now;
  field.stack = std::move(stack);
  open = Open{std::move(field), now, again};
  return was;
}

// ---- Calls from the other threads

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::uint64_t now_ms() {
  const std::int64_t wall = clock_seam().get()->wall_ms();
  return wall > 0 ? static_cast<std::uint64_t>(wall) : 0;
}

void on_key() {
  const std::uint64_t now = now_ms();
  std::lock_guard lock(BURSTS);
  STATE.last_key = now;
}

bool on_click(const std::function<bool(std::optional<TypedBurst>)>& press) {
  const std::uint64_t now = now_ms();
  std::lock_guard lock(BURSTS);
  STATE.closed_field.reset();
  STATE.last_click = now;
  if (STATE.focused) STATE.entered = STATE.focused;
  STATE.clicked = true;
  std::optional<TypedBurst> burst;
  if (STATE.open) burst = closed(std::move(*std::exchange(STATE.open, std::nullopt)));
  return press(std::move(burst));
}

void on_click(const shell::App& app) {
  on_click([&](std::optional<TypedBurst> burst) {
    if (burst) step::observe_typing(app, std::move(*burst));
    return true;
  });
}

element::Read describe_field(const Field& field) {
  element::Read read = element::platform::read_field(field.element);
  if (read.found) return read;
  if (field.first_read) return field.first_read->read;
  return element::Read{};
}

// ---- The watcher's passes

Watcher::Watcher(platform::Observer& observer, std::function<void(TypedBurst)> hand_on,
                 const std::atomic<bool>* stop)
    : observer_(observer), hand_on_(std::move(hand_on)), stop_(stop) {}

Watcher::~Watcher() {
  if (attached_) observer_.detach();
}

void Watcher::hand(std::optional<TypedBurst> burst) {
  if (burst && hand_on_) hand_on_(std::move(*burst));
}

void Watcher::apply_focus(std::optional<Field> field) {
  std::lock_guard lock(BURSTS);
  auto was = STATE.focus(std::move(field));
  // A field focused before watching began was not moved into by the user.
  if (first_) STATE.entered.reset();
  hand(std::move(was));
}

std::optional<Field> Watcher::focused_field() const {
  if (!attached_) return std::nullopt;
  auto app = element::platform::application(*attached_);
  if (!app) return std::nullopt;
  auto focused = assist::platform::focused_element(*app);
  if (!focused) return std::nullopt;
  return platform::as_field(*focused);
}

void Watcher::watch(std::optional<std::int32_t> pid) {
  bool lost = false;
  if (attached_ && attached_ != pid) {
    observer_.detach();
    attached_.reset();
    lost = true;
  }
  if (pid && !attached_) {
    // Attaching: the switches decide from the app's focused element themselves.
    const auto settle = asking_seam().get()->touch(*pid, assist::TypingHint::undecided);
    if (observer_.attach(*pid)) {
      attached_ = pid;
      if (settle) clock_seam().get()->sleep_for(*settle);
      apply_focus(focused_field());
    } else {
      lost = true;
    }
  }
  if (lost && !attached_) apply_focus(std::nullopt);
  KEYBOARD.store(attached_.value_or(0));
  first_ = false;
}

void Watcher::idle_close() {
  const std::uint64_t now = now_ms();
  std::lock_guard lock(BURSTS);
  hand(STATE.idle_close(now));
}

platform::Slice Watcher::slice() {
  if (!attached_) return platform::Slice::dry;
  const platform::Slice ended = observer_.run_slice(notes_, kSlice);
  notes_.reading = true;
  std::vector<platform::Noted> taken = std::exchange(notes_.list, {});
  notes_.reading = false;
  for (const platform::Noted& noted : taken) {
    if (stop_ != nullptr && stop_->load()) break;
    handle(noted);
  }
  return ended;
}

void Watcher::handle(const platform::Noted& noted) {
  if (noted.focus) {
    std::optional<Field> field = platform::as_field(noted.element);
    if (attached_)
      (void)asking_seam().get()->touch(*attached_, field ? assist::TypingHint::yes : assist::TypingHint::no);
    std::lock_guard lock(BURSTS);
    hand(STATE.focus(std::move(field)));
    return;
  }
  value_changed(noted.element);
}

void Watcher::value_changed(const element::platform::Ax& element) {
  bool known = false;
  {
    std::lock_guard lock(BURSTS);
    known = is_on(STATE.focused, element);
  }
  // A change in a field whose focus change never came: it holds the focus now.
  if (!known && attached_) {
    auto field = focused_field();
    if (field && field->element == element) {
      std::lock_guard lock(BURSTS);
      const bool clicked = STATE.clicked;
      auto was = STATE.focus(std::move(field));
      if (!clicked) STATE.entered.reset();
      hand(std::move(was));
    }
  }
  const std::uint64_t now = now_ms();
  bool may = false;
  {
    std::lock_guard lock(BURSTS);
    may = STATE.may_open(element, now);
  }
  // The window stack is costly: taken outside the lock, the decision taken again under it.
  std::shared_ptr<const target::press::Stack> stack;
  if (may) {
    if (auto now_stack = target::press::Stack::now())
      stack = std::make_shared<const target::press::Stack>(std::move(*now_stack));
  }
  std::lock_guard lock(BURSTS);
  hand(STATE.changed(element, now, std::move(stack)));
}

void Watcher::finish() {
  if (attached_) observer_.detach();
  attached_.reset();
  KEYBOARD.store(0);
  std::lock_guard lock(BURSTS);
  hand(STATE.stop());
}

}  // namespace recorder_core::capture::typing
