#pragma once
// What a step carries besides its frame and words: annotations drawn on the frame, notes and
// text steps, and the cleaning every value of them passes before it is stored. Cleaning
// repairs what it can and refuses only too many items, a link that does not open the web or
// mail, and a text step without a title.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/names.hpp"
#include "recorder_core/capture/bubble.hpp"

namespace recorder_core::session::extras {

// Coordinates are percents of the frame: x along its width from the left, y along its height
// from the top.
struct Callout {
  std::string id;
  std::uint32_t number = 0;  // place among the step's callouts, from 1
  double x = 0;
  double y = 0;
  std::string label;
  bool operator==(const Callout&) const = default;
};

struct Rectangle {
  std::string id;
  double x = 0;  // top-left corner
  double y = 0;
  double width = 0;
  double height = 0;
  std::string label;
  bool operator==(const Rectangle&) const = default;
};

struct Arrow {
  std::string id;
  double x1 = 0;  // start
  double y1 = 0;
  double x2 = 0;  // end
  double y2 = 0;
  std::string label;
  bool operator==(const Arrow&) const = default;
};

using Annotation = std::variant<Callout, Rectangle, Arrow>;

enum class NoteKind { tip, warning };
constexpr auto names_of(NoteKind) {
  return base::names<NoteKind>({{NoteKind::tip, "tip"}, {NoteKind::warning, "warning"}});
}
inline std::string_view code(NoteKind kind) { return base::code_of(kind); }

struct Note {
  NoteKind kind = NoteKind::tip;
  std::string text;
  bool operator==(const Note&) const = default;
};

struct Link {
  std::string label;
  std::string url;
  bool operator==(const Link&) const = default;
};

// A step without a frame, following a step.
struct TextStep {
  std::uint64_t seq = 0;  // unique within the recording; edits find a text step by it
  std::string title;
  std::optional<std::string> description;
  std::optional<Link> link;
  std::vector<Note> notes;
  std::optional<std::string> uid;  // given by the manifest only
  bool operator==(const TextStep&) const = default;
};

// What the page sends to add or edit a text step.
struct TextEdit {
  std::string title;
  std::optional<std::string> description;
  std::optional<Link> link;
  std::vector<Note> notes;
  bool operator==(const TextEdit&) const = default;
};

enum class ExtrasError { TooMany, LinkNotAllowed, NoTitle };
constexpr auto names_of(ExtrasError) {
  return base::names<ExtrasError>({{ExtrasError::TooMany, "tooMany"},
                                   {ExtrasError::LinkNotAllowed, "linkNotAllowed"},
                                   {ExtrasError::NoTitle, "noTitle"}});
}
inline std::string_view code(ExtrasError e) { return base::code_of(e); }

// The most notes a step or a text step carries.
inline constexpr std::size_t kMaxNotes = 8;

template <class T>
using Cleaned = std::expected<T, ExtrasError>;

// Clamped into the frame, callouts renumbered, empty shapes dropped, ids and labels settled.
Cleaned<std::vector<Annotation>> cleaned_annotations(const std::vector<Annotation>& annotations);
// Texts cut to 2000 characters; empty notes dropped.
Cleaned<std::vector<Note>> cleaned_notes(const std::vector<Note>& notes);
// An http, https or mailto url of at most 2048 characters, without white space or controls.
bool opens_web_or_mail(std::string_view url);
// A blank url is no link; an empty label takes the url.
Cleaned<std::optional<Link>> cleaned_link(const std::optional<Link>& link);
Cleaned<TextStep> text_step(std::uint64_t seq, const TextEdit& edit);

// A note as a call-out box; none for a blank note.
std::optional<capture::bubble::Richtext> richtext(const Note& note);
// A text step's body: the description's paragraph, then each note's box; none when empty.
std::optional<capture::bubble::Richtext> body(const std::optional<std::string>& description,
                                              const std::vector<Note>& notes);

}  // namespace recorder_core::session::extras
