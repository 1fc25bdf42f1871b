#include "recorder_core/journey/find.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/element/internal/test_desk.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/target/platform/fake.hpp"
#include "recorder_core/capture/windows.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/journey/find/platform/fake.hpp"

namespace recorder_core::journey::find {
namespace {

using capture::element::platform::Raw;
using capture::element::testing::Desk;
using capture::step_check::Identifier;
using capture::step_check::Label;
using Attrs = std::vector<std::pair<std::string, Raw>>;

constexpr std::int32_t kPid = 4242;
constexpr std::int32_t kOther = 4343;
constexpr std::int32_t kOwn = 1;
constexpr const char* kBundle = "com.example.letters";

Attrs at(Rect r, Attrs more = {}) {
  more.emplace_back(Desk::frame_pos(r.x, r.y));
  more.emplace_back(Desk::frame_size(r.width, r.height));
  return more;
}
Attrs titled(std::string title, Rect r, Attrs more = {}) {
  more.emplace_back("AXTitle", std::move(title));
  return at(r, std::move(more));
}

// An app with one focused window, frontmost and regular; the tree is the case's.
struct Fixture {
  Desk elements;
  platform::FakeDesk desk;
  std::shared_ptr<capture::target::platform::FakeWorkspace> workspace =
      std::make_shared<capture::target::platform::FakeWorkspace>();
  base::Seam<capture::target::platform::Workspace>::Scoped scoped_workspace =
      capture::target::platform::workspace_seam().scoped(workspace);
  capture::element::Ax app = *elements.fake->application(kPid);
  capture::element::Ax window =
      elements.node("AXWindow", at({100, 100, 800, 600}, {{"AXSubrole", std::string("AXStandardWindow")}}), app, kPid);

  capture::element::Ax bar = window;  // the menu bar, once there is one

