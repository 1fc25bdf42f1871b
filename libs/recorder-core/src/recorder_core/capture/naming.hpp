#pragma once
// Naming a step from text recognised near its click, when the control names nothing: the words
// inside the pressed box, a field's label beside or above it, or the text under the point.
// Only what the redacted picture shows plainly is taken: never a title bar, a field, hidden
// text, another window's text, or a value.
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

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/describe.hpp"
#include "recorder_core/capture/redact/text.hpp"
#include "recorder_core/capture/secure.hpp"
#include "recorder_core/capture/title.hpp"

namespace recorder_core::capture::naming {

using element::Rect;

// Where to look for a name. Every place but `Nothing` carries the pressed app, when known.
struct Around {
  struct Boxed {  // the pressed element may be named from the text inside its own box
    std::optional<std::int32_t> pid;
    double x = 0, y = 0;
    Rect element;
    bool operator==(const Boxed&) const = default;
  };
  struct Field {  // a text-entry field, named from a label beside or above it
    std::optional<std::int32_t> pid;
    Rect field;
    bool operator==(const Field&) const = default;
  };
  struct Point {  // a container or nothing describable: the text under the point
    std::optional<std::int32_t> pid;
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Nothing {
    bool operator==(const Nothing&) const = default;
  };
  std::variant<Nothing, Boxed, Field, Point> place;
  bool operator==(const Around&) const = default;

  static Around press(std::optional<std::int32_t> pid, const std::optional<element::Found>& control, double x,
                      double y);
};

// What the step's picture showed, rectangles in global points.
struct Seen {
  redact::Text text;
  std::vector<Rect> marks;
  std::vector<Rect> passwords;
  std::vector<Rect> inputs;  // every walked field, then the fields typed into during the step
  std::vector<Rect> fields;  // every walked field
  bool complete = false;

  static Seen of(redact::Text text, const secure::Fields& walk, std::span<const Rect> typed_into);

  // Line i's bounds in points.
  std::vector<Rect> boxes() const;
  // The boxes holding the point, with 1 point of slack, each with its twins; ascending.
  std::vector<std::size_t> at_press(double x, double y) const;
  std::vector<std::size_t> at_silent(double x, double y) const;
  // The nearest box beside a field on its left, and above it, each with its gap.
  std::vector<std::pair<std::size_t, double>> by_field(const Rect& field) const;
  // The name the candidate lines give, checked against everything the picture hides and every
  // other window; `window` and `owner` are the pressed window's.
  std::optional<std::string> take(std::span<const std::size_t> candidates, std::optional<Rect> limit,
                                  std::uint32_t window, std::int32_t owner) const;
};

// Every box (i itself too) overlapping box i across, and down by at least half the smaller
// height: text read twice in overlapping tiles, or in pieces.
std::vector<std::size_t> twins(std::span<const Rect> boxes, std::size_t i);

// Letters that belong to one alphabet only: Latin, Cyrillic.
struct Letters {
  std::size_t latin = 0;
  std::size_t cyrillic = 0;
  bool operator==(const Letters&) const = default;
};
Letters letters_alone(std::string_view text);
// Each word written in one alphabet: look-alike letters follow the word's other letters, or
// the text's (then the window's) alphabet when the word has none of its own.
std::string in_one_alphabet(std::string_view text, const std::function<Letters()>& in_window);

std::optional<std::string> label(const Seen& seen, const Around& around);
// The step named from what it showed; none keeps its wording.
std::optional<title::Wording> renamed(const title::Wording& words, const std::optional<Seen>& seen,
                                      const Around& around);

}  // namespace recorder_core::capture::naming

template <>
inline constexpr bool base::log::sensitive<recorder_core::capture::naming::Seen> = true;
