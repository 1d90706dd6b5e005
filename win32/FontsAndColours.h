#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "objects/Font.h"
#include "objects/Graphics.h"

namespace wortwise {

// The models' fonts and colours in GDI's terms.

// The RGB value of `color`, a system colour looked up as it stands now.
COLORREF ToColorRef(TColor color);

// The fonts and brushes a window's controls paint with, made once and kept while the window
// lives, and the measuring of text in those fonts. The layout names faces of Windows' past;
// where one is not installed (Wine without its own fonts, a trimmed Windows), the nearest
// installed face of the same kind stands in, at the same pixel height.
class TFontsAndBrushes {
 public:
  TFontsAndBrushes() = default;
  ~TFontsAndBrushes();
  TFontsAndBrushes(const TFontsAndBrushes&) = delete;
  TFontsAndBrushes& operator=(const TFontsAndBrushes&) = delete;

  // The font that shows `font` at `dots_per_inch`.
  HFONT FontFor(const TFont& font, int dots_per_inch);
  // The width of `text` in `font` at `dots_per_inch`, in pixels.
  int TextWidth(const TFont& font, int dots_per_inch, const std::string& text);
  // A brush of `color`; the system's own brush for a system colour.
  HBRUSH BrushFor(TColor color);

  // The resolution changes: the fonts made so far are no longer handed out, but stay until
  // DeleteRetiredFonts, for the windows hold them selected until they are given the new ones.
  void RetireFonts();
  void DeleteRetiredFonts();

 private:
  std::map<std::string, HFONT> fonts_;
  std::vector<HFONT> retired_fonts_;
  std::map<TColor, HBRUSH> brushes_;
  HDC measure_dc_ = nullptr;  // where TextWidth measures
};

}  // namespace wortwise
