#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "controls/Controls.h"
#include "objects/Graphics.h"
#include "objects/TypeInfo.h"

namespace wortwise {

// The form whose owned components and published methods TextToProperty finds
// by name. Whoever loads or saves a form's properties sets it first; null
// until then.
extern TForm* CurrentForm;

// One property of `object` as text (named mode), or with `property` null
// every listed property's text in name order, joined by "|" (all-properties
// mode). A TStrings gives its lines joined by "|". The descriptor is matched
// by name alone against the object's own property list; a name not in the
// list gives the empty text. Raises when a class property holds no object
// and passes on whatever a property's read raises.
std::string PropertyToText(TObject* object, const TPropInfo* property);

// Sets one property of `object` from `text`, taken whole (named mode), or
// with `property` null sets the n-th listed property from the n-th "|" field
// of `text`, trimmed, stopping at the first class or method property. Every
// property is set under a guard of its own: whatever fails while one is set
// ends that property alone, and nothing is reported.
void TextToProperty(TObject* object, const TPropInfo* property, std::string_view text);

// The name of ordinal `value` of the enumeration `type`; a value outside the
// type's range gives the name of its lowest value.
std::string_view EnumValueName(std::int32_t value, const TTypeInfo& type);

// "[" then the names of the elements in `mask`, in ordinal order, separated by
// ",", then "]".
std::string SetToText(std::int32_t mask, const TTypeInfo& set_type);

// The elements whose names occur anywhere in `text`, case included. Nothing
// else of the text matters, so this never fails.
std::int32_t TextToSet(std::string_view text, const TTypeInfo& set_type);

struct TIdentMapEntry {
  std::string_view name;
  std::int32_t value;
};

// The colour identifiers written for TColor properties: the 16 standard
// colours, the 25 system colours by index, and clNone.
inline constexpr TIdentMapEntry kColorIdents[] = {
    {"clBlack", RGBColor(0, 0, 0)},
    {"clMaroon", RGBColor(128, 0, 0)},
    {"clGreen", RGBColor(0, 128, 0)},
    {"clOlive", RGBColor(128, 128, 0)},
    {"clNavy", RGBColor(0, 0, 128)},
    {"clPurple", RGBColor(128, 0, 128)},
    {"clTeal", RGBColor(0, 128, 128)},
    {"clGray", RGBColor(128, 128, 128)},
    {"clSilver", RGBColor(192, 192, 192)},
    {"clRed", RGBColor(255, 0, 0)},
    {"clLime", RGBColor(0, 255, 0)},
    {"clYellow", RGBColor(255, 255, 0)},
    {"clBlue", RGBColor(0, 0, 255)},
    {"clFuchsia", RGBColor(255, 0, 255)},
    {"clAqua", RGBColor(0, 255, 255)},
    {"clWhite", RGBColor(255, 255, 255)},
    {"clScrollBar", SystemColor(0)},
    {"clBackground", SystemColor(1)},
    {"clActiveCaption", SystemColor(2)},
    {"clInactiveCaption", SystemColor(3)},
    {"clMenu", SystemColor(4)},
    {"clWindow", SystemColor(5)},
    {"clWindowFrame", SystemColor(6)},
    {"clMenuText", SystemColor(7)},
    {"clWindowText", SystemColor(8)},
    {"clCaptionText", SystemColor(9)},
    {"clActiveBorder", SystemColor(10)},
    {"clInactiveBorder", SystemColor(11)},
    {"clAppWorkSpace", SystemColor(12)},
    {"clHighlight", SystemColor(13)},
    {"clHighlightText", SystemColor(14)},
    {"clBtnFace", SystemColor(15)},
    {"clBtnShadow", SystemColor(16)},
    {"clGrayText", SystemColor(17)},
    {"clBtnText", SystemColor(18)},
    {"clInactiveCaptionText", SystemColor(19)},
    {"clBtnHighlight", SystemColor(20)},
    {"cl3DDkShadow", SystemColor(21)},
    {"cl3DLight", SystemColor(22)},
    {"clInfoText", SystemColor(23)},
    {"clInfoBk", SystemColor(24)},
    {"clNone", 0x1FFFFFFF},
};

// The cursor identifiers written for TCursor properties. -1 has none.
inline constexpr TIdentMapEntry kCursorIdents[] = {
    {"crDefault", 0},   {"crArrow", -2},      {"crCross", -3},      {"crIBeam", -4},
    {"crSizeNESW", -6}, {"crSizeNS", -7},     {"crSizeNWSE", -8},   {"crSizeWE", -9},
    {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},      {"crNoDrop", -13},
    {"crHSplit", -14},  {"crVSplit", -15},    {"crMultiDrag", -16}, {"crSQLWait", -17},
    {"crNo", -18},      {"crAppStart", -19},  {"crHelp", -20},      {"crSize", -5},
};

// The identifier of the first row holding `value`; none when no row does.
std::optional<std::string_view> ColorToIdent(std::int32_t value);
std::optional<std::string_view> CursorToIdent(std::int32_t value);
// The value of the first row whose identifier equals the whole of `ident`,
// ASCII case ignored (blanks around it are not removed); none when no row does.
std::optional<std::int32_t> IdentToColor(std::string_view ident);
std::optional<std::int32_t> IdentToCursor(std::string_view ident);

}  // namespace wortwise
