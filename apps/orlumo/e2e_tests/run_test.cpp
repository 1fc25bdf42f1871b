// A guided run end to end: a guide recorded in the "Orders" window and filed, then run by the
// real program over Orders started again in another theme, place and size. Each step is read
// from the run card's own window, its halo and ring are looked for on the screen, and
// xdotool's presses reach Orders through the card window and move the run on, to its "done"
// card; over Orders without its "Save draft" button, the first step is not found.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "orders_desktop.hpp"
#include "pictures.hpp"
#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "x_windows.hpp"

namespace travoline_orlumo::e2e {
namespace {

namespace fs = std::filesystem;
namespace manifest = recorder_core::session::manifest;
namespace store = recorder_core::session::store;
using namespace std::chrono_literals;
using shell::testing::Picture;
using shell::testing::TopWindow;

constexpr const char* kWord = "Lindqvist";
// The run card page's one element holds everything in its shadow root.
const std::string kShadow = "document.getElementById('root').shadowRoot";

bool near(std::uint32_t rgb, std::uint32_t want, int slack) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((rgb >> shift) & 0xff) - int((want >> shift) & 0xff)) > slack) return false;
  return true;
}

Picture picture_of(const std::vector<std::uint8_t>& rgb) {
  Picture p{kScreenWidth, kScreenHeight, {}};
  p.rgb.reserve(rgb.size() / 3);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    p.rgb.push_back(std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  return p;
}

// A rectangle of the view ({"x", "y", "width", "height"}) as a place; none when it is not one.
std::optional<Place> place_of(const Json& r) {
  if (!r.is_object() || !r["x"].is_number() || !r["width"].is_number()) return std::nullopt;
  return Place{int(std::lround(r["x"].get<double>())), int(std::lround(r["y"].get<double>())),
               int(std::lround(r["width"].get<double>())), int(std::lround(r["height"].get<double>()))};
}

std::string said(const Json& view) {
  if (!view.is_object()) return "no card (" + view.dump() + ")";
  return fmt::format("{} at step {} of {}", view.value("phase", "?"), view["step"].dump(), view["steps"].dump());
}

// The window the window manager says is active; 0 when none.
std::uint32_t active_window(const std::string& display) {
  std::uint32_t id = 0;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!xcb_connection_has_error(c)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
      auto* value = xcb_get_property_reply(
          c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      if (value && xcb_get_property_value_length(value) == 4)
        id = *static_cast<const std::uint32_t*>(xcb_get_property_value(value));
      std::free(value);
    }
    std::free(atom);
  }
  xcb_disconnect(c);
  return id;
}

// Pixels near the accent colour on the band `from` to `to` points outside `r`.
int accent_around(const Picture& screen, const Place& r, int from, int to) {
  int n = 0;
  for (int y = std::max(0, r.y - to); y < std::min(screen.height, r.y + r.height + to); ++y)
    for (int x = std::max(0, r.x - to); x < std::min(screen.width, r.x + r.width + to); ++x) {
      const bool inner = x >= r.x - from && x < r.x + r.width + from && y >= r.y - from && y < r.y + r.height + from;
      if (!inner && near(screen.at(x, y), kAccent, 40)) ++n;
    }
  return n;
}

class GuidedRun : public DesktopCase {
 protected:
  GuidedRun() { options.entry = true; }

  // Asks the driven page until its answer is what `ready` wants (30 s, stretched by the tests'
  // patience); the last answer.
  Json answer_when(const std::string& command, const Json& args, const std::function<bool(const Json&)>& ready) {
    Json last;
    shell::testing::within(30s, [&] {
      last = desktop->invoke(command, args);
      return ready(last);
    });
    return last;
  }

