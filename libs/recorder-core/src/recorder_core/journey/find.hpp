#pragma once
// Finding a step's control again on the user's screen: is its app installed, running and in
// front, where to look (its dialogs, its open menus or menu bar, the Dock, its window), the
// search by the step's ways, the scoring of look-alikes, and the fallback to the control the
// user pointed out and the clicks that reveal it. All reading goes through the element desk and
// a `Desk` for the workspace, so the logic runs on any desk.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/answer.hpp"
#include "recorder_core/capture/frame/bounds.hpp"
#include "recorder_core/capture/step_check.hpp"
#include "recorder_core/journey/payload.hpp"

namespace recorder_core::journey::find {

using capture::element::Ax;
using capture::element::ControlContext;
using capture::step_check::By;
// Global screen points, top-left origin.
using Rect = capture::frame::DisplayBounds;
// True when the search must end; polled before every element read.
using Stop = std::function<bool()>;

// The answer of `look_fully`.
struct Look {
  struct Found {
    std::optional<Rect> area;  // the open menus in menu scope, else the root element's place
    Rect rect;
    std::int32_t pid = 0;
    Ax element;
    bool operator==(const Found&) const = default;
  };
  struct Closed {  // installed, not running
    bool operator==(const Closed&) const = default;
  };
  struct Absent {  // no application known by that id
    bool operator==(const Absent&) const = default;
  };
  struct Away {  // a regular app, and another one is frontmost
    bool operator==(const Away&) const = default;
  };
  struct Wait {  // the app's accessibility was just switched on: look again after this
    base::clock::Duration duration{};
    bool operator==(const Wait&) const = default;
  };
  struct NotFound {
    std::int32_t pid = 0;
    bool operator==(const NotFound&) const = default;
  };
  struct LookAlikes {  // several fit and none won: their rectangles, at most eight
    std::vector<Rect> rects;
    std::int32_t pid = 0;
    bool operator==(const LookAlikes&) const = default;
  };
  using Kind = std::variant<Found, Closed, Absent, Away, Wait, NotFound, LookAlikes>;

  // Set only with Found, when the control found is that reveal click's, not the step's own.
  std::optional<std::size_t> reveal;
  Kind kind;
};

// What candidates are scored against.
struct Sought {
  std::optional<payload::Size> size;
  const ControlContext& context;
  std::string_view description;
};

// One search by one way.
struct Hit {
  struct None {};
  struct Found {
    Rect rect;
    Ax element;
  };
  struct Ambiguous {};  // two or more fit
  std::variant<None, Found, Ambiguous> value;

  const Found* found() const { return std::get_if<Found>(&value); }
  bool ambiguous() const { return std::holds_alternative<Ambiguous>(value); }
};

// One candidate as scored.
struct Seen {
  ControlContext context;
  std::optional<std::string> help;
  double width = 0;
  double height = 0;
};

enum class Scope { dialog, menu, window };

// The workspace as a search sees it. An app is known by its bundle id (on Linux, its
// desktop-file id).
class Desk {
 public:
  virtual ~Desk() = default;
  virtual std::optional<std::int32_t> frontmost() = 0;
  // The first live process of the bundle.
  virtual std::optional<std::int32_t> running(std::string_view bundle) = 0;
  // Whether the system knows an application for the bundle.
  virtual bool has(std::string_view bundle) = 0;
  // The app's focused window, else its main window.
  virtual std::optional<Ax> focused_window(std::int32_t pid) = 0;
  // The app's elements under the pointer and four points around it; failed hits left out.
  virtual std::vector<Ax> around_pointer(std::int32_t pid) = 0;
  // Main thread only (elsewhere they do nothing): the run card's "open" press.
  virtual void bring_forward(std::string_view bundle) = 0;
  virtual void open(std::string_view bundle) = 0;
};

// What every desk reads the same way: the app's focused window (else its main window), read in
// one batch from its app element; and the app's elements hit at a pointer and four points
// around it, one hit test at a time.
std::optional<Ax> focused_window_of(std::int32_t pid);
std::vector<Ax> around(std::int32_t pid, double x, double y);

// The step's control, or why it cannot be pointed at now.
Look look_fully(Desk& desk, const payload::Step& step, const Stop& stop);

// Everything a single search needs to know of where it looks.
struct Where {
  std::optional<Ax> app;     // the app's own element
  std::optional<Ax> root;    // the focused window of a regular app, else the app element
  std::vector<Ax> menus;     // the menus open now
};

// One way searched in one scope. Candidate rectangles of an ordinary search that found no
// winner are appended to `look_alikes`.
Hit look_inner(const Where& where, const By& by, Scope scope, const Sought& sought, std::vector<Rect>& look_alikes,
               const Stop& stop);
// A candidate's context, help text and size, read with the way's role.
Seen look_by(const Ax& element, const By& by, const Rect& bounds);
// The candidate's score; none when it is dropped.
std::optional<double> choose(const Seen& seen, const Sought& sought);
// The one item whose bare title is the label's, under the roots down to `depth` levels.
Hit find_in_menus(std::span<const Ax> roots, const std::optional<std::string>& role, std::string_view label,
                  unsigned depth, const Stop& stop);
// The menus the app shows now: its menu bar's open menu, its open pop-up menus, or the menu
// the pointer is over.
std::vector<Ax> open_menus(Desk& desk, std::int32_t pid, const std::optional<Ax>& app);
// The app's menu bars.
std::vector<Ax> menu_bars_of(const std::optional<Ax>& app);
// The root itself when it is a dialog or sheet, else its sheets.
std::vector<Ax> dialogs_of(const std::optional<Ax>& root);
// "AXRole" and "AXSubrole" in one read; none without a role.
std::optional<std::pair<std::string, std::optional<std::string>>> role_of(const Ax& element);
std::vector<Ax> children_of(const Ax& element);
// Folded, with trailing ellipses and the white space before them removed.
std::string bare(std::string_view label);
bool is_menu_item(const std::optional<By>& by);
bool reopens_when_brought_forward(std::string_view bundle);

}  // namespace recorder_core::journey::find
