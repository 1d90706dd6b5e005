/*
 * Turns colours and font descriptions into GDI handles and measures text with them. FontFor
 * replaces a face that is not installed, scales the height and then reuses a font already made for
 * the same key; BrushFor keeps its solid brushes by colour. The object owns the handles it
 * creates, so callers must not delete them. Retired fonts stay valid until DeleteRetiredFonts or
 * the destructor, so windows can be given new fonts in between.
 */
#include "win32/FontsAndColours.h"

#include <algorithm>
#include <array>
#include <span>

#include "numeric/AsciiCase.h"

namespace wortwise {

namespace {

// ---- Fallback faces: for a face that is not installed, the first installed one of the same
// kind, sans serif or serif, looked up once a face.

bool FaceInstalled(const std::string& name) {
  // The face field holds LF_FACESIZE characters with the terminator, so a name of that length or
  // more cannot match. An empty name would enumerate every face and so count as installed.
  if (name.empty() || name.size() >= LF_FACESIZE) return false;
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::copy(name.begin(), name.end(), wanted.lfFaceName);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(
      screen, &wanted,
      [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM data) -> int {
        *reinterpret_cast<bool*>(data) = true;
        // One match settles it; zero ends the enumeration.
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

std::string InstalledFace(const TFont& font) {
  // Shared by all instances and kept until the program ends, fallbacks included: a face installed
  // later is not noticed once its name has been looked up.
  static std::map<std::string, std::string> resolved;
  auto it = resolved.find(font.Name());
  if (it != resolved.end()) return it->second;
  std::string face = font.Name();
  if (!FaceInstalled(face)) {
    constexpr std::array<const char*, 5> kSans = {"Microsoft Sans Serif", "Tahoma", "Arial",
                                                  "Liberation Sans", "DejaVu Sans"};
    constexpr std::array<const char*, 4> kSerif = {"Times New Roman", "Liberation Serif",
                                                   "DejaVu Serif", "Tinos"};
    // "DejaVu Serif" counts as serif; "MS Sans Serif" contains both words and goes to the sans
    // list, as does a name with neither, such as "Garamond". If no candidate is installed, the
    // requested name stays and GDI picks a substitute.
    const bool serif =
        SameTextAscii(font.Name(), "MS Serif") || (font.Name().find("Serif") != std::string::npos &&
                                                   font.Name().find("Sans") == std::string::npos);
    for (const char* candidate :
         serif ? std::span<const char* const>(kSerif) : std::span<const char* const>(kSans)) {
      if (FaceInstalled(candidate)) {
        face = candidate;
        break;
      }
    }
  }
  resolved.emplace(font.Name(), face);
  return face;
}

}  // namespace

// ---- Colours.

COLORREF ToColorRef(TColor color) {
  // A negative value stands for a system colour; its distance from SystemColor(0) is the index
  // GetSysColor takes.
  if (color < 0) return GetSysColor(color - SystemColor(0));
  return static_cast<COLORREF>(color) & 0xffffffu;
}

HBRUSH TFontsAndBrushes::BrushFor(TColor color) {
  // System brushes belong to Windows, so they stay out of the map whose brushes the destructor
  // deletes.
  if (color < 0) return GetSysColorBrush(color - SystemColor(0));
  auto it = brushes_.find(color);
  if (it != brushes_.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(ToColorRef(color));
  brushes_.emplace(color, brush);
  return brush;
}

// ---- Fonts.

TFontsAndBrushes::~TFontsAndBrushes() {
  if (measure_dc_ != nullptr) DeleteDC(measure_dc_);
  DeleteRetiredFonts();
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [color, brush] : brushes_) DeleteObject(brush);
}

HFONT TFontsAndBrushes::FontFor(const TFont& font, int dots_per_inch) {
  const std::string face = InstalledFace(font);
  // A negative height is the character height without internal leading, as
  // GDI takes it; a positive one includes the leading. Scaling keeps the sign.
  const int height = wortwise::MulDiv(font.Height(), dots_per_inch, kDesignPixelsPerInch);
  const TFontStyles style = font.Style();
  // Built from the resolved face and scaled height, so requests that end up alike share a handle.
  // Tahoma at height -12 without styles, for 144 dots per inch against a design of 96, gives
  // "Tahoma|-18|0".
  const std::string key = face + '|' + std::to_string(height) + '|' + std::to_string(style);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  LOGFONTA wanted{};
  wanted.lfHeight = height;
  // The style is a set of bits, and each fs constant is a position in it, hence the shift.
  wanted.lfWeight = (style & (1u << fsBold)) ? FW_BOLD : FW_NORMAL;
  wanted.lfItalic = (style & (1u << fsItalic)) != 0;
  wanted.lfUnderline = (style & (1u << fsUnderline)) != 0;
  wanted.lfStrikeOut = (style & (1u << fsStrikeOut)) != 0;
  wanted.lfCharSet = DEFAULT_CHARSET;
  wanted.lfQuality = DEFAULT_QUALITY;
  wanted.lfPitchAndFamily = font.Pitch() == fpFixed      ? FIXED_PITCH
                            : font.Pitch() == fpVariable ? VARIABLE_PITCH
                                                         : DEFAULT_PITCH;
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), wanted.lfFaceName);
  HFONT created = CreateFontIndirectA(&wanted);
  fonts_.emplace(key, created);
  return created;
}

// Moves the fonts aside without deleting them, since windows may still draw with them. The next
// FontFor creates afresh; DeleteRetiredFonts must wait until no window uses the old handles.
void TFontsAndBrushes::RetireFonts() {
  for (auto& [key, font] : fonts_) retired_fonts_.push_back(font);
  fonts_.clear();
}

void TFontsAndBrushes::DeleteRetiredFonts() {
  for (HFONT font : retired_fonts_) DeleteObject(font);
  retired_fonts_.clear();
}

// ---- Measuring.

// Measured on a memory device context of the program's own, which the
// extents of a font do not depend on, rather than on a window's.
int TFontsAndBrushes::TextWidth(const TFont& font, int dots_per_inch, const std::string& text) {
  // Made at the first measurement and kept for the later ones.
  if (measure_dc_ == nullptr) measure_dc_ = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(measure_dc_, FontFor(font, dots_per_inch));
  SIZE extent{};
  const bool measured =
      GetTextExtentPoint32A(measure_dc_, text.data(), int(text.size()), &extent) != FALSE;
  // The font must not stay selected: GDI does not delete a font properly while a device context
  // holds it.
  SelectObject(measure_dc_, old);
  return measured ? int(extent.cx) : 0;
}

}  // namespace wortwise
