/*
 * Stores a font's attributes, reports changes through Changed, and publishes the attributes as
 * properties. Height is the stored measure; Size is computed from it and the pixels per inch with
 * MulDiv, with the sign reversed. The single-value setters return early when nothing differs, so
 * Changed runs only for a real change.
 */
#include "objects/Font.h"

#include <cstdint>
#include <utility>

namespace wortwise {

// Computes a * b / c in 64 bits, rounded to nearest with halves away from zero, by adding half the
// divisor to the magnitude before dividing. MulDiv(10, 96, 72) is (960 + 36) / 72 = 13.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  const bool negative = (p < 0) != (c < 0);
  const std::int64_t ap = p < 0 ? -p : p;
  const std::int64_t ac = c < 0 ? -static_cast<std::int64_t>(c) : c;
  const std::int64_t q = (ap + ac / 2) / ac;
  // A quotient that does not fit gives -1, as a zero divisor does, instead of wrapping round to
  // a figure of either sign.
  if (q > (negative ? std::int64_t{1} << 31 : INT32_MAX)) return -1;
  return static_cast<std::int32_t>(negative ? -q : q);
}

void TFont::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  Changed();
}
void TFont::SetHeight(std::int32_t height) {
  if (height_ == height) return;
  height_ = height;
  Changed();
}
void TFont::SetName(std::string name) {
  if (name_ == name) return;
  name_ = std::move(name);
  Changed();
}
void TFont::SetPitch(TFontPitch pitch) {
  if (pitch_ == pitch) return;
  pitch_ = pitch;
  Changed();
}
void TFont::SetStyle(TFontStyles style) {
  if (style_ == style) return;
  style_ = style;
  Changed();
}

namespace {
// Negation as 32-bit integers wrap: the most negative height stays itself instead of overflowing.
std::int32_t Negated(std::int32_t v) {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
}
}  // namespace

// At 96 pixels per inch a height of -13 gives (936 + 48) / 96 = 10, negative, and so a size of 10.
std::int32_t TFont::Size() const { return Negated(MulDiv(height_, 72, pixels_per_inch_)); }
void TFont::SetSize(std::int32_t points) {
  SetHeight(Negated(MulDiv(points, pixels_per_inch_, 72)));
}

// Copies every field before the one Changed call, which runs even if both fonts were equal.
void TFont::Assign(const TFont& other) {
  color_ = other.color_;
  height_ = other.height_;
  name_ = other.name_;
  pitch_ = other.pitch_;
  style_ = other.style_;
  pixels_per_inch_ = other.pixels_per_inch_;
  Changed();
}

namespace {

using F = TFont;
constexpr TPropInfo kColor = OrdProp<&F::Color, &F::SetColor>("Color", kTypeTColor);
constexpr TPropInfo kHeight = OrdProp<&F::Height, &F::SetHeight>("Height", kTypeInteger);
constexpr TPropInfo kName = StrProp<&F::Name, &F::SetName>("Name", kTypeTFontName);
constexpr TPropInfo kPitch = OrdProp<&F::Pitch, &F::SetPitch>("Pitch", kTypeTFontPitch);
// Size and Height write the same field, so whichever is set last wins.
constexpr TPropInfo kSize = OrdProp<&F::Size, &F::SetSize>("Size", kTypeInteger);
constexpr TPropInfo kStyle = OrdProp<&F::Style, &F::SetStyle>("Style", kTypeTFontStyles);
constexpr const TPropInfo* kProperties[] = {&kColor, &kHeight, &kName, &kPitch, &kSize, &kStyle};

}  // namespace

const TClass& TFont::StaticClass() {
  static const TClass kClass("TFont", &TObject::StaticClass(), kProperties);
  return kClass;
}

}  // namespace wortwise