  // Records, in the Orders window as it first stands, a click on Save draft and Ctrl+S, and with
  // `whole` File › Export… and a word typed into Customer too; then files the guide into the
  // program's library as the review window does. The guide's id and its filed steps.
  std::pair<std::string, std::vector<manifest::Step>> recorded(bool whole) {
    auto chose = desktop->invoke("choose_target", {{"pick", {{"kind", "app"}, {"pid", desktop->orders_pid()}}}});
    EXPECT_FALSE(chose.contains("rejected")) << chose.dump();
    auto started = desktop->invoke("start_session");
    EXPECT_EQ(started.value("outcome", ""), "started") << started.dump();
    if (!started.contains("session") || !started["session"]["folder"].is_string()) return {};
    const fs::path recording = started["session"]["folder"].get<std::string>();

    std::size_t n = 0;
    auto press = [&](const Place& at, bool hold = false) {
      EXPECT_EQ(xdotool({"mousemove", std::to_string(at.cx()), std::to_string(at.cy()), hold ? "mousedown" : "click",
                         "1"}),
                0);
      // A menu item acts on the release and closes its menu: held until its step is in.
      EXPECT_EQ(desktop->steps_seen(++n).size(), n) << "no step " << n << " for the press at " << at.cx() << ","
                                                    << at.cy();
      if (hold) {
        EXPECT_EQ(xdotool({"mouseup", "1"}), 0);
      }
    };
    press(desktop->at("button"));
    EXPECT_EQ(xdotool({"key", "ctrl+s"}), 0);
    EXPECT_EQ(desktop->steps_seen(++n).size(), n) << "no step for Ctrl+S";
    if (whole) {
      press(desktop->at("file"));
      EXPECT_TRUE(desktop->menu_opened()) << "the File menu did not open";
      press(desktop->at("export"), true);
      press(desktop->at("entry"));
      EXPECT_EQ(xdotool({"type", "--delay", "40", kWord}), 0);
      EXPECT_EQ(desktop->steps_seen(++n).size(), n) << "no step for the typing";
    }
    auto stopped = desktop->invoke("stop_session");
    EXPECT_EQ(stopped["state"], (Json{{"phase", "stopped"}, {"stepCount", n}})) << stopped.dump();

    // Saving needs the review window's grants: the program comes back driving it.
    EXPECT_TRUE(desktop->terminate_program(recording)) << "the program did not end";
    EXPECT_TRUE(desktop->start_program("main"));
    const Json state = answer_when("save_state", Json::object(), [](const Json& j) { return j.is_object(); });
    EXPECT_EQ(state.value("editing", true), false) << state.dump();
    const Json saved = desktop->invoke("save_to_library", {{"library", nullptr}, {"collection", nullptr}});
    EXPECT_EQ(saved.value("library", ""), "local") << saved.dump();
    const std::string id = saved.value("id", "");
    auto library = store::own_library_root(desktop->data());
    EXPECT_TRUE(library.has_value());
    if (!library || id.empty()) return {};
    library_ = *library / id;
    auto loaded = manifest::parse(bytes_of(library_ / "manifest.json"));
    EXPECT_TRUE(loaded.has_value()) << "the filed manifest does not read";
    if (!loaded) return {};
    return {id, loaded->manifest.steps};
  }

