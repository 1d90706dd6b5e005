#pragma once

#include <algorithm>
#include <cmath>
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

// The text colour that reads over `background`, both RGB colours: `text` itself, unless the two
// are too close (a contrast below 3:1 by the relative luminance of sRGB), then black or white,
// whichever reads better. The layout mixes fixed colours with the system's (aqua result boxes
// under the system's text colour, black captions over its window colour), which under a dark
// or high-contrast scheme meet as light on light or dark on dark.
inline TColor ReadableOn(TColor text, TColor background) {
  const auto luminance = [](TColor rgb) {
    const auto linear = [](int channel) {
      const double c = channel / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb & 0xff) + 0.7152 * linear((rgb >> 8) & 0xff) +
           0.0722 * linear((rgb >> 16) & 0xff);
  };
  const auto contrast = [&](TColor a, TColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  constexpr TColor kBlack = RGBColor(0, 0, 0), kWhite = RGBColor(255, 255, 255);
  if (contrast(text, background) >= 3.0) return text;
  return contrast(kBlack, background) >= contrast(kWhite, background) ? kBlack : kWhite;
}

// The screen resolution the layout was designed for.
inline constexpr int kDesignPixelsPerInch = 96;

}  // namespace wortwise
