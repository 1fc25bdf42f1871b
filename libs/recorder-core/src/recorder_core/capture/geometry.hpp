#pragma once
// Where on its frame a step acted, in percent of the frame: the click point, the control's
// rectangle and the region to enlarge.
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/json_fields.hpp"
#include "recorder_core/capture/element.hpp"

namespace recorder_core::capture::geometry {

// Percent of a frame, origin at its top-left corner, y downward.
struct PctRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PctRect&) const = default;
};

// A point in percent of a frame.
struct PctPoint {
  double x = 0;
  double y = 0;
};

// How global screen points map onto one frame's pixels: a point p lands on the pixel
// (p - origin) * scale + inset on each axis.
struct FrameSpace {
  double inset_x = 0;  // where the captured picture starts inside the padded frame, pixels
  double inset_y = 0;
  double pixel_width = 0;  // the whole frame, pixels
  double pixel_height = 0;
  double origin_x = 0;  // top-left of the captured area, global points
  double origin_y = 0;
  double area_width = 0;  // the captured area, points
  double area_height = 0;
  double scale = 1;  // pixels per point
};

struct Geometry {
  std::optional<PctRect> targetRect;  // the control, clipped to the captured picture
  std::optional<PctRect> zoomRegion;
  double clickX = 0;
  double clickY = 0;
  bool zoom = false;

  // `zoomable` is false for gestures that get no automatic zoom.
  static Geometry of(const FrameSpace& space, double click_x, double click_y,
                     const std::optional<element::Rect>& target, bool zoomable);

  bool operator==(const Geometry&) const = default;
};

// The automatic zoom region around the control, else around the click.
std::optional<PctRect> zoom_region(const std::optional<PctRect>& target,
                                   const std::optional<PctPoint>& click);

// A region the user drew, made valid; none when one of its numbers is not finite.
std::optional<PctRect> zoom_by_hand(const PctRect& drawn);

// JSON: "x", "y", "width", "height" in that order, all required; other keys ignored; also an
// array of the four numbers in that order.
const base::json::Fields<PctRect>& json_fields(std::type_identity<PctRect>);
// "clickX", "clickY", "targetRect", "zoomRegion", "zoom" in that order; an absent rectangle is null.
const base::json::Fields<Geometry>& json_fields(std::type_identity<Geometry>);

// The five keys of the geometry, flat into a step object.
void write_flat(const Geometry& geometry, base::json::Ordered& step);

// The command argument under `key`: missing is refused.
base::json::Result<PctRect> pct_rect_arg(const base::json::Value& args, std::string_view key);
// The optional form: missing or null is none.
base::json::Result<std::optional<PctRect>> optional_pct_rect_arg(const base::json::Value& args,
                                                                 std::string_view key);

}  // namespace recorder_core::capture::geometry
