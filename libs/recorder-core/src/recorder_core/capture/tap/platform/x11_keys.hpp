#pragma once
// The keyboard as the X server numbers it, for the event tap and the held keys alike: its key
// codes (a position on the keyboard, as the evdev driver numbers it, plus 8) against the
// program's key codes, and its modifier states against the tap's flags.
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace recorder_core::capture::tap::platform::x11 {

// The flag bits of the modifiers.
inline constexpr std::uint64_t kCapsLockFlag = 0x10000;
inline constexpr std::uint64_t kShiftFlag = 0x20000;
inline constexpr std::uint64_t kControlFlag = 0x40000;
inline constexpr std::uint64_t kOptionFlag = 0x80000;
inline constexpr std::uint64_t kCommandFlag = 0x100000;

// X key codes (evdev's plus 8) and the key codes of the same keys.
inline constexpr std::pair<std::uint8_t, std::uint16_t> kKeys[] = {
    {9, 53},    {10, 18},   {11, 19},   {12, 20},   {13, 21},  {14, 23},  {15, 22},  {16, 26},  {17, 28},
    {18, 25},   {19, 29},   {20, 27},   {21, 24},   {22, 51},  {23, 48},  {24, 12},  {25, 13},  {26, 14},
    {27, 15},   {28, 17},   {29, 16},   {30, 32},   {31, 34},  {32, 31},  {33, 35},  {34, 33},  {35, 30},
    {36, 36},   {37, 59},   {38, 0},    {39, 1},    {40, 2},   {41, 3},   {42, 5},   {43, 4},   {44, 38},
    {45, 40},   {46, 37},   {47, 41},   {48, 39},   {49, 50},  {50, 56},  {51, 42},  {52, 6},   {53, 7},
    {54, 8},    {55, 9},    {56, 11},   {57, 45},   {58, 46},  {59, 43},  {60, 47},  {61, 44},  {62, 60},
    {63, 67},   {64, 58},   {65, 49},   {66, 57},   {67, 122}, {68, 120}, {69, 99},  {70, 118}, {71, 96},
    {72, 97},   {73, 98},   {74, 100},  {75, 101},  {76, 109}, {77, 71},  {79, 89},  {80, 91},  {81, 92},
    {82, 78},   {83, 86},   {84, 87},   {85, 88},   {86, 69},  {87, 83},  {88, 84},  {89, 85},  {90, 82},
    {91, 65},   {95, 103},  {96, 111},  {104, 76},  {105, 62}, {106, 75}, {108, 61}, {110, 115}, {111, 126},
    {112, 116}, {113, 123}, {114, 124}, {115, 119}, {116, 125}, {117, 121}, {118, 114}, {119, 117}, {125, 81},
    {133, 55},  {134, 54},
};

// The key code of an X key code; none for keys the program has no code for.
inline std::optional<std::uint16_t> key_code_of(std::uint8_t x_keycode) {
  const auto* at = std::lower_bound(std::begin(kKeys), std::end(kKeys), x_keycode,
                                    [](const auto& entry, std::uint8_t c) { return entry.first < c; });
  if (at == std::end(kKeys) || at->first != x_keycode) return std::nullopt;
  return at->second;
}

// The X key code of a key code; none for keys no X key code gives.
inline std::optional<std::uint8_t> x_keycode_of(std::uint16_t key_code) {
  const auto* at = std::find_if(std::begin(kKeys), std::end(kKeys),
                                [key_code](const auto& entry) { return entry.second == key_code; });
  if (at == std::end(kKeys)) return std::nullopt;
  return at->first;
}

// The flags of an X modifier state: Shift, Lock, Control, Mod1 (Option) and Mod4 (Command).
inline std::uint64_t flags_of(std::uint16_t state) {
  std::uint64_t flags = 0;
  if (state & XCB_MOD_MASK_SHIFT) flags |= kShiftFlag;
  if (state & XCB_MOD_MASK_LOCK) flags |= kCapsLockFlag;
  if (state & XCB_MOD_MASK_CONTROL) flags |= kControlFlag;
  if (state & XCB_MOD_MASK_1) flags |= kOptionFlag;
  if (state & XCB_MOD_MASK_4) flags |= kCommandFlag;
  return flags;
}

}  // namespace recorder_core::capture::tap::platform::x11