  // The program started again driving the home panel and the run card, Orders started again as
  // `look` says and made active, and the guide `id` run from the home panel; the run card's page
  // is driven from here on. Whether the run started.
  bool run(const std::string& id, const OrdersLook& look) {
    if (!desktop->terminate_program(library_) || !desktop->start_program("home,run-card")) {
      ADD_FAILURE() << "the program did not start again driving home and the run card";
      return false;
    }
    const Json listed = answer_when("library_journeys", Json::object(), [&](const Json& j) {
      return j.is_array() && std::ranges::any_of(j, [&](const Json& g) { return g.value("id", "") == id; });
    });
    if (!listed.is_array() || listed.empty()) {
      ADD_FAILURE() << "the home panel does not list the guide to run: " << listed.dump();
      return false;
    }
    // The home panel shows once after a launch and takes the focus; Orders comes after it.
    const auto pids = desktop->session()->programs();
    shell::testing::within(10s, [&] {
      const auto active = active_window(desktop->display());
      return std::ranges::any_of(shell::testing::top_windows(desktop->display()), [&](const TopWindow& w) {
        return w.id == active && std::ranges::find(pids, w.pid) != pids.end();
      });
    });
    if (!desktop->restart_orders(look)) return false;
    EXPECT_EQ(xdotool({"windowactivate", "--sync", std::to_string(desktop->orders_window())}), 0);
    EXPECT_TRUE(shell::testing::within(5s, [&] { return active_window(desktop->display()) == desktop->orders_window(); }))
        << "Orders is not the active window";
    started_at_ = std::chrono::steady_clock::now();
    const Json started = desktop->invoke("run_guide", {{"library", "local"}, {"id", id}});
    if (started != Json("started")) {
      ADD_FAILURE() << "run_guide answered " << started.dump();
      return false;
    }
    if (!desktop->drive("/run-card.html")) {
      ADD_FAILURE() << "no run card page to drive";
      return false;
    }
    if (!desktop->until(kShadow)) {
      ADD_FAILURE() << "the run card page did not mount";
      return false;
    }
    // Every view the page is told of, and the completion card once it showed, kept in the page.
    const Json kept = desktop->page(
        "(globalThis.__e2e = { views: [], done: null },"
        " new MutationObserver(() => { const c = " + kShadow + ".querySelector('.card[data-phase=\"done\"][data-open]');"
        " if (c && !globalThis.__e2e.done) globalThis.__e2e.done = c.textContent; })"
        ".observe(" + kShadow + ", { subtree: true, childList: true, attributes: true, characterData: true }),"
        " globalThis.__TRAVOLINE_IPC__.listen('run://card', () => globalThis.__TRAVOLINE_IPC__.invoke('run_card', {})"
        ".then((v) => globalThis.__e2e.views.push(v))).then(() => true))");
    EXPECT_EQ(kept, (Json{{"ok", true}})) << kept.dump();
    return true;
  }

  // The run card's view now: the page's "run_card" answer.
  Json card() { return desktop->invoke("run_card"); }
  // Waits (20 s, stretched by the tests' patience) for a view `ready` wants; the last one read.
  Json card_when(const std::function<bool(const Json&)>& ready, std::chrono::milliseconds limit = 20s) {
    Json last;
    shell::testing::within(limit, [&] { return ready(last = card()); });
    return last;
  }
  static bool at_step(const Json& view, const std::string& phase, int step) {
    return view.is_object() && view.value("phase", "") == phase && view["step"] == Json(step);
  }

