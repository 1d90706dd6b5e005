#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "objects/Graphics.h"
#include "objects/Object.h"
#include "objects/TypeInfo.h"

namespace wortwise {

enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// A set of TFontStyle: bit n for the style of ordinal n.
using TFontStyles = std::uint8_t;

inline constexpr std::string_view kFontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
inline constexpr std::string_view kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline",
                                                       "fsStrikeOut"};
inline constexpr TTypeInfo kTypeTFontPitch = EnumType("TFontPitch", kFontPitchNames);
inline constexpr TTypeInfo kTypeTFontStyle = EnumType("TFontStyle", kFontStyleNames);
inline constexpr TTypeInfo kTypeTFontStyles = SetType("TFontStyles", kTypeTFontStyle);
inline constexpr TTypeInfo kTypeTFontName = PlainType(tkLString, "TFontName");

// A control's font. Height is in pixels (negative: the character height
// without internal leading); Size is in points at the screen's resolution.
// Publishes Color, Height, Name, Pitch, Size and Style.
class TFont : public TObject {
 public:
  TFont() = default;

  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  std::int32_t Height() const { return height_; }
  void SetHeight(std::int32_t height);
  const std::string& Name() const { return name_; }
  void SetName(std::string name);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);

  // -Height * 72 / PixelsPerInch, rounded half away from zero.
  std::int32_t Size() const;
  void SetSize(std::int32_t points);

  int PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(int ppi) { pixels_per_inch_ = ppi; }

  void Assign(const TFont& other);

  // Called after every change, so that whoever paints the font follows it.
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }

  TColor color_ = clWindowText;
  std::int32_t height_ = -11;
  std::string name_ = "MS Sans Serif";
  TFontPitch pitch_ = fpDefault;
  TFontStyles style_ = 0;
  int pixels_per_inch_ = kDesignPixelsPerInch;
};

inline constexpr TTypeInfo kTypeTFont = ClassTypeInfo("TFont", &TFont::StaticClass);

// a * b / c rounded half away from zero, in 64 bits; -1 when c is 0 or the result does not fit.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace wortwise
