// The review window over a real recording: clicks in the "Orders" window recorded and stopped,
// the program ended by SIGTERM, and a second run that reopens the recording at launch and is
// worked through xdotool, each edit read back from the manifest: from the keyboard (choosing,
// moving, renaming, a text step, deleting, discarding), and with the picture tools, the AI
// polish of a provider on this computer and the save panel into the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "orders_desktop.hpp"
#include "orlumo_ai/testing/http_server.hpp"
#include "pictures.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace travoline_orlumo::e2e {
namespace {

namespace fs = std::filesystem;
namespace frame = recorder_core::capture::frame;
namespace store = recorder_core::session::store;
using namespace std::chrono_literals;

// The recording's manifest once `ready` holds for it (10 s at most), else the last one read.
Json manifest_when(const fs::path& recording, const std::function<bool(const Json&)>& ready) {
  Json last;
  const auto until = std::chrono::steady_clock::now() + 30s;
  do {
    last = Json::parse(bytes_of(recording / "manifest.json"), nullptr, false);
    if (!last.is_discarded() && ready(last)) return last;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  return last;
}

// The value at `pointer` ("/steps/0/rename"), or null where the manifest has none (yet).
Json at(const Json& doc, const std::string& pointer) {
  const Json::json_pointer p(pointer);
  return doc.contains(p) ? doc.at(p) : Json();
}

std::vector<std::uint64_t> seqs_of(const Json& manifest) {
  std::vector<std::uint64_t> out;
  if (manifest.is_object() && manifest.contains("steps"))
    for (const auto& s : manifest["steps"]) out.push_back(s.value("seq", std::uint64_t(0)));
  return out;
}

// A frame file decoded at the display's size; empty when it does not decode.
std::optional<frame::Grabbed> decoded(const fs::path& file) {
  const std::string webp = bytes_of(file);
  auto got = frame::Grabbed::decoded({reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()}, kScreenWidth,
                                     kScreenHeight, {0, 0, double(kScreenWidth), double(kScreenHeight)}, 1);
  if (!got) return std::nullopt;
  return std::move(*got);
}

// Sum of squared steps between neighbouring pixels over a rectangle: sharp text has many, a
// blur few.
double edges(const frame::Grabbed& g, const Place& r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x + 1; x < r.x + r.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double(g.pixels[(std::size_t(y) * g.width + x) * 4 + c]) -
                         g.pixels[(std::size_t(y) * g.width + x - 1) * 4 + c];
        sum += d * d;
      }
  return sum;
}

// The webp files of a folder, by name.
std::set<std::string> frames_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".webp") out.insert(e.path().filename().string());
  return out;
}

// The answer of an OpenAI-compatible server to one polish: new titles for steps by their place
// (1-based) in the list sent.
std::string polish_answer(const std::vector<std::pair<int, std::string>>& titles) {
  Json suggestions = Json::array();
  for (const auto& [at, title] : titles)
    suggestions.push_back({{"action", "update"},
                           {"targetStepIndex", at},
                           {"preview", {{"title", title}, {"body", title + "."}, {"stepType", "STANDARD"}}},
                           {"rationale", "clearer"},
                           {"confidence", "high"}});
  const Json content = {{"suggestions", suggestions}};
  const Json answer = {{"choices", Json::array({{{"message", {{"content", content.dump()}}}}})}};
  return orlumo_ai::testing::HttpServer::reply("200 OK", answer.dump(), "Content-Type: application/json\r\n");
}