  // The run card's window and where it stands: the program's window covering the whole display.
  std::optional<TopWindow> card_window() {
    const auto pids = desktop->session()->programs();
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && w.width == kScreenWidth && w.height == kScreenHeight &&
          std::ranges::find(pids, w.pid) != pids.end())
        return w;
    return std::nullopt;
  }

  // A rectangle of the first element `css` selects in the card page's shadow root, in card
  // coordinates; none while there is no such element.
  std::optional<Place> in_card(const std::string& css) {
    return place_of(desktop->value("(() => { const e = " + kShadow + ".querySelector(" + Json(css).dump() +
                                   "); if (!e) return null; const b = e.getBoundingClientRect();"
                                   " return { x: b.left, y: b.top, width: b.width, height: b.height }; })()"));
  }
  Json text_in_card(const std::string& css) {
    return desktop->value(kShadow + ".querySelector(" + Json(css).dump() + ")?.textContent ?? null");
  }

  // The screen and the run card's page as they are, as `name`-screen.png and `name`-card.png.
  void pictures(const std::string& name) {
    desktop->page("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(shell::testing::save_png(name + "-screen", picture_of(desktop->grab())).has_value());
    EXPECT_TRUE(shell::testing::screenshot(*desktop->session(), name + "-card").has_value());
  }

  // The card shows step `n` on `control`: its target on the control's place, the halo around it
  // and the accent line drawn on the screen around the halo.
  void shows(int n, const Place& control, const std::string& picture = "") {
    SCOPED_TRACE(fmt::format("step {}", n));
    std::optional<Place> target;
    const Json view = card_when([&](const Json& v) {
      target = place_of(v.is_object() ? v["target"] : Json());
      return at_step(v, "showing", n) && target && std::abs(target->x + origin_.x - control.x) <= 2 &&
             std::abs(target->y + origin_.y - control.y) <= 2 && std::abs(target->width - control.width) <= 2 &&
             std::abs(target->height - control.height) <= 2;
    });
    ASSERT_TRUE(at_step(view, "showing", n) && target)
        << said(view) << ", the control at " << control.x << "," << control.y << " " << control.width << "x"
        << control.height;
    EXPECT_NEAR(target->x + origin_.x, control.x, 2) << view.dump();
    EXPECT_NEAR(target->y + origin_.y, control.y, 2) << view.dump();
    EXPECT_NEAR(target->width, control.width, 2) << view.dump();
    EXPECT_NEAR(target->height, control.height, 2) << view.dump();

    // The halo glides there: the target grown by 6 on every side.
    const Place halo_wanted{target->x - 6, target->y - 6, target->width + 12, target->height + 12};
    std::optional<Place> halo;
    EXPECT_TRUE(shell::testing::within(10s, [&] {
      halo = in_card(".halo[data-shown]");
      return halo && std::abs(halo->x - halo_wanted.x) <= 1 && std::abs(halo->y - halo_wanted.y) <= 1 &&
             std::abs(halo->width - halo_wanted.width) <= 1 && std::abs(halo->height - halo_wanted.height) <= 1;
    })) << "the halo stands at "
        << (halo ? fmt::format("{},{} {}x{}", halo->x, halo->y, halo->width, halo->height) : "nowhere")
        << ", not around the target grown by 6";

    // Its line on the screen: the accent colour 13 to 16 points outside the control, some of it
    // all round (the band runs 10 to 16 for the glow's edge).
    const Place on_screen{control.x, control.y, control.width, control.height};
    int accent = 0;
    Picture screen;
    EXPECT_TRUE(shell::testing::within(10s, [&] {
      screen = picture_of(desktop->grab());
      accent = accent_around(screen, on_screen, 10, 16);
      return accent >= on_screen.width + on_screen.height;
    })) << accent << " accent pixels on the ring around the control";
    if (!picture.empty()) pictures(picture);
  }

  // A user's press there with xdotool, held with `hold` until `moved_on` holds.
  void press(const Place& at, const std::function<bool(const Json&)>& moved_on, bool hold = false) {
    ASSERT_EQ(xdotool({"mousemove", std::to_string(at.cx()), std::to_string(at.cy())}), 0);
    ASSERT_EQ(xdotool({hold ? "mousedown" : "click", "1"}), 0);
    const Json view = card_when(moved_on);
    if (hold) {
      EXPECT_EQ(xdotool({"mouseup", "1"}), 0);
    }
    ASSERT_TRUE(moved_on(view)) << "the press at " << at.cx() << "," << at.cy() << " left the run at " << said(view);
  }

  // Where the card window stands: the display's origin in global points.
  bool found_card_window() {
    std::optional<TopWindow> w;
    if (!shell::testing::within(20s, [&] { return (w = card_window()).has_value(); })) return false;
    card_id_ = w->id;
    origin_ = Place{w->x, w->y, w->width, w->height};
    return true;
  }

  fs::path library_;  // the filed guide's folder
  std::chrono::steady_clock::time_point started_at_;
  Place origin_;
  std::uint32_t card_id_ = 0;
};

