#include "recorder_core/capture/displays.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "recorder_core/capture/displays/platform.hpp"

namespace recorder_core::capture::displays {

std::string uuid_text(const std::array<std::uint8_t, 16>& b) {
  return fmt::format(
      "{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

std::uint32_t key_of(std::string_view identity) {
  std::uint32_t hash = 2166136261u;
  for (char c : identity) {
    hash ^= std::uint8_t(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string_view base_of(std::string_view identity) {
  auto hash = identity.rfind('#');
  if (hash == std::string_view::npos) return identity;
  auto number = identity.substr(hash + 1);
  if (number.empty() || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
    return identity;
  return identity.substr(0, hash);
}

std::uint32_t base_key_of(std::string_view identity) { return key_of(base_of(identity)); }

Sought sought_of(std::string_view identity, std::optional<std::uint32_t> number) {
  return {.number = number, .key = key_of(identity), .base = base_key_of(identity)};
}

const base::json::Fields<Place>& json_fields(std::type_identity<Place>) {
  static const base::json::Fields<Place> kFields{"Place",
                                                 {
                                                     base::json::field("x", &Place::x),
                                                     base::json::field("y", &Place::y),
                                                     base::json::field("width", &Place::width),
                                                     base::json::field("height", &Place::height),
                                                 }};
  return kFields;
}

std::optional<std::vector<Attached>> attached_on_a_mac(
    const std::optional<std::vector<std::pair<std::uint32_t, std::string>>>& reported,
    const std::optional<std::vector<std::uint32_t>>& active,
    const std::function<std::optional<std::string>(std::uint32_t)>& name_of,
    const std::function<DisplayBounds(std::uint32_t)>& bounds_of_number,
    const std::function<std::uint32_t(std::uint32_t)>& mirror_of) {
  if (!reported || !active) return std::nullopt;
  std::vector<Attached> out;
  out.reserve(reported->size());
  for (const auto& [number, uuid] : *reported) {
    Attached a;
    // Identical monitors can report one UUID; their numbers tell them apart.
    auto sharing = std::ranges::count_if(*reported, [&](const auto& r) { return r.second == uuid; });
    a.identity = sharing < 2 ? uuid : fmt::format("{}#{}", uuid, number);
    a.number = number;
    a.bounds = bounds_of_number(number);
    a.arranged = a.bounds;
    if (std::uint32_t m = mirror_of(number); m != 0) {
      auto at = std::ranges::find_if(*reported, [&](const auto& r) { return r.first == m; });
      if (at != reported->end()) a.mirrors = std::size_t(at - reported->begin());
    }
    a.name = name_of(number);
    a.active = std::ranges::find(*active, number) != active->end();
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<Display> listed_from(const std::vector<Attached>& attached) {
  std::vector<Display> out;
  for (const Attached& a : attached)
    if (a.active && !a.mirrors) out.push_back({a.identity, a.name, a.bounds, a.arranged});
  std::ranges::stable_sort(out, [](const Display& l, const Display& r) {
    if (auto by_x = std::strong_order(l.arranged.x, r.arranged.x); by_x != 0) return by_x < 0;
    return std::strong_order(l.arranged.y, r.arranged.y) < 0;
  });
  return out;
}

std::vector<Display> listed() {
  auto attached = platform::read();
  if (!attached) return {};
  return listed_from(*attached);
}

std::optional<std::size_t> found(const std::vector<Attached>& displays, const Sought& sought) {
  for (std::size_t i = 0; i < displays.size(); ++i)
    if (key_of(displays[i].identity) == sought.key) return i;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (base_key_of(displays[i].identity) != sought.base) continue;
    if (sought.number && displays[i].number != *sought.number) continue;
    if (first) return std::nullopt;  // two could be meant
    first = i;
  }
  return first;
}

std::optional<bool> attached(const Sought& sought) {
  auto displays = platform::read();
  if (!displays) return std::nullopt;
  return found(*displays, sought).has_value();
}

std::optional<DisplayBounds> bounds_of(const Sought& sought) {
  auto displays = platform::read().value_or(std::vector<Attached>{});
  auto at = found(displays, sought);
  if (!at) return std::nullopt;
  std::size_t shown = displays[*at].mirrors.value_or(*at);
  if (shown >= displays.size() || !displays[shown].active) return std::nullopt;
  return displays[shown].bounds;
}

std::vector<Place> placed(const std::vector<DisplayBounds>& bounds, double width, double height) {
  if (bounds.empty()) return {};
  // fmin and fmax pass over a NaN operand.
  double min_x = bounds[0].x, min_y = bounds[0].y;
  double max_r = bounds[0].x + bounds[0].width, max_b = bounds[0].y + bounds[0].height;
  for (const DisplayBounds& r : bounds) {
    min_x = std::fmin(min_x, r.x);
    min_y = std::fmin(min_y, r.y);
    max_r = std::fmax(max_r, r.x + r.width);
    max_b = std::fmax(max_b, r.y + r.height);
  }
  const double uw = max_r - min_x;
  const double uh = max_b - min_y;
  std::vector<Place> out;
  out.reserve(bounds.size());
  if (!(uw > 0 && uh > 0 && width > 0 && height > 0)) {
    out.assign(bounds.size(), Place{0.5, 0.5, 0, 0});
    return out;
  }
  const double s = std::min(width * 0.84 / uw, height * 0.84 / uh);
  const double ox = (width - uw * s) * 0.5;
  const double oy = (height - uh * s) * 0.5;
  for (const DisplayBounds& r : bounds)
    out.push_back({(ox + (r.x - min_x) * s) / width, (oy + (r.y - min_y) * s) / height, r.width * s / width,
                   r.height * s / height});
  return out;
}

std::vector<std::string> shown(const std::vector<Display>& displays) {
  std::vector<std::string> out;
  out.reserve(displays.size());
  for (std::size_t i = 0; i < displays.size(); ++i) {
    std::string name;
    if (displays[i].name) {
      for (std::string_view piece : base::unicode::split_white_space(*displays[i].name)) {
        if (piece.empty()) continue;
        if (!name.empty()) name += ' ';
        name += piece;
      }
    }
    out.push_back(name.empty() ? fmt::format("Display {}", i + 1) : std::move(name));
  }
  return out;
}

std::vector<std::optional<std::string>> apart(const std::vector<std::string>& names) {
  std::vector<std::optional<std::string>> out(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size(); ++j)
      if (j != i && names[j] == names[i]) {
        out[i] = fmt::format("Display {}", i + 1);
        break;
      }
  return out;
}

}  // namespace recorder_core::capture::displays
