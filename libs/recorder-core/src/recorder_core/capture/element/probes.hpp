#pragma once
// Small questions about one element: is it typed into, inside editable text, a switch that is
// on, the window's title text; where it is, and what surrounds it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/answer.hpp"
#include "recorder_core/capture/element/labels.hpp"

namespace recorder_core::capture::element {

// Any finding but a postal code with its town; a search that could not finish counts as one.
bool holds_personal(std::string_view text);

// 16 lower-case hexadecimal digits of the 64-bit FNV-1a hash of the folded text.
std::string fingerprint(std::string_view label);

bool is_typing_target(const Ax& element);
// None: undecided (the give-up test fired).
std::optional<bool> in_editable_text(const Ax& element, const GiveUp& give_up);
bool is_switch(std::string_view role, std::optional<std::string_view> subrole);
std::optional<bool> switch_is_on(const Ax& element, std::string_view role, std::optional<std::string_view> subrole);
std::optional<bool> switch_state(const Ax& element);
// AXValue as read, not cleaned.
std::optional<std::string> label_value(const Ax& element);
std::optional<std::string> help_of(const Ax& element);
std::optional<Rect> place_of(const Ax& element);
bool fills_its_window(const std::optional<Rect>& bounds, const std::optional<Ax>& window);
bool is_title_bar_text(std::string_view role, const std::optional<Rect>& bounds, const std::optional<Ax>& window);
// A file name shown in a child of a row or cell; `reads` is shared across the levels.
std::optional<std::string> file_name_under(const Ax& element, int levels, std::size_t& reads, const GiveUp& give_up);
ControlContext control_context(const Ax& element, std::string_view role, const GiveUp& give_up);

}  // namespace recorder_core::capture::element
