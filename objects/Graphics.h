#pragma once

#include <cstdint>

namespace wortwise {

// A colour: red + 256 * green + 65536 * blue, or, with the top bit set, a
// system colour whose index is in the low bits.
using TColor = std::int32_t;

inline constexpr TColor RGBColor(int red, int green, int blue) {
  return red + 256 * green + 65536 * blue;
}
inline constexpr TColor SystemColor(int index) { return INT32_MIN + index; }

inline constexpr TColor clBlack = RGBColor(0, 0, 0);
inline constexpr TColor clAqua = RGBColor(0, 255, 255);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clBtnFace = SystemColor(15);

// The screen resolution the layout was designed for.
inline constexpr int kDesignPixelsPerInch = 96;

}  // namespace wortwise