TEST_F(GuidedRun, EveryStepIsShownOnItsControlAndTheUsersPressesTakeTheRunToItsEnd) {
  const auto [id, steps] = recorded(true);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(steps.size(), 6u);
  for (const auto& s : steps) {
    ASSERT_TRUE(s.app.has_value()) << s.title;
    EXPECT_EQ(s.app->key.value_or(""), kOrdersEntry) << s.title << ": the step names another app";
  }

  // Elsewhere, larger and in another theme: every control stands somewhere else now.
  ASSERT_TRUE(run(id, {.frame = Place{640, 260, 1000, 640}, .theme = "HighContrast"}));
  ASSERT_TRUE(found_card_window()) << "no run card window over the display";
  const Place button = desktop->at("button"), file = desktop->at("file"), entry = desktop->at("entry");
  ASSERT_GT(button.x, 400) << "Orders did not move";

  shows(1, button, "first-step");
  press(button, [](const Json& v) { return v.is_object() && v["step"] == Json(2); });
  EXPECT_TRUE(desktop->told("saved")) << "the click did not reach Orders";

  // The chord: held down, then let go.
  Json view = card_when([](const Json& v) { return at_step(v, "told", 2); });
  ASSERT_TRUE(at_step(view, "told", 2)) << said(view);
  EXPECT_FALSE(view["keys"].empty()) << view.dump();
  ASSERT_EQ(xdotool({"keydown", "ctrl+s"}), 0);
  view = card_when([](const Json& v) { return v.is_object() && (v.value("keysDone", false) || v["step"] != Json(2)); });
  EXPECT_EQ(xdotool({"keyup", "ctrl+s"}), 0);
  ASSERT_TRUE(view.is_object() && (view.value("keysDone", false) || view["step"] != Json(2))) << said(view);

  shows(3, file);
  press(file, [](const Json& v) { return v.is_object() && v["step"] == Json(4); });
  ASSERT_TRUE(desktop->menu_opened()) << "the click on File did not open its menu";
  const Place item = desktop->at("export");
  shows(4, item, "menu-step");
  press(item, [](const Json& v) { return v.is_object() && v["step"] == Json(5); }, true);
  EXPECT_TRUE(desktop->told("exported")) << "the press on Export… did not reach Orders";

  shows(5, entry);
  press(entry, [](const Json& v) { return v.is_object() && v["step"] == Json(6); });
  shows(6, entry);
  EXPECT_EQ(card().value("typing", false), true);
  ASSERT_EQ(xdotool({"type", "--delay", "40", kWord}), 0);
  const auto typed = std::chrono::steady_clock::now();
  EXPECT_TRUE(desktop->told(std::string("customer ") + kWord)) << "the word did not reach Orders' Customer field";
  // The step ends once the typing rested 1.5 s.
  view = card_when([](const Json& v) { return !at_step(v, "showing", 6); });
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_GE(ended - typed, 1400ms) << said(view);

  // The completion card, pictured as soon as it shows, for it closes itself 2.6 s later.
  const Json came = desktop->page(fmt::format(
      "new Promise((done) => {{ const until = Date.now() + {};"
      " const look = () => (globalThis.__e2e.done || Date.now() > until) ? done(!!globalThis.__e2e.done)"
      " : setTimeout(look, 10); look(); }})",
      std::chrono::duration_cast<std::chrono::milliseconds>(20s * shell::testing::patience()).count()));
  ASSERT_EQ(came, (Json{{"ok", true}})) << "the completion card never showed: " << said(card());
  EXPECT_TRUE(shell::testing::save_png("done-screen", picture_of(desktop->grab())).has_value());
  // A closed window's page draws no more: then there is no picture of it to take. On a busy
  // machine the card may close itself while it is being pictured.
  const bool pictured = shell::testing::viewable(desktop->display(), card_id_) &&
                        shell::testing::screenshot(*desktop->session(), "done-card").has_value();
  if (!pictured) {
    EXPECT_FALSE(shell::testing::viewable(desktop->display(), card_id_))
        << "the completion card was not pictured";
    fmt::print(stderr, "the completion card closed before its page was pictured\n");
  }
  const Json completion = desktop->value("globalThis.__e2e.done");
  EXPECT_TRUE(completion.is_string() && completion.get<std::string>().find("Journey complete") != std::string::npos)
      << completion.dump();
  // The run's last view, as the page was told of it.
  const Json views = desktop->value("globalThis.__e2e.views");
  const auto last = std::ranges::find_if(views, [](const Json& v) { return v.is_object() && v["phase"] == "done"; });
  ASSERT_NE(last, views.end()) << "no done view came: " << views.dump();
  EXPECT_EQ((*last)["steps"], Json(6));
  EXPECT_EQ((*last)["step"], Json(nullptr));
  // It closes itself: no view, and the card's window gone from the screen.
  EXPECT_TRUE(shell::testing::within(15s, [&] { return card().is_null(); })) << said(card());
  EXPECT_TRUE(shell::testing::within(10s, [&] { return !shell::testing::viewable(desktop->display(), card_id_); }))
      << "the run card's window stayed on the screen";
}

