#include "view/FontsAndColours.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "numeric/AsciiCase.h"

namespace wortwise {

namespace {

// ---- Fonts. The layout names faces of another platform; where they are not
// installed, the nearest installed face of the same kind stands in, at the
// same pixel size.

enum class FaceKind { kSans, kSerif, kMono };

struct KnownFace {
  std::string_view name;
  FaceKind kind;
};

constexpr KnownFace kKnownFaces[] = {
    {"MS Sans Serif", FaceKind::kSans}, {"MS Shell Dlg", FaceKind::kSans},
    {"Arial", FaceKind::kSans},         {"Tahoma", FaceKind::kSans},
    {"MS Serif", FaceKind::kSerif},     {"Times New Roman", FaceKind::kSerif},
    {"Courier New", FaceKind::kMono},   {"Courier", FaceKind::kMono},
};

// Stand-ins, nearest first. The Liberation faces and their Croscore twins
// keep the widths of the common faces of that platform, so captions fit the
// spaces the layout gives them; DejaVu is wider and comes last.
constexpr std::array<std::string_view, 5> kSansStandIns = {
    "Liberation Sans", "Arimo", "Nimbus Sans", "Helvetica", "DejaVu Sans"};
constexpr std::array<std::string_view, 5> kSerifStandIns = {
    "Liberation Serif", "Tinos", "Nimbus Roman", "Times", "DejaVu Serif"};
constexpr std::array<std::string_view, 4> kMonoStandIns = {"Liberation Mono", "Cousine",
                                                           "Nimbus Mono PS", "DejaVu Sans Mono"};

FaceKind KindOf(const TFont& font) {
  for (const KnownFace& face : kKnownFaces) {
    if (SameTextAscii(face.name, font.Name())) return face.kind;
  }
  if (font.Pitch() == fpFixed) return FaceKind::kMono;
  const QString name = QString::fromStdString(font.Name());
  if (name.contains("Serif", Qt::CaseInsensitive) && !name.contains("Sans", Qt::CaseInsensitive)) {
    return FaceKind::kSerif;
  }
  return FaceKind::kSans;
}

QString InstalledFamily(const TFont& font) {
  static std::map<std::string, QString> resolved;
  auto it = resolved.find(font.Name());
  if (it != resolved.end()) return it->second;

  QString family = QString::fromStdString(font.Name());
  if (!QFontDatabase::hasFamily(family)) {
    const FaceKind kind = KindOf(font);
    auto first_installed = [](const auto& candidates) -> std::optional<QString> {
      for (std::string_view candidate : candidates) {
        const QString name = QString::fromUtf8(candidate.data(), qsizetype(candidate.size()));
        if (QFontDatabase::hasFamily(name)) return name;
      }
      return std::nullopt;
    };
    std::optional<QString> stand_in = kind == FaceKind::kSerif  ? first_installed(kSerifStandIns)
                                      : kind == FaceKind::kMono ? first_installed(kMonoStandIns)
                                                                : first_installed(kSansStandIns);
    if (!stand_in) {
      QFont hinted;
      hinted.setStyleHint(kind == FaceKind::kSerif  ? QFont::Serif
                          : kind == FaceKind::kMono ? QFont::TypeWriter
                                                    : QFont::SansSerif);
      stand_in = QFontInfo(hinted).family();
    }
    family = *stand_in;
  }
  resolved.emplace(font.Name(), family);
  return family;
}

}  // namespace

QFont ToQFont(const TFont& font, int pixels_per_inch) {
  QFont f(InstalledFamily(font));
  // A negative height is the character height without internal leading,
  // which is what a pixel size is; a positive one includes the leading.
  // The most negative height has no positive counterpart; the largest stands in for it.
  const std::int32_t height = font.Height() == INT32_MIN ? INT32_MAX : std::abs(font.Height());
  f.setPixelSize(std::max(1, MulDiv(height, pixels_per_inch, kDesignPixelsPerInch)));
  f.setBold((font.Style() & (1u << fsBold)) != 0);
  f.setItalic((font.Style() & (1u << fsItalic)) != 0);
  f.setUnderline((font.Style() & (1u << fsUnderline)) != 0);
  f.setStrikeOut((font.Style() & (1u << fsStrikeOut)) != 0);
  return f;
}

// ---- Colours. A system colour is looked up in the widget style's palette.

namespace {

struct SystemColorRow {
  int index;
  QPalette::ColorRole role;
};

constexpr SystemColorRow kSystemColors[] = {
    {5, QPalette::Base},              // clWindow
    {8, QPalette::Text},              // clWindowText
    {13, QPalette::Highlight},        // clHighlight
    {14, QPalette::HighlightedText},  // clHighlightText
    {15, QPalette::Window},           // clBtnFace
    {16, QPalette::Dark},             // clBtnShadow
    {17, QPalette::PlaceholderText},  // clGrayText
    {18, QPalette::ButtonText},       // clBtnText
    {20, QPalette::Light},            // clBtnHighlight
    {23, QPalette::ToolTipText},      // clInfoText
    {24, QPalette::ToolTipBase},      // clInfoBk
};

// An RGB colour (no system colour) as Qt's.
QColor ToQColor(TColor color) {
  return QColor(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff);
}

}  // namespace

// Sets a role of the widget's palette, leaving the palette alone where it
// holds that colour already: every palette or font set on a widget costs a
// round of change events and style work, and most controls only keep what
// their parent has.
void SetColorRole(QWidget& widget, QPalette::ColorRole role, TColor color) {
  QPalette palette = widget.palette();
  const QPalette before = palette;
  if (color < 0) {
    const int index = color - SystemColor(0);
    const auto* row = std::find_if(std::begin(kSystemColors), std::end(kSystemColors),
                                   [index](const SystemColorRow& r) { return r.index == index; });
    if (row == std::end(kSystemColors)) return;
    const QPalette system = QApplication::palette(&widget);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, role, system.color(group, row->role));
    }
  } else {
    palette.setColor(role, ToQColor(color));
  }
  if (!(palette == before)) widget.setPalette(palette);
}

void KeepReadable(QWidget& widget) {
  const auto rgb = [](const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); };
  QPalette palette = widget.palette();
  const QPalette before = palette;
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    const TColor shown = rgb(palette.color(group, widget.foregroundRole()));
    const TColor readable = ReadableOn(shown, rgb(palette.color(group, widget.backgroundRole())));
    if (readable != shown) palette.setColor(group, widget.foregroundRole(), ToQColor(readable));
  }
  if (!(palette == before)) widget.setPalette(palette);
}

void SetFont(QWidget& widget, const QFont& font) {
  if (!(widget.font() == font)) widget.setFont(font);
}

}  // namespace wortwise