  Fixture() {
    capture::windows::testing::pretend_own_pid(kOwn);
    elements.fake->set(app, "AXFocusedWindow", window);
    desk.set_running(kBundle, kPid);
    desk.set_frontmost(kPid);
    regular(true);
  }
  ~Fixture() { capture::windows::testing::pretend_own_pid(0); }
  void regular(bool is) {
    workspace->set_processes({{kPid, {.name = "Letters", .bundle = kBundle, .regular = is}},
                              {kOther, {.name = "Other", .bundle = "com.example.other"}}});
  }
  capture::element::Ax node(std::string role, Attrs attrs, const capture::element::Ax& parent) {
    return elements.node(std::move(role), std::move(attrs), parent, kPid);
  }
  capture::element::Ax button(std::string title, Rect r, const capture::element::Ax& parent, Attrs more = {}) {
    return node("AXButton", titled(std::move(title), r, std::move(more)), parent);
  }
  // A group of its own for a candidate "Send": a text before it, other buttons beside it, a
  // section heading (its title element) and a help text.
  capture::element::Ax candidate(Rect r, std::optional<std::string> near, std::vector<std::string> beside,
                                 std::optional<std::string> section = std::nullopt,
                                 std::optional<std::string> help = std::nullopt) {
    auto group = node("AXGroup", {}, window);
    if (near) node("AXStaticText", titled(*near, {r.x, r.y - 20, 60, 16}), group);
    Attrs more;
    if (section) more.emplace_back("AXTitleUIElement", node("AXStaticText", titled(*section, {0, 0, 60, 16}), window));
    if (help) more.emplace_back("AXHelp", *help);
    auto send = button("Send", r, group, more);
    double x = r.x + r.width + 10;
    for (const auto& b : beside) button(b, {x += 50, r.y, 40, 20}, group);
    return send;
  }
  // An open menu from the bar item "File", its items under it.
  capture::element::Ax file_menu() {
    bar = node("AXMenuBar", at({0, 0, 1280, 24}), app);
    node("AXMenuBarItem", titled("Apple", {0, 0, 30, 24}), bar);
    auto file = node("AXMenuBarItem", titled("File", {40, 0, 40, 24}, {{"AXSelected", true}}), bar);
    return node("AXMenu", at({40, 24, 200, 300}), file);
  }
};

std::vector<std::string> fingerprints(std::vector<std::string> labels) {
  for (auto& l : labels) l = capture::element::fingerprint(l);
  return labels;
}

payload::Step step_by(std::optional<By> by, std::optional<By> by_label = std::nullopt) {
  payload::Step step;
  step.app_key = kBundle;
  step.by = std::move(by);
  step.by_label = std::move(by_label);
  return step;
}

const By kSend = Label{"AXButton", "send"};
const Stop kGoOn = [] { return false; };

struct Expect {
  enum Kind { found, closed, absent, away, waits, not_found, alikes } kind;
  std::optional<Rect> rect = std::nullopt;      // found
  std::vector<Rect> rects = {};                 // alikes
  std::optional<std::size_t> reveal = std::nullopt;
  std::optional<std::optional<Rect>> area = std::nullopt;  // found, when checked
};

void expect_look(const Look& look, const Expect& e) {
  EXPECT_EQ(look.reveal, e.reveal);
  switch (e.kind) {
    case Expect::found: {
      const auto* f = std::get_if<Look::Found>(&look.kind);
      ASSERT_NE(f, nullptr) << "kind " << look.kind.index();
      if (e.rect) {
        EXPECT_EQ(f->rect, *e.rect);
      }
      if (e.area) {
        EXPECT_EQ(f->area, *e.area);
      }
      EXPECT_EQ(f->pid, kPid);
      break;
    }
    case Expect::closed:
      EXPECT_TRUE(std::holds_alternative<Look::Closed>(look.kind)) << look.kind.index();
      break;
    case Expect::absent:
      EXPECT_TRUE(std::holds_alternative<Look::Absent>(look.kind)) << look.kind.index();
      break;
    case Expect::away:
      EXPECT_TRUE(std::holds_alternative<Look::Away>(look.kind)) << look.kind.index();
      break;
    case Expect::waits: {
      const auto* w = std::get_if<Look::Wait>(&look.kind);
      ASSERT_NE(w, nullptr) << look.kind.index();
      EXPECT_GT(w->duration, base::clock::Duration::zero());
      EXPECT_LE(w->duration, capture::assist::kSettle);
      break;
    }
    case Expect::not_found:
      EXPECT_EQ(look.kind, Look::Kind(Look::NotFound{kPid})) << look.kind.index();
      break;
    case Expect::alikes:
      EXPECT_EQ(look.kind, Look::Kind(Look::LookAlikes{e.rects, kPid})) << look.kind.index();
      break;
  }
}

struct Case {
  std::string what;
  std::function<payload::Step(Fixture&)> set_up;
  Expect expect;
  std::optional<std::size_t> reads = std::nullopt;  // batched element reads, when checked
};

const Rect kA{200, 200, 40, 20};
const Rect kB{200, 300, 100, 50};

std::vector<Case> cases() {
  std::vector<Case> all;
  auto add = [&](Case c) { all.push_back(std::move(c)); };

  // Before any element is read.
  add({"installed, not running: closed",
       [](Fixture& f) {
         f.desk.stop_running(kBundle);
         f.desk.set_known(kBundle);
         return step_by(kSend);
       },
       {Expect::closed}, 0});
  add({"unknown bundle: absent",
       [](Fixture& f) {
         f.desk.stop_running(kBundle);
         return step_by(kSend);
       },
       {Expect::absent}, 0});
  add({"a regular app behind another: away",
       [](Fixture& f) {
         f.desk.set_frontmost(kOther);
         return step_by(kSend);
       },
       {Expect::away}, 0});
  add({"this program itself: not found",
       [](Fixture& f) {
         capture::windows::testing::pretend_own_pid(kPid);
         f.button("Send", kA, f.window);
         return step_by(kSend);
       },
       {Expect::not_found}, 0});
  add({"switches just turned on: a wait",
       [](Fixture& f) {
         UNDER_WAY = true;
         f.button("Send", kA, f.window);
         return step_by(kSend);
       },
       {Expect::waits}});
  add({"an app that is not regular is searched behind another, under its app element",
       [](Fixture& f) {
         f.regular(false);
         f.desk.set_frontmost(kOther);
         f.button("Send", kA, f.window);
         return step_by(kSend);
       },
       {Expect::found, kA}});

  // Steps without a way.
  add({"no way and no typing role", [](Fixture& f) {
         f.node("AXTextField", at(kA), f.window);
         return step_by(std::nullopt);
       },
       {Expect::not_found}});
  add({"a typing role and one such field", [](Fixture& f) {
         auto step = step_by(std::nullopt);
         step.typing_role = "AXTextField";
         auto group = f.node("AXGroup", {}, f.window);
         f.node("AXTextField", at(kA), group);
         f.node("AXTextArea", at(kB), group);
         return step;
       },
       {Expect::found, kA}});
  add({"a typing role and two such fields", [](Fixture& f) {
         auto step = step_by(std::nullopt);
         step.typing_role = "AXTextField";
         f.node("AXTextField", at(kA), f.window);
         f.node("AXTextField", at(kB), f.window);
         return step;
       },
       {Expect::alikes, std::nullopt, {}}});

  // Scoring look-alikes.
  add({"one candidate wins though its section differs", [](Fixture& f) {
         auto step = step_by(kSend);
         step.context.section = "Billing";
         f.candidate(kA, std::nullopt, {}, "Shipping");
         return step;
       },
       {Expect::found, kA}});
  add({"scores 5 and 3: the first wins", [](Fixture& f) {
         auto step = step_by(kSend);
         step.description = "Click Send: it sends the letter now.";
         step.context.siblings = fingerprints({"a", "b", "c", "d"});
         step.context.near = capture::element::fingerprint("To");
         f.candidate(kB, std::nullopt, {}, std::nullopt, "Sends the letter");  // 3, found first
         f.candidate(kA, "To", {"a"});                                        // 4 + 4 x 1/4
         return step;
       },
       {Expect::found, kA}});
  add({"scores 5 and 3.5: look-alikes", [](Fixture& f) {
         auto step = step_by(kSend);
         step.target_size = payload::Size{100, 50};
         step.context.siblings = fingerprints({"a", "b", "c", "d"});
         step.context.near = capture::element::fingerprint("To");
         f.candidate(kB, std::nullopt, {"a", "b"});  // 4 x 2/4 + 1.5 for its size
         f.candidate(kA, "To", {"a"});               // 5
         return step;
       },
       {Expect::alikes, std::nullopt, {kB, kA}}});
  add({"scores 1.4 and 0: look-alikes", [](Fixture& f) {
         auto step = step_by(kSend);
         std::vector<std::string> twenty;
         for (int i = 1; i <= 20; ++i) twenty.push_back("s" + std::to_string(i));
         step.context.siblings = fingerprints(twenty);
         f.candidate(kA, std::nullopt, {"s1", "s2", "s3", "s4", "s5", "s6", "s7"});  // 4 x 7/20
         f.candidate(kB, std::nullopt, {});
         return step;
       },
       {Expect::alikes, std::nullopt, {kA, kB}}});
  add({"equal scores: look-alikes", [](Fixture& f) {
         auto step = step_by(kSend);
         step.description = "sends the letter";
         f.candidate(kA, std::nullopt, {}, std::nullopt, "Sends the letter");
         f.candidate(kB, std::nullopt, {}, std::nullopt, "Sends the letter");
         return step;
       },
       {Expect::alikes, std::nullopt, {kA, kB}}});
  add({"the one candidate kept wins at 0", [](Fixture& f) {
         auto step = step_by(kSend);
         step.context.siblings = fingerprints({"x"});
         f.candidate(kA, std::nullopt, {}, "Other");  // a section where none was recorded
         f.candidate(kB, std::nullopt, {});
         return step;
       },
       {Expect::found, kB}});
  add({"ten candidates: the first eight", [](Fixture& f) {
         auto group = f.node("AXGroup", {}, f.window);
         for (int i = 0; i < 10; ++i) f.button("Send", {10.0 + 50 * i, 400, 40, 20}, group);
         return step_by(kSend);
       },
       {Expect::alikes, std::nullopt, [] {
          std::vector<Rect> eight;
          for (int i = 0; i < 8; ++i) eight.push_back({10.0 + 50 * i, 400, 40, 20});
          return eight;
        }()}});
  add({"the fallback label when the identifier finds nothing", [](Fixture& f) {
         f.button("Send", kA, f.window, {{"AXIdentifier", std::string("old-send")}});
         return step_by(Identifier{"AXButton", "send-button"}, kSend);
       },
       {Expect::found, kA}});

  // Menus.
  add({"a menu title with an ellipsis, in the bar's open menu", [](Fixture& f) {
         auto step = step_by(Label{"AXMenuItem", "save as"});
         step.surface = payload::Surface::menu;
         auto menu = f.file_menu();
         f.node("AXMenuItem", titled("Open", {40, 30, 200, 20}), menu);
         f.node("AXMenuItem", titled("SAVE AS \u2026\u2026", kA), menu);
         return step;
       },
       {Expect::found, kA, {}, std::nullopt, std::optional<Rect>(Rect{40, 24, 200, 300})}});
  for (auto [items, found] : {std::pair{63, false}, std::pair{50, true}}) {
    add({"a menu search examining " + std::to_string(8 + 8 * items) + " children",
         [items](Fixture& f) {
           auto step = step_by(Label{"AXMenuItem", "deep"});
           step.surface = payload::Surface::menu;
           auto menu = f.file_menu();
           for (int i = 0; i < 8; ++i) {
             auto item = f.node("AXMenuItem", titled("More " + std::to_string(i), {40, 30, 200, 20}), menu);
             auto sub = f.node("AXMenu", at({240, 30, 200, 300}), item);
             for (int j = 0; j < items; ++j)
               f.node("AXMenuItem", titled(i == 7 && j == items - 1 ? "Deep" : "Item", kA), sub);
           }
           return step;
         },
         {found ? Expect::found : Expect::not_found, found ? std::optional(kA) : std::nullopt}});
  }
  add({"a menu-bar item: the bar's own items only", [](Fixture& f) {
         auto step = step_by(Label{"AXMenuBarItem", "view"});
         step.surface = payload::Surface::menu;
         auto menu = f.file_menu();
         f.node("AXMenuBarItem", titled("View", kA), f.bar);
         // Deeper than a bar's items: never looked at.
         f.node("AXMenuBarItem", titled("View", kB), menu);
         return step;
       },
       {Expect::found, kA}});
  add({"a menu item in a submenu, and none a submenu further down", [](Fixture& f) {
         auto step = step_by(Label{"AXMenuItem", "deep"});
         step.surface = payload::Surface::menu;
         auto menu = f.file_menu();
         auto more = f.node("AXMenuItem", titled("More", {40, 30, 200, 20}), menu);
         auto sub = f.node("AXMenu", at({240, 30, 200, 300}), more);
         f.node("AXMenuItem", titled("Deep", kA), sub);
         auto further = f.node("AXMenuItem", titled("Further", {240, 60, 200, 20}), sub);
         auto sub2 = f.node("AXMenu", at({440, 30, 200, 300}), further);
         auto deeper = f.node("AXMenuItem", titled("Deeper", {440, 30, 200, 20}), sub2);
         f.node("AXMenuItem", titled("Deep", kB), f.node("AXMenu", at({640, 30, 200, 300}), deeper));
         return step;
       },
       {Expect::found, kA}});
  add({"a pop-up menu under the pointer", [](Fixture& f) {
         auto step = step_by(Label{"AXMenuItem", "copy"});
         step.surface = payload::Surface::menu;
         auto holder = f.node("AXGroup", {}, f.window);
         auto menu = f.node("AXMenu", at({300, 300, 120, 80}), holder);
         auto copy = f.node("AXMenuItem", titled("Copy", {300, 300, 120, 20}), menu);
         f.elements.fake->hit_list({{capture::element::Rect{300, 300, 120, 20}, copy}});
         f.desk.set_pointer({{290, 310}});  // just off the item: a point around it lands on "Copy"
         return step;
       },
       {Expect::found, Rect{300, 300, 120, 20}, {}, std::nullopt, std::optional<Rect>(Rect{300, 300, 120, 80})}});
  add({"no menu open and none under the pointer", [](Fixture& f) {
         auto step = step_by(Label{"AXMenuItem", "copy"});
         step.surface = payload::Surface::menu;
         f.node("AXMenuItem", titled("Copy", kA), f.window);
         return step;
       },
       {Expect::not_found}});

  // Dialogs.
  add({"a dialog step in an ordinary window without sheets", [](Fixture& f) {
         auto step = step_by(kSend);
         step.surface = payload::Surface::dialog;
         f.button("Send", kA, f.window);
         return step;
       },
       {Expect::not_found}});
  add({"a dialog step in a sheet of the window", [](Fixture& f) {
         auto step = step_by(kSend);
         step.surface = payload::Surface::dialog;
         f.button("Send", kB, f.window);
         f.button("Send", kA, f.node("AXSheet", at({150, 150, 400, 300}), f.window));
         return step;
       },
       {Expect::found, kA}});
  add({"a dialog step in a dialog window", [](Fixture& f) {
         auto step = step_by(kSend);
         step.surface = payload::Surface::dialog;
         auto dialog = f.node("AXWindow", at({150, 150, 400, 300}, {{"AXSubrole", std::string("AXDialog")}}), f.app);
         f.elements.fake->set(f.app, "AXFocusedWindow", dialog);
         f.button("Send", kA, dialog);
         return step;
       },
       {Expect::found, kA, {}, std::nullopt, std::optional<Rect>(Rect{150, 150, 400, 300})}});

  // Repairs.
  add({"the repair's own control", [](Fixture& f) {
         auto step = step_by(kSend);
         step.repair = payload::Repair{.by = Label{"AXButton", "post"}, .by_label = {}, .context = {}, .size = {}, .reveal = {}};
         f.button("Post", kA, f.window);
         return step;
       },
       {Expect::found, kA}});
  add({"the last reveal click found: its index", [](Fixture& f) {
         auto step = step_by(kSend);
         step.repair = payload::Repair{.by = Label{"AXButton", "post"}, .by_label = {}, .context = {}, .size = {},
                                       .reveal = {{.by = Label{"AXButton", "more"}, .by_label = {}, .context = {}, .name = {}},
                                                  {.by = Label{"AXButton", "actions"}, .by_label = {}, .context = {}, .name = {}}}};
         f.button("More", kB, f.window);
         f.button("Actions", kA, f.window);
         return step;
       },
       {Expect::found, kA, {}, std::size_t{1}}});
  add({"a menu-bar reveal is searched in the window", [](Fixture& f) {
         auto step = step_by(kSend);
         step.repair = payload::Repair{.by = Label{"AXButton", "post"}, .by_label = {}, .context = {}, .size = {},
                                       .reveal = {{.by = Label{"AXMenuBarItem", "file"}, .by_label = {}, .context = {}, .name = {}}}};
         f.file_menu();
         return step;
       },
       {Expect::not_found}});
  add({"a repaired menu item under the menu of a reveal click", [](Fixture& f) {
         auto step = step_by(kSend);
         step.repair = payload::Repair{.by = Label{"AXMenuItem", "export"}, .by_label = {}, .context = {}, .size = {},
                                       .reveal = {{.by = Label{"AXButton", "format"}, .by_label = {}, .context = {}, .name = {}}}};
         auto popup = f.button("Format", kB, f.window);
         f.node("AXMenuItem", titled("Export", kA), f.node("AXMenu", at({200, 350, 100, 40}), popup));
         return step;
       },
       {Expect::found, kA}});
  add({"look-alikes of the step's own search outlast the repair's misses", [](Fixture& f) {
         auto step = step_by(kSend);
         step.repair = payload::Repair{.by = Label{"AXButton", "post"}, .by_label = {}, .context = {}, .size = {}, .reveal = {}};
         f.button("Send", kA, f.window);
         f.button("Send", kB, f.window);
         return step;
       },
       {Expect::alikes, std::nullopt, {kA, kB}}});
  return all;
}

TEST(LookFully, Cases) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(capture::assist::TOUCHED.mutex);
      capture::assist::TOUCHED.value = {};
    }
    Fixture f;
    auto step = c.set_up(f);
    const std::size_t before = f.elements.fake->reads();
    auto look = look_fully(f.desk, step, kGoOn);
    UNDER_WAY = false;
    expect_look(look, c.expect);
    if (c.reads) {
      EXPECT_EQ(f.elements.fake->reads() - before, *c.reads);
    }
  }
  std::lock_guard lock(capture::assist::TOUCHED.mutex);
  capture::assist::TOUCHED.value = {};
}