class Review : public DesktopCase {
 protected:
  // What the page says: a script expression's value.
  Json ask(const std::string& expression) { return desktop->value(expression); }
  // Waits (30 s at most unless told) for the page's expression to be true.
  bool until(const std::string& expression, std::chrono::milliseconds deadline = 30s) {
    return desktop->until(expression, deadline);
  }
  void key(const std::string& keys) { ASSERT_EQ(xdotool({"key", "--clearmodifiers", keys}), 0) << keys; }
  // Presses Tab until `css` has the focus; whether it came.
  bool tab_to(const std::string& css) {
    const std::string there = "document.activeElement?.matches(" + Json(css).dump() + ")";
    for (int i = 0; i < 40; ++i) {
      if (ask("!!" + there) == Json(true)) return true;
      if (xdotool({"key", "Tab"}) != 0) return false;
      std::this_thread::sleep_for(30ms);
    }
    return ask("!!" + there) == Json(true);
  }
  // Pictures the window once the page has drawn what it shows now.
  bool picture(std::uint32_t window, const std::string& name) {
    ask("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))");
    std::this_thread::sleep_for(300ms);
    return shell::testing::grab_window(desktop->display(), window, name).has_value();
  }
  std::optional<shell::testing::TopWindow> review_window() {
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.viewable && (w.title == "Review recording" || w.title == "Edit guide")) return w;
    return std::nullopt;
  }

  // Records a click on each of `controls` in the Orders window, stops, ends the program and
  // starts it again driving the review window, which reopens the recording; the recording's
  // folder and its seqs. The review window is then in front, the home panel gone.
  std::pair<fs::path, std::vector<std::uint64_t>> reopened(const std::vector<std::string>& controls) {
    auto chose = desktop->invoke("choose_target", {{"pick", {{"kind", "app"}, {"pid", desktop->orders_pid()}}}});
    EXPECT_FALSE(chose.contains("rejected")) << chose.dump();
    auto started = desktop->invoke("start_session");
    EXPECT_EQ(started.value("outcome", ""), "started") << started.dump();
    if (!started.contains("session")) return {};
    const fs::path recording = started["session"]["folder"].get<std::string>();
    std::size_t n = 0;
    for (const auto& control : controls) {
      const Place at = desktop->at(control);
      EXPECT_EQ(xdotool({"mousemove", std::to_string(at.cx()), std::to_string(at.cy()), "click", "1"}), 0);
      EXPECT_EQ(desktop->steps_seen(++n).size(), n) << "no step for the click on " << control;
    }
    auto stopped = desktop->invoke("stop_session");
    EXPECT_EQ(stopped["state"], (Json{{"phase", "stopped"}, {"stepCount", controls.size()}})) << stopped.dump();
    const std::vector<std::uint64_t> recorded = seqs_of(manifest_when(recording, [&](const Json& m) {
      return at(m, "/steps").size() == controls.size();
    }));
    EXPECT_EQ(recorded.size(), controls.size());

    EXPECT_TRUE(desktop->terminate_program(recording)) << "the program did not end on SIGTERM";
    EXPECT_TRUE(desktop->start_program("main"));
    EXPECT_TRUE(until("document.querySelectorAll('[data-row^=\"step-\"]').length === " + std::to_string(controls.size())))
        << "the reopened recording is not on the page";
    window = review_window();
    EXPECT_TRUE(window.has_value()) << "the review window does not show";
    if (!window) return {};
    // The home panel shows once after a launch and takes the focus; the keys below are for the
    // review window, so it goes first (it hides when the review window takes the focus).
    auto home = [&]() -> std::optional<shell::testing::TopWindow> {
      for (auto& w : shell::testing::top_windows(desktop->display()))
        if (w.viewable && w.pid == window->pid && w.id != window->id) return w;
      return std::nullopt;
    };
    for (int i = 0; i < 50 && !home(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(xdotool({"windowactivate", "--sync", std::to_string(window->id)}), 0);
    for (int i = 0; i < 50 && home(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(xdotool({"mousemove", std::to_string(window->x + 60), std::to_string(window->y + 60)}), 0);
    return {recording, recorded};
  }

  // Where a point of the first element `css` selects is on the screen: (fx, fy) are fractions
  // of its box. The page fills the window below its menu bar.
  std::optional<Place> on_screen(const std::string& css, double fx = 0.5, double fy = 0.5) {
    if (!until("document.querySelector(" + Json(css).dump() + ")")) return std::nullopt;
    const Json r = ask("(() => { const e = document.querySelector(" + Json(css).dump() +
                       "); if (!e) return null; const b = e.getBoundingClientRect();"
                       " return [b.left, b.top, b.width, b.height, innerWidth, innerHeight]; })()");
    if (!r.is_array() || !window) return std::nullopt;
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.id == window->id) window = w;
    const double left = window->x + (window->width - r[4].get<double>()) + r[0].get<double>();
    const double top = window->y + (window->height - r[5].get<double>()) + r[1].get<double>();
    return Place{int(left + fx * r[2].get<double>()), int(top + fy * r[3].get<double>()), 1, 1};
  }
  // A user's click there.
  void press(const std::string& css, double fx = 0.5, double fy = 0.5) {
    auto at = on_screen(css, fx, fy);
    ASSERT_TRUE(at.has_value()) << css << " is not on the page";
    ASSERT_EQ(xdotool({"mousemove", std::to_string(at->x), std::to_string(at->y), "click", "1"}), 0) << css;
  }
  // A user's drag over the picture from (ax, ay) to (bx, by), in fractions of the picture.
  void drag_on_picture(double ax, double ay, double bx, double by) {
    auto a = on_screen(".picture-frame", ax, ay);
    auto b = on_screen(".picture-frame", bx, by);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(xdotool({"mousemove", std::to_string(a->x), std::to_string(a->y), "mousedown", "1"}), 0);
    for (int i = 1; i <= 4; ++i)
      ASSERT_EQ(xdotool({"mousemove", std::to_string(a->x + (b->x - a->x) * i / 4), std::to_string(a->y + (b->y - a->y) * i / 4)}), 0);
    ASSERT_EQ(xdotool({"mouseup", "1"}), 0);
  }
  void type(const std::string& text) { ASSERT_EQ(xdotool({"type", "--delay", "20", text}), 0) << text; }

  std::optional<shell::testing::TopWindow> window;
};

TEST_F(Review, AReopenedRecordingIsReviewedFromTheKeyboard) {
  const auto [recording, recorded] = reopened({"button", "label", "button"});
  ASSERT_EQ(recorded.size(), 3u);

  // Keys first: the first row takes the focus, Down chooses step 2.
  ASSERT_TRUE(tab_to("[data-row=\"step-0\"]"));
  key("Down");
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-1' && "
                    "document.querySelector('[aria-current=step]')?.dataset.row === 'step-1'"));
  // Alt+Up moves it; the manifest on disk has the new order.
  key("alt+Up");
  const std::vector<std::uint64_t> moved{recorded[1], recorded[0], recorded[2]};
  EXPECT_EQ(seqs_of(manifest_when(recording, [&](const Json& m) { return seqs_of(m) == moved; })), moved);
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-0'"));

  // The step's name: Tab to it, Enter, a new name, Enter; the manifest keeps the override as
  // the step's "rename".
  ASSERT_TRUE(tab_to(".review-step-heading .review-editable"));
  key("Return");
  ASSERT_TRUE(until("document.activeElement?.matches('input.review-field')"));
  ASSERT_EQ(xdotool({"type", "--delay", "20", "Send the order"}), 0);
  key("Return");
  const Json renamed = manifest_when(recording, [](const Json& m) {
    return at(m, "/steps/0/rename") == Json("Send the order");
  });
  EXPECT_EQ(at(renamed, "/steps/0/rename"), Json("Send the order")) << at(renamed, "/steps/0").dump();
  ASSERT_TRUE(until("document.querySelector('[data-row=\"step-0\"]').textContent.includes('Send the order')"));

  // A text step from the menu after the first step, with its typed title.
  ASSERT_TRUE(tab_to("[data-group=\"0\"] > .review-insert .review-insert-button"));
  key("Return");
  ASSERT_TRUE(until("document.activeElement?.getAttribute('role') === 'menuitem'"));
  key("Return");
  ASSERT_TRUE(until("document.querySelector('.review-text-detail')"));
  ASSERT_TRUE(tab_to(".review-text-detail .review-step-heading .review-editable"));
  key("Return");
  ASSERT_TRUE(until("document.activeElement?.matches('input.review-field')"));
  key("ctrl+a");
  ASSERT_EQ(xdotool({"type", "--delay", "20", "Check the total"}), 0);
  key("Return");
  const Json titled = manifest_when(recording, [](const Json& m) {
    return m.dump().find("Check the total") != std::string::npos;
  });
  EXPECT_NE(titled.dump().find("Check the total"), std::string::npos) << titled.dump();
  ASSERT_TRUE(until("document.querySelector('.review-text-row')?.textContent.includes('Check the total')"));
  // The review with its rail and detail.
  EXPECT_TRUE(picture(window->id, "review"));

  // Delete on a row, Tab to the sheet's Delete, Enter: two steps left.
  ASSERT_TRUE(tab_to(".review-text-row[tabindex=\"0\"]"));
  key("Up");
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-0'"));
  key("Down");
  ASSERT_TRUE(until("document.activeElement?.dataset.row === 'step-1'"));
  key("Delete");
  ASSERT_TRUE(until("document.querySelector('[role=alertdialog]')"));
  EXPECT_TRUE(picture(window->id, "confirmation"));
  key("Tab");
  ASSERT_TRUE(until("document.activeElement?.classList.contains('review-danger')"));
  key("Return");
  const Json left = manifest_when(recording, [](const Json& m) { return at(m, "/steps").size() == 2; });
  EXPECT_EQ(seqs_of(left), (std::vector<std::uint64_t>{recorded[1], recorded[2]}));
  ASSERT_TRUE(until("document.querySelectorAll('[data-row^=\"step-\"]').length === 2"));

  // Discard twice a second apart: the empty screen, and the folder gone.
  ASSERT_TRUE(tab_to(".review-discard"));
  key("Return");
  ASSERT_TRUE(until("document.querySelector('.review-discard')?.textContent === 'Press again to discard'"));
  std::this_thread::sleep_for(1s);
  key("Return");
  ASSERT_TRUE(until("document.body.textContent.includes('No recording yet.')"));
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !fs::exists(recording);
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << recording << " is still there";
}

