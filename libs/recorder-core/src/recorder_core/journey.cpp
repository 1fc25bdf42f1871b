#include "recorder_core/journey.hpp"

#include <cmath>
#include <deque>
#include <memory>
#include <system_error>

#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/capture/tap.hpp"
#include "recorder_core/home.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/journey/dock_blur.hpp"
#include "recorder_core/journey/driver.hpp"
#include "recorder_core/journey/typing.hpp"
#include "recorder_core/pane_card.hpp"
#include "recorder_core/panel.hpp"
#include "recorder_core/scheme_path.hpp"
#include "recorder_core/schemes.hpp"
#include "recorder_core/spotlight.hpp"

namespace recorder_core::journey {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPresses = 16;
constexpr std::size_t kTaps = 32;
constexpr std::size_t kNotices = 64;
constexpr base::clock::Duration kTurnWait = 33ms;
constexpr base::clock::Duration kFollowEvery = 16ms;
constexpr base::clock::Duration kTwoEscapes = 1500ms;
constexpr std::uint8_t kRunHolder = 2;
constexpr std::size_t kMostHitAreas = 8;
// The page's corner radii: the card's, the dock's, and the halo's line (3 points wide, drawn
// from 13 to 16 points around its target).
constexpr double kCardRadius = 12;
constexpr double kDockRadius = 14;
constexpr double kHaloOuter = 16, kHaloOuterRadius = 22;
constexpr double kHaloInner = 13, kHaloInnerRadius = 19;

struct Shared {
  std::mutex mutex;
  Live live;
};
Shared& shared() {
  static Shared s;
  return s;
}

std::atomic<int> THREADS{0};

// Starts a thread of the run that counts as alive until its body returns.
std::optional<std::jthread> run_thread(std::string name, std::function<void(std::stop_token)> body) {
  THREADS.fetch_add(1);
  auto counted = [body = std::move(body)](std::stop_token stop) {
    struct Done {
      ~Done() { THREADS.fetch_sub(1); }
    } done;
    body(std::move(stop));
  };
  auto thread = threads_seam().get()->spawn(std::move(name), std::move(counted));
  if (!thread) THREADS.fetch_sub(1);
  return thread;
}

void close_presses(Live& live) {
  if (live.presses) live.presses->close();
  live.presses.reset();
}

}  // namespace

void follow_once(const shell::App& app, Follow& f) {
  auto at = panel::pointer(app);
  if (!at) return;
  const bool on = on_the_overlays_controls(at->x, at->y);
  auto window = app.window(kCardLabel);
  if (f.on != on) {
    f.on = on;
    if (window) (void)window->set_ignore_cursor_events(!on);
  }
  if (on) {
    std::optional<Rect> frame;
    {
      auto live = LIVE.lock();
      frame = live->card_frame;
    }
    if (!frame) return;
    const std::pair<long, long> local{std::lround(at->x - frame->x), std::lround(at->y - frame->y)};
    if (f.sent == local) return;
    f.sent = local;
    if (window) (void)window->eval(fmt::format("window.__qxRunPointer?.({}, {})", local.first, local.second));
  } else if (f.sent) {
    f.sent.reset();
    if (window) (void)window->eval("window.__qxRunPointer?.(null, null)");
  }
}

namespace {

void follow(shell::WeakApp weak, std::uint64_t generation) {
  auto& clock = *clock_seam().get();
  Follow f;
  while (GENERATION.load() == generation) {
    {
      auto app = weak.lock();
      if (!app) return;
      follow_once(*app, f);
    }
    clock.sleep_for(kFollowEvery);
  }
}

void drive(shell::App app, std::uint64_t generation, std::shared_ptr<host::ArmedRun> armed,
           std::shared_ptr<base::threads::Channel<CardPress>> presses, std::optional<Display> display) {
  struct Leave {
    ~Leave() {
      capture::assist::restore_all();
      UNDER_WAY = false;
    }
  } leave;
  auto opened = std::move(*armed).open(app);
  if (!opened) return finish(app, generation, opened.error(), std::nullopt);
  auto& clock = *clock_seam().get();
  auto senses = senses_seam().get();

  auto taps = std::make_shared<base::threads::Channel<capture::tap::Press>>(kTaps);
  auto tap = capture::tap::platform::open_with(app, taps);
  if (!tap) base::log::warning("a guided run hears no clicks: the event tap did not open");
  auto notices = std::make_shared<base::threads::Channel<typing::Noticed>>(kNotices);
  auto watch = typing::open(notices);

  Driver::Start s{.app = app,
                  .generation = generation,
                  .guide = opened->guide,
                  .run_guide = opened->services,
                  .senses = senses,
                  .clock = &clock,
                  .taps = taps,
                  .notices = notices,
                  .observe = [w = watch.get()](std::int32_t pid) {
                    if (w) w->observe(pid);
                  },
                  .card_display = display};
  s.ahead_requests = std::make_shared<base::threads::Channel<AheadRequest>>(1);
  s.ahead_answers = std::make_shared<base::threads::Channel<AheadAnswer>>(4);
  auto ahead = run_thread("guided-run-ahead", [senses, guide = opened->guide, generation, &clock,
                                               requests = s.ahead_requests, answers = s.ahead_answers](std::stop_token) {
    look_ahead_thread(senses, guide, generation, clock, requests, answers);
  });
  auto ahead_requests = s.ahead_requests;
  if (!ahead) s.ahead_requests.reset(), s.ahead_answers.reset();

  Driver driver(std::move(s));
  driver.begin();
  std::deque<CardPress> queued;
  while (GENERATION.load() == generation) {
    for (CardPress p : queued) driver.press(p);
    queued.clear();
    driver.turn();
    if (driver.ended()) break;
    if (auto p = presses->recv_until(clock, clock.now() + kTurnWait))
      queued.push_back(*p);
    else if (presses->closed())
      break;
  }
  ahead_requests->close();
  if (ahead && ahead->joinable()) ahead->join();
  watch.reset();
  tap = {};
  std::optional<DoneFacts> done;
  if (driver.run().stage.kind() == state::Stage::Kind::Done)
    done = DoneFacts{opened->guide->title, opened->guide->steps.size()};
  finish(app, generation, std::nullopt, done);
}

}  // namespace