TEST_F(GuidedRun, AStepWhoseControlIsGoneIsNotFoundAndSkipped) {
  const auto [id, steps] = recorded(false);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(steps.size(), 2u);

  ASSERT_TRUE(run(id, {.save = false}));
  ASSERT_TRUE(found_card_window()) << "no run card window over the display";
  const Json view = card_when([](const Json& v) { return at_step(v, "notFound", 1); });
  ASSERT_TRUE(at_step(view, "notFound", 1)) << said(view);
  EXPECT_GE(std::chrono::steady_clock::now() - started_at_, 3s) << "not found before its three seconds";
  for (const Json& v : desktop->value("globalThis.__e2e.views"))
    if (v.is_object() && v.value("phase", "") != "notFound") {
      EXPECT_TRUE(v["phase"] == "loading" || v["phase"] == "looking") << said(v);
    }
  EXPECT_TRUE(view["shot"].is_string() && view["shot"].get<std::string>().starts_with("qxrun://")) << view.dump();

  // The card says so, with the recorded screenshot served over "qxrun", the way to point the
  // control out, and Skip.
  EXPECT_TRUE(desktop->until(kShadow + ".querySelector('.card[data-open] .card-note-text')?.textContent === " +
                             Json("Couldn't find this step's element here.").dump()))
      << text_in_card(".card").dump();
  EXPECT_TRUE(desktop->until("(() => { const i = " + kShadow +
                             ".querySelector('.card[data-open] .shot-image');"
                             " return i && i.src.startsWith('qxrun:') && i.complete && i.naturalWidth > 0; })()"))
      << "the step's screenshot does not show";
  EXPECT_EQ(text_in_card(".card .card-action"), Json("Point out the right element"));
  EXPECT_EQ(text_in_card(".dock .dock-next"), Json("Skip"));
  pictures("not-found");

  // A real click on Skip: the window takes it once the pointer is over the dock.
  const auto skip = in_card(".dock[data-shown] .dock-next");
  ASSERT_TRUE(skip.has_value()) << "no Skip in the dock";
  const Place at{skip->x + origin_.x, skip->y + origin_.y, skip->width, skip->height};
  ASSERT_EQ(xdotool({"mousemove", std::to_string(at.cx()), std::to_string(at.cy())}), 0);
  EXPECT_TRUE(shell::testing::within(5s, [&] { return shell::testing::input_rectangles(desktop->display(), card_id_)
                                                          .value_or(0) > 0; }))
      << "the card's window still lets the pointer through over its dock";
  ASSERT_EQ(xdotool({"click", "1"}), 0);
  const Json next = card_when([](const Json& v) { return v.is_object() && v["step"] == Json(2); });
  EXPECT_EQ(next["step"], Json(2)) << "the click on Skip did not reach the card: " << said(next);
  EXPECT_EQ(next.value("phase", ""), "told") << said(next);
}

}  // namespace
}  // namespace travoline_orlumo::e2e
