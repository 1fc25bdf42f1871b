#pragma once
// The attached displays: how each is recognised again (its identity and key), what it is
// called, where it lies, the order the UI lists them in and their places in a small
// arrangement picture. Only the names are kept between calls; everything else is read afresh.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_fields.hpp"
#include "recorder_core/capture/frame/bounds.hpp"

namespace recorder_core::capture::displays {

using frame::DisplayBounds;

// ---- Identities and keys ----------------------------------------------------------------

// The 16 bytes of a display's UUID as upper-case hex, grouped 8-4-4-4-12.
std::string uuid_text(const std::array<std::uint8_t, 16>& bytes);
// FNV-1a 32 over the identity's bytes: the key pages and targets carry.
std::uint32_t key_of(std::string_view identity);
// The identity without a trailing "#" and digits (the form two displays of one UUID take).
std::string_view base_of(std::string_view identity);
std::uint32_t base_key_of(std::string_view identity);

// One online display as read from the system, in the system's order.
struct Attached {
  std::optional<std::size_t> mirrors;  // the index of the display this one mirrors
  std::string identity;
  std::optional<std::string> name;
  std::uint32_t number = 0;
  DisplayBounds bounds;
  DisplayBounds arranged;  // the rectangle order and places go by (the same value as bounds)
  bool active = false;
  bool operator==(const Attached&) const = default;
};

// A display as the UI lists it.
struct Display {
  std::string identity;
  std::optional<std::string> name;
  DisplayBounds bounds;
  DisplayBounds arranged;
  bool operator==(const Display&) const = default;
};

// What `found` looks for.
struct Sought {
  std::optional<std::uint32_t> number;
  std::uint32_t key = 0;
  std::uint32_t base = 0;
  bool operator==(const Sought&) const = default;
};
// The sought form of an identity, with the number it is expected under, if any.
Sought sought_of(std::string_view identity, std::optional<std::uint32_t> number = std::nullopt);

// A display's rectangle in an arrangement picture, in fractions of the picture.
struct Place {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Place&) const = default;
};
// Keys "x", "y", "width", "height", in that order.
const base::json::Fields<Place>& json_fields(std::type_identity<Place>);

// ---- Reading ------------------------------------------------------------------------------

// The assembly of what the system reports: for each reported display (number, UUID text), in
// order, its record. None when either list could not be read.
std::optional<std::vector<Attached>> attached_on_a_mac(
    const std::optional<std::vector<std::pair<std::uint32_t, std::string>>>& reported,
    const std::optional<std::vector<std::uint32_t>>& active,
    const std::function<std::optional<std::string>(std::uint32_t)>& name_of,
    const std::function<DisplayBounds(std::uint32_t)>& bounds_of_number,
    const std::function<std::uint32_t(std::uint32_t)>& mirror_of);

// The active displays that mirror no other, left to right, then top to bottom.
std::vector<Display> listed_from(const std::vector<Attached>& attached);
// The displays the UI lists now; empty when the system's lists cannot be read.
std::vector<Display> listed();

// The index of the sought display: by key, else by base key when exactly one display has it
// (and the sought number, when given).
std::optional<std::size_t> found(const std::vector<Attached>& displays, const Sought& sought);
// Whether the sought display is online now; none when the lists cannot be read.
std::optional<bool> attached(const Sought& sought);
// The sought display's bounds now (of the display it mirrors, if it mirrors one); none when
// it is not found or that display is not active.
std::optional<DisplayBounds> bounds_of(const Sought& sought);

// ---- Showing ------------------------------------------------------------------------------

// One place per rectangle in a tile of `width` by `height`.
std::vector<Place> placed(const std::vector<DisplayBounds>& bounds, double width, double height);
// The names the UI shows, white space runs made single; "Display {position}" without one.
std::vector<std::string> shown(const std::vector<Display>& displays);
// For each shown name, "Display {position}" when another position shows the same name.
std::vector<std::optional<std::string>> apart(const std::vector<std::string>& names);

}  // namespace recorder_core::capture::displays
