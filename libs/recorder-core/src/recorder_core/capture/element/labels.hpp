#pragma once
// Where a control's label comes from, how every shown text is cleaned, and when a value must
// never be read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/answer.hpp"

namespace recorder_core::capture::element {

// (role, subrole) of an ancestor.
using RolePair = std::pair<std::string, std::optional<std::string>>;
using Chain = std::vector<RolePair>;

// What is known of a static text's nearest ancestors.
struct GatheredAncestry {
  Chain chain;            // nearest first, at most four
  bool editable = false;  // its editable ancestor is an element; `chain` is then empty
  bool operator==(const GatheredAncestry&) const = default;
};

// The label sources of a control, in the order `resolve` tries them.
struct Sources {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> placeholder;
  std::optional<std::string> title_element;
  std::optional<std::string> file_name;
  std::optional<std::string> window_button;
  std::optional<std::string> value;
};

// Role AXTextField, AXTextArea or AXComboBox, or role or subrole AXSecureTextField.
bool is_editable_container(std::string_view role, std::optional<std::string_view> subrole);

// Lines split at LF, CR, U+2028 and U+2029, each cleaned, blank ones dropped, joined by LF;
// more than 120 characters: the first 119 and "…".
std::optional<std::string> clean_lines(std::string_view text);

// The value must not be read or shown.
bool withholds_value(std::string_view role, std::optional<std::string_view> subrole,
                     const GatheredAncestry& ancestry);
// "Close", "Minimize", "Zoom" or "Full Screen" by the subrole.
std::optional<std::string> window_button(std::optional<std::string_view> subrole);
// The first source that cleans to something; a password field is named only by its title or
// description, a withheld value never.
std::optional<std::string> resolve(std::string_view role, std::optional<std::string_view> subrole,
                                   const GatheredAncestry& ancestry, const Sources& sources);

// The control's bounds when they make a step's control rectangle: not a container, not too big
// for the picture area, and holding the click within a point.
std::optional<Rect> target_bounds(std::string_view role, const std::optional<Rect>& bounds, const Rect& area,
                                  double x, double y);

// The ancestors' roles from `start` upward, nearest first: stops below an application or
// window, at an editable field, or at four. None when the give-up test fired.
std::optional<Chain> chain_above(std::optional<Ax> start, const GiveUp& give_up);
// A static text's ancestry, for the describer (its chain never gives up).
GatheredAncestry ancestry_of(const Ax& element, std::optional<Ax> parent);

// The title, or failing that the description, cleaned to 120 characters.
std::optional<std::string> title_or_description(const Answer& title, const Answer& description);

// The label of an element read by itself (usually a title element), line by line.
std::optional<std::string> named_by_its_label(const Ax& element, const GiveUp& give_up);
// The label of an element the guided runs look at again, with the ancestors they gathered.
std::optional<std::string> label_of(const Ax& element, const Chain& ancestors);

}  // namespace recorder_core::capture::element