TEST(LookFully, AStopEndsTheSearchUnderWay) {
  Fixture f;
  f.button("Send", kA, f.window);
  auto look = look_fully(f.desk, step_by(kSend), [] { return true; });
  EXPECT_EQ(look.kind, Look::Kind(Look::NotFound{kPid}));
}

TEST(LookFully, TheFoundElementIsTheControl) {
  Fixture f;
  auto send = f.button("Send", kA, f.window);
  auto look = look_fully(f.desk, step_by(kSend), kGoOn);
  const auto* found = std::get_if<Look::Found>(&look.kind);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->element == send);
  EXPECT_EQ(found->area, (Rect{100, 100, 800, 600}));
}

TEST(FindWords, BareTitles) {
  struct Case {
    std::string_view label, bare;
  };
  const Case cases[] = {{"Save As\u2026", "save as"}, {" Save  As \u2026\u2026", "save as"}, {"Open", "open"},
                        {"\u2026", ""},                {"Wait\u2026 more", "wait\u2026 more"}};
  for (const auto& c : cases) EXPECT_EQ(bare(c.label), c.bare) << c.label;
}

TEST(FindDesk, BringingTheFinderForwardAlsoReopensIt) {
  struct Case {
    std::string bundle;
    bool reopens;
  };
  const Case cases[] = {{"com.apple.finder", true}, {"COM.Apple.Finder", true}, {kBundle, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundle);
    platform::FakeDesk desk;
    desk.bring_forward(c.bundle);
    EXPECT_EQ(desk.forwarded(), std::vector<std::string>{c.bundle});
    EXPECT_EQ(desk.opened(), c.reopens ? std::vector<std::string>{c.bundle} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace recorder_core::journey::find