TEST_F(Review, APictureIsCoveredMarkedAndZoomedThePolishTakenAndTheGuideSaved) {
  // The self-hosted provider is a server on this computer that answers one polish.
  orlumo_ai::testing::HttpServer ai({polish_answer({{1, "Open a new order"}, {2, "Read the order label"}})}, true);
  std::ofstream(desktop->data() / "ai.json")
      << Json{{"provider", "local"}, {"model", "orders"}, {"baseUrl", ai.url("/v1")}, {"baseUrls", Json::object()},
              {"keyHints", Json::object()}}.dump();
  const auto [recording, recorded] = reopened({"button", "label"});
  ASSERT_EQ(recorded.size(), 2u);
  const Json first = manifest_when(recording, [](const Json& m) { return at(m, "/steps/0/frame/file").is_string(); });
  ASSERT_TRUE(at(first, "/steps/0/frame/file").is_string()) << first.dump();
  const fs::path base_file = recording / at(first, "/steps/0/frame/file").get<std::string>();
  const auto base = decoded(base_file);
  ASSERT_TRUE(base.has_value()) << base_file << " does not decode";
  const auto frames_before = frames_in(recording);

  // Redact: a drag over the Orders button as the first step's picture shows it. The frame is
  // the screen, so the button's place on the screen is its place in the frame.
  const Place button = desktop->at("button");
  const Place covered{button.x - 4, button.y - 4, button.width + 8, button.height + 8};
  const auto fx = [](int x) { return double(x) / kScreenWidth; };
  const auto fy = [](int y) { return double(y) / kScreenHeight; };
  press(".picture-tools button:nth-child(1)");
  ASSERT_TRUE(until("document.querySelector('.picture-tools button:nth-child(1)').getAttribute('aria-pressed') === 'true'"));
  drag_on_picture(fx(covered.x), fy(covered.y), fx(covered.x + covered.width), fy(covered.y + covered.height));
  // The box drawn is selected once the new frame shows it.
  ASSERT_TRUE(until("document.querySelector('.picture-box.picture-selected') && document.querySelector('.picture-blur-menu')"))
      << "the drawn box did not come back on the frame";
  EXPECT_TRUE(picture(window->id, "tools"));
  std::vector<std::string> made;
  for (const auto& f : frames_in(recording))
    if (!frames_before.contains(f)) made.push_back(f);
  ASSERT_EQ(made.size(), 1u) << "one new frame file for the covering";
  const auto covering = decoded(recording / made[0]);
  ASSERT_TRUE(covering.has_value());
  const Place inside{button.x, button.y, button.width, button.height};
  EXPECT_LT(edges(*covering, inside), edges(*base, inside) * 0.5) << "the box is not blurred";
  const Place away{button.x, button.y + button.height + 200, button.width, button.height};
  EXPECT_NEAR(edges(*covering, away), edges(*base, away), edges(*base, away) * 0.2 + 1) << "outside the box changed";

  // Number: a click puts a marker there, its label typed into its panel.
  press(".picture-tools button:nth-child(5)");
  press(".picture-frame", 0.5, 0.85);
  ASSERT_TRUE(until("document.activeElement?.closest('.picture-panel')")) << "the marker's panel has no focus";
  type("Type the amount");
  key("Return");
  const Json marked = manifest_when(recording, [](const Json& m) {
    return at(m, "/steps/0/annotations").size() == 1 && at(m, "/steps/0/annotations/0/label") == Json("Type the amount");
  });
  ASSERT_EQ(at(marked, "/steps/0/annotations").size(), 1u) << at(marked, "/steps/0").dump();
  EXPECT_EQ(at(marked, "/steps/0/annotations/0/type"), Json("callout"));
  EXPECT_NEAR(at(marked, "/steps/0/annotations/0/y").get<double>(), 85, 1);

  // Zoom, with the zoom effect on: an area drawn where the step's own zoom area is not.
  if (ask("document.querySelector('[role=switch]').checked") != Json(true)) press("[role=switch]");
  ASSERT_TRUE(until("document.querySelector('[role=switch]').checked && !document.querySelector('.picture-tools button:nth-child(2)').disabled"));
  const Json own = at(marked, "/steps/0/zoom") == Json(true) ? at(marked, "/steps/0/zoomRegion") : Json();
  const auto holds = [&](double x, double y) {
    return own.is_object() && x >= own.value("x", 0.0) && x <= own.value("x", 0.0) + own.value("width", 0.0) &&
           y >= own.value("y", 0.0) && y <= own.value("y", 0.0) + own.value("height", 0.0);
  };
  const double zx = holds(5, 5) ? 45 : 5;
  press(".picture-tools button:nth-child(2)");
  drag_on_picture(zx / 100, 0.05, (zx + 50) / 100, 0.45);
  const Json zoomed = manifest_when(recording, [&](const Json& m) {
    const Json z = at(m, "/steps/0/zoomRegion");
    return at(m, "/steps/0/zoom") == Json(true) && z.is_object() && std::abs(z.value("x", 0.0) - zx) < 1;
  });
  const Json region = at(zoomed, "/steps/0/zoomRegion");
  ASSERT_TRUE(region.is_object()) << at(zoomed, "/steps/0").dump();
  EXPECT_NEAR(region.value("x", 0.0), zx, 1) << region.dump();
  EXPECT_NEAR(region.value("width", 0.0), 50, 1);
  EXPECT_NEAR(region.value("height", 0.0), 40, 1);

  // Polish with AI: the review of the two suggestions, all accepted.
  press(".save-more button:last-child");
  ASSERT_TRUE(until("document.querySelector('.polish-count')?.textContent === 'AI suggests changes to 2 steps.'"))
      << ask("document.querySelector('.review-notices')?.textContent");
  // One polish request (besides the model list the program may ask for).
  const auto asked = ai.requests();
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](const std::string& r) { return r.starts_with("POST /v1/chat/completions "); }), 1);
  EXPECT_TRUE(picture(window->id, "suggestions"));
  press(".polish-foot .review-primary");
  const Json polished = manifest_when(recording, [](const Json& m) {
    return at(m, "/steps/1/rename") == Json("Read the order label");
  });
  EXPECT_EQ(at(polished, "/steps/0/rename"), Json("Open a new order"));
  EXPECT_EQ(at(polished, "/steps/1/rename"), Json("Read the order label"));
  ASSERT_TRUE(until("!document.querySelector('.polish-review') && !document.querySelector('.review-badge')"));

  // The guide's title typed, and a new collection "Invoices".
  press(".save-title");
  key("ctrl+a");
  type("Orders for March");
  key("Return");
  const Json titled = manifest_when(recording, [](const Json& m) { return at(m, "/recording/title") == Json("Orders for March"); });
  EXPECT_EQ(at(titled, "/recording/title"), Json("Orders for March"));
  ASSERT_TRUE(tab_to(".qx-place-picker select"));
  key("Down");
  ASSERT_TRUE(until("document.activeElement?.matches('.qx-place-name')")) << "the collection name field did not open";
  type("Invoices");
  key("Return");
  ASSERT_TRUE(until("document.querySelector('.qx-place-picker select')?.selectedOptions[0]?.textContent === 'Invoices'"));

  // Save to library: the card, and the guide in the own library with all of it.
  press(".save-button");
  ASSERT_TRUE(until("document.querySelector('.saved-card h1')?.textContent === 'Saved to your library'"))
      << ask("document.querySelector('.save-failure')?.textContent");
  EXPECT_EQ(ask("document.querySelector('.saved-guide').textContent"), Json("Orders for March"));
  ASSERT_TRUE(until("innerWidth < 500")) << "the window did not take the card's size";
  EXPECT_TRUE(picture(window->id, "saved"));
  const Json listed = desktop->invoke("library_guides");
  ASSERT_TRUE(listed.is_array() && listed.size() == 1) << listed.dump();
  EXPECT_EQ(listed[0].value("title", ""), "Orders for March");
  EXPECT_EQ(listed[0].value("collection", Json()), Json("Invoices"));
  const auto library = store::own_library_root(desktop->data());
  ASSERT_TRUE(library.has_value());
  const fs::path guide = *library / listed[0].value("id", "");
  const Json filed = Json::parse(bytes_of(guide / "manifest.json"), nullptr, false);
  ASSERT_FALSE(filed.is_discarded());
  EXPECT_EQ(at(filed, "/steps/0/annotations/0/label"), Json("Type the amount"));
  ASSERT_TRUE(at(filed, "/steps/0/frame/file").is_string()) << filed.dump();
  const auto burned = decoded(guide / at(filed, "/steps/0/frame/file").get<std::string>());
  ASSERT_TRUE(burned.has_value());
  EXPECT_LT(edges(*burned, inside), edges(*base, inside) * 0.5) << "the guide's frame is not covered";

  // Done hides the window.
  press(".saved-card .review-primary");
  bool hidden = false;
  for (int i = 0; i < 300 && !hidden; ++i) {
    hidden = true;
    for (auto& w : shell::testing::top_windows(desktop->display()))
      if (w.id == window->id && w.viewable) hidden = false;
    if (!hidden) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(hidden) << "the review window still shows";
}

}  // namespace
}  // namespace travoline_orlumo::e2e