void tell_card(const shell::App& app) {
  app.emit_to(kCardLabel, "run://card", nullptr);
  reshape(app);
  // Showing it again puts it back above a menu opened over it meanwhile.
  app.post([](shell::App& a) {
    if (auto card = a.window(kCardLabel); card && card->is_visible()) (void)card->show();
  });
}

LiveLock::Held LiveLock::lock() const {
  auto& s = shared();
  return Held(std::unique_lock(s.mutex), s.live);
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

std::optional<std::jthread> Threads::spawn(std::string name, std::function<void(std::stop_token)> body) {
  try {
    return base::threads::spawn(std::move(name), std::move(body));
  } catch (const std::system_error& e) {
    base::log::warning("a run's thread could not start: {}", e.what());
    return std::nullopt;
  }
}

base::Seam<Threads>& threads_seam() {
  static base::Seam<Threads> seam([] { return std::make_shared<Threads>(); });
  return seam;
}

std::string new_id() { return base::ids::random_id(); }

std::string shot_url(std::string_view id) { return fmt::format("{}://localhost/{}", schemes::kRunShot, id); }

RunStart start(const shell::App& app) {
  if (!capture::permissions::permission_state().accessibility) return RunStart::accessibility;
  std::unique_ptr<host::ArmedRun> armed;
  {
    auto held = session::recording::RECORDING.lock();
    if (session::recording::under_way()) return RunStart::recording;
    if (UNDER_WAY.load()) return RunStart::running;
    armed = host::links()->take_for_run();
    if (!armed) return RunStart::gone;
    UNDER_WAY = true;
  }
  auto presses = std::make_shared<base::threads::Channel<CardPress>>(kPresses);
  const std::uint64_t generation = GENERATION.fetch_add(1) + 1;

  std::vector<Display> displays;
  for (auto& [primary, d] : pane_card::displays(app)) displays.push_back(d);
  std::optional<payload::Point> pointer;
  if (auto at = panel::pointer(app)) pointer = payload::Point{at->x, at->y};
  const auto display = display_at(displays, pointer);

  {
    auto live = LIVE.lock();
    close_presses(*live);
    live->presses = presses;
    RunCardView loading;
    loading.guide = armed->title();
    if (display) loading.area = area_of(*display);
    live->view = std::move(loading);
    live->shot.reset();
    live->hit_areas.clear();
    live->dock.reset();
    live->shot_open = false;
    live->last_escape.reset();
  }
  home::hide(app);
  pane_card::hide(app);
  app_window::minimize_all(app);
  if (display) apply_on_main(app, generation, {display->frame.x, display->frame.y, display->frame.width,
                                               display->frame.height});
  spotlight::hold(app, kRunHolder, true);
  tell_card(app);

  // Both threads end on their own once the run is no longer current.
  if (auto pointer = run_thread("guided-run-pointer",
                                [weak = app.weak(), generation](std::stop_token) { follow(weak, generation); }))
    pointer->detach();
  auto driver = run_thread("guided-run", [app, generation, armed = std::shared_ptr<host::ArmedRun>(std::move(armed)),
                                          presses, display](std::stop_token) {
    drive(app, generation, armed, presses, display);
  });
  if (!driver) {
    UNDER_WAY = false;
    finish(app, generation, payload::Problem::unreachable, std::nullopt);
    return RunStart::gone;
  }
  driver->detach();
  return RunStart::started;
}

RunStart start_run(const shell::App& app) {
  auto done = base::tasks::runtime()->run_blocking([app] { return start(app); });
  return done ? *done : RunStart::gone;
}

void hide(const shell::App& app) {
  base::log::debug("journey::hide");
  GENERATION.fetch_add(1);
  {
    auto live = LIVE.lock();
    close_presses(*live);
    live->view.reset();
    live->shot.reset();
    live->icon.reset();
    live->card_frame.reset();
    live->hit_areas.clear();
    live->dock.reset();
    live->shot_open = false;
    live->last_escape.reset();
  }
  reshape(app);
  if (auto card = app.window(kCardLabel)) {
    (void)card->set_ignore_cursor_events(true);
    (void)card->hide();
  }
  spotlight::hold(app, kRunHolder, false);
}

void finish(const shell::App& app, std::uint64_t generation, std::optional<payload::Problem> problem,
            std::optional<DoneFacts> done) {
  if (GENERATION.load() != generation) return;
  std::string title;
  std::optional<Area> area;
  {
    auto live = LIVE.lock();
    if (live->view) {
      title = live->view->guide;
      area = live->view->area;
    }
  }
  if (!problem && !done) return hide(app);
  RunCardView final_view;
  if (done) {
    final_view.phase = Phase::done;
    final_view.guide = done->title;
    final_view.steps = done->steps;
  } else {
    final_view.phase = Phase::problem;
    final_view.guide = title;
    final_view.problem = problem;
  }
  final_view.area = area;
  {
    auto live = LIVE.lock();
    if (GENERATION.load() != generation) return;
    close_presses(*live);
    live->view = std::move(final_view);
    live->shot.reset();
  }
  spotlight::hold(app, kRunHolder, false);
  tell_card(app);
}

void escape(const shell::App& app) {
  std::shared_ptr<base::threads::Channel<CardPress>> presses;
  CardPress press = CardPress::escape;
  bool close_shot = false;
  {
    auto live = LIVE.lock();
    if (live->shot_open) {
      live->shot_open = false;
      close_shot = true;
    } else {
      const auto now = clock_seam().get()->now();
      if (live->last_escape && now - *live->last_escape <= kTwoEscapes) {
        live->last_escape.reset();
        press = CardPress::stop;
      } else {
        live->last_escape = now;
      }
      presses = live->presses;
    }
  }
  if (close_shot) {
    if (auto card = app.window(kCardLabel)) (void)card->eval("window.__qxRunCloseShot?.()");
  } else if (presses) {
    (void)presses->try_send(press);
  }
}

void run_press(const shell::App& app, CardPress press) {
  if (press == CardPress::escape) return;
  std::shared_ptr<base::threads::Channel<CardPress>> presses;
  {
    auto live = LIVE.lock();
    presses = live->presses;
  }
  if (presses) {
    (void)presses->try_send(press == CardPress::close ? CardPress::stop : press);
  } else if (press == CardPress::close || press == CardPress::stop) {
    hide(app);
  }
}

std::optional<RunCardView> run_card() {
  auto live = LIVE.lock();
  return live->view;
}

bool on_the_overlays_controls(double x, double y) {
  auto live = LIVE.lock();
  if (!live->card_frame) return false;
  const double lx = x - live->card_frame->x, ly = y - live->card_frame->y;
  for (const auto& r : live->hit_areas)
    if (r.x <= lx && lx <= r.x + r.width && r.y <= ly && ly <= r.y + r.height) return true;
  return false;
}

void apply_on_main(const shell::App& app, std::uint64_t generation, const Rect& frame) {
  {
    auto live = LIVE.lock();
    live->card_frame = frame;
  }
  app.post([generation, frame](shell::App& a) {
    if (GENERATION.load() != generation) return;
    auto card = prepare(a, frame);
    if (!card) return;
    panel::place(*card, {frame.x, frame.y, frame.width, frame.height});
    if (!card->is_visible()) (void)card->show();
  });
}

std::optional<shell::Window> prepare(shell::App& app, const Rect& frame) {
  if (auto card = app.window(kCardLabel)) return card;
  auto built = panel::build(app, panel::PanelSpec{std::string(kCardLabel), "run-card.html", "Travoline", frame.width,
                                                  frame.height, 0, panel::PanelLook::plain, true, true});
  if (!built) {
    base::log::warning("the run card could not be made: {}", built.error());
    return std::nullopt;
  }
  (void)built->set_ignore_cursor_events(true);
  return *built;
}

namespace {

bool sound(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
         r.width >= 0 && r.height >= 0;
}

}  // namespace

bool run_hit_areas(const shell::App& app, const std::vector<Rect>& areas, const std::optional<Rect>& dock,
                   bool screenshot) {
  std::vector<Rect> kept;
  for (const auto& r : areas) {
    if (kept.size() == kMostHitAreas) break;
    if (sound(r)) kept.push_back(r);
  }
  const std::optional<Rect> present = dock && sound(*dock) ? dock : std::nullopt;
  bool move = false;
  {
    auto live = LIVE.lock();
    live->hit_areas = std::move(kept);
    move = live->dock != present || live->shot_open != screenshot;
    live->dock = present;
    live->shot_open = screenshot;
  }
  reshape(app);
  if (!move) return false;
  app.post([present, screenshot](shell::App& a) {
    if (auto card = a.window(kCardLabel)) dock_blur::place(*card, present, screenshot);
  });
  return true;
}

std::optional<shell::WindowShape> card_shape(const Live& live) {
  if (live.shot_open) return std::nullopt;
  shell::WindowShape shape;
  for (const Rect& r : live.hit_areas)
    shape.areas.push_back({r.x, r.y, r.width, r.height, live.dock == r ? kDockRadius : kCardRadius});
  const auto& view = live.view;
  if (view && view->phase != Phase::problem && view->target &&
      (view->target->width != 0 || view->target->height != 0)) {
    const Rect& t = *view->target;
    auto grown = [&](double by, double radius) {
      return shell::RoundedRect{t.x - by, t.y - by, t.width + 2 * by, t.height + 2 * by, radius};
    };
    shape.rings.push_back({grown(kHaloOuter, kHaloOuterRadius), grown(kHaloInner, kHaloInnerRadius)});
  }
  return shape;
}

void reshape(const shell::App& app) {
  // Read on the main thread, so cuts are set in the order the changes came.
  app.post([](shell::App& a) {
    auto card = a.window(kCardLabel);
    if (!card) return;
    std::optional<shell::WindowShape> shape;
    {
      auto live = LIVE.lock();
      shape = card_shape(*live);
      if (live->shaped && *live->shaped == shape) return;
      live->shaped = shape;
    }
    (void)card->set_shape(std::move(shape));
  });
}

shell::Response serve_shot(shell::App&, const shell::Request& request) {
  const std::string_view id = request_path(request.url);
  shell::Response found{200, {}, {}};
  std::string_view media_type;
  {
    auto live = LIVE.lock();
    if (live->shot && !live->shot->id.empty() && live->shot->id == id) {
      found.body = live->shot->bytes;
      media_type = live->shot->media_type;
    } else if (live->icon && live->icon->shot && live->icon->id == id) {
      found.body = live->icon->shot->bytes;
      media_type = live->icon->shot->media_type;
    } else {
      return shell::Response{404, {}, {}};
    }
  }
  found.headers = {{"Content-Type", std::string(media_type)}, {"Cache-Control", "no-store"}};
  return found;
}

namespace {

base::json::Result<CardPress> read_press(const base::json::Value& v) {
  static const auto kRead = [] {
    std::vector<std::pair<std::string_view, CardPress>> names;
    for (const auto& [press, name] : base::names_table<CardPress>.entries) names.emplace_back(name, press);
    return base::json::enum_of<CardPress>(std::move(names));
  }();
  return kRead(v);
}

}  // namespace

void register_commands(commands::Bodies& b) {
  using commands::arg;
  using commands::reads;
  b.add_type<CardPress>("CardPress", read_press);
  b.add_type<Rect>("Rect", base::json::read<Rect>);
  b.add("start_run", [](commands::Call& c) -> commands::Result {
    return base::json::Value(std::string(code(start_run(c.app))));
  });
  b.add("run_card", [](commands::Call&) -> commands::Result {
    auto view = run_card();
    return view ? json_of(*view) : base::json::Ordered();
  });
  b.add("run_press", reads(arg<CardPress>("press")), [](commands::Call& c, CardPress press) -> commands::Result {
    run_press(c.app, press);
    return base::json::Value(nullptr);
  });
  b.add("run_hit_areas",
        reads(arg<std::vector<Rect>>("areas"), arg<std::optional<Rect>>("dock"), arg<bool>("screenshot")),
        [](commands::Call& c, const std::vector<Rect>& areas, const std::optional<Rect>& dock,
           bool screenshot) -> commands::Result {
          (void)run_hit_areas(c.app, areas, dock, screenshot);
          return base::json::Value(nullptr);
        });
}

void end_at_exit(const shell::App& app) {
  hide(app);
  // The threads stop at their next check of the generation; a look in flight ends within its
  // limit.
  for (int i = 0; i < 200 && THREADS.load() > 0; ++i) std::this_thread::sleep_for(10ms);
}

void reset_for_tests() {
  GENERATION.fetch_add(1);
  UNDER_WAY = false;
  auto live = LIVE.lock();
  close_presses(*live);
  *live = Live{};
}

int threads_for_tests() { return THREADS.load(); }

}  // namespace recorder_core::journey
