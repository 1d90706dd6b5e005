#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <string>

#include "objects/Font.h"
#include "objects/Graphics.h"
#include "view/FontsAndColours.h"

namespace wortwise {
namespace {

// ---- Fonts: pixel size and styles.

struct SizeCase {
  int height;
  int pixels_per_inch;
  int pixel_size;
};

TEST(FontsAndColoursTest, PixelSizeIsTheHeightScaledToTheResolution) {
  const SizeCase cases[] = {
      {-11, 96, 11},   // as designed
      {11, 96, 11},    // a positive height counts its leading, and sets the same pixel size
      {-11, 120, 14},  // 13.75
      {-11, 144, 17},  // 16.5, rounded away from zero
      {-13, 72, 10},   // 9.75
      {0, 96, 1},      // never below one pixel
      {-1, 24, 1},     // 0.25
      {INT32_MIN, 96, INT32_MAX},  // the most negative height has no positive counterpart
  };
  for (const SizeCase& c : cases) {
    TFont font;
    font.SetHeight(c.height);
    EXPECT_EQ(ToQFont(font, c.pixels_per_inch).pixelSize(), c.pixel_size)
        << "height " << c.height << " at " << c.pixels_per_inch;
  }
}

TEST(FontsAndColoursTest, EachStyleBitSetsItsOwnAttribute) {
  for (TFontStyles style = 0; style < 16; ++style) {
    TFont font;
    font.SetStyle(style);
    const QFont f = ToQFont(font, 96);
    EXPECT_EQ(f.bold(), (style & (1u << fsBold)) != 0) << int(style);
    EXPECT_EQ(f.italic(), (style & (1u << fsItalic)) != 0) << int(style);
    EXPECT_EQ(f.underline(), (style & (1u << fsUnderline)) != 0) << int(style);
    EXPECT_EQ(f.strikeOut(), (style & (1u << fsStrikeOut)) != 0) << int(style);
  }
}

// ---- Fonts: which face stands in for one that is not installed.

struct FaceCase {
  std::string name;
  TFontPitch pitch;
  const char* stand_in;
};

TEST(FontsAndColoursTest, AMissingFaceTakesAnInstalledOneOfItsKind) {
  if (!QFontDatabase::hasFamily("Liberation Sans") ||
      !QFontDatabase::hasFamily("Liberation Serif") ||
      !QFontDatabase::hasFamily("Liberation Mono")) {
    GTEST_SKIP() << "make deps installs the Liberation faces";
  }
  const FaceCase cases[] = {
      {"MS Sans Serif", fpDefault, "Liberation Sans"},
      {"ms shell dlg", fpDefault, "Liberation Sans"},  // names match in any case
      {"Tahoma", fpVariable, "Liberation Sans"},
      {"MS Serif", fpDefault, "Liberation Serif"},
      {"Times New Roman", fpDefault, "Liberation Serif"},
      {"Courier New", fpDefault, "Liberation Mono"},
      {"Courier", fpVariable, "Liberation Mono"},  // a known face keeps its kind
      // Faces the program does not know go by pitch, then by name.
      {"No Such Face 1", fpFixed, "Liberation Mono"},
      {"No Such Serif Face", fpDefault, "Liberation Serif"},
      {"No Such Sans Serif Face", fpDefault, "Liberation Sans"},
      {"No Such Face 2", fpDefault, "Liberation Sans"},
  };
  for (const FaceCase& c : cases) {
    if (QFontDatabase::hasFamily(QString::fromStdString(c.name))) continue;
    TFont font;
    font.SetName(c.name);
    font.SetPitch(c.pitch);
    EXPECT_EQ(ToQFont(font, 96).family(), QString(c.stand_in)) << c.name;
  }
}

TEST(FontsAndColoursTest, AnInstalledFaceIsUsedAsItIs) {
  if (!QFontDatabase::hasFamily("DejaVu Serif")) GTEST_SKIP() << "DejaVu Serif is not installed";
  TFont font;
  font.SetName("DejaVu Serif");
  font.SetPitch(fpFixed);
  EXPECT_EQ(ToQFont(font, 96).family(), QString("DejaVu Serif"));
}

// ---- Colours.

TEST(FontsAndColoursTest, AnRgbColourKeepsItsRedInTheLowByte) {
  QWidget widget;
  SetColorRole(widget, QPalette::Base, RGBColor(0x12, 0x34, 0x56));
  EXPECT_EQ(widget.palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
  SetColorRole(widget, QPalette::Text, clAqua);
  EXPECT_EQ(widget.palette().color(QPalette::Text), QColor(0, 255, 255));
}

struct SystemCase {
  TColor color;
  QPalette::ColorRole from;
};

TEST(FontsAndColoursTest, ASystemColourComesFromTheStylesPaletteInEveryGroup) {
  const SystemCase cases[] = {
      {clWindow, QPalette::Base},
      {clWindowText, QPalette::Text},
      {clBtnFace, QPalette::Window},
      {SystemColor(13), QPalette::Highlight},
      {SystemColor(17), QPalette::PlaceholderText},
      {SystemColor(24), QPalette::ToolTipBase},
  };
  for (const SystemCase& c : cases) {
    QWidget widget;
    // Shown in a role other than its own, so that the colour is really set.
    SetColorRole(widget, QPalette::AlternateBase, c.color);
    const QPalette system = QApplication::palette(&widget);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      EXPECT_EQ(widget.palette().color(group, QPalette::AlternateBase), system.color(group, c.from))
          << c.color - SystemColor(0) << " in group " << group;
    }
  }
}

TEST(FontsAndColoursTest, ASystemColourWithoutACounterpartLeavesThePaletteAlone) {
  for (int index : {0, 1, 4, 6, 25, 99, 0x7fffffff}) {
    QWidget widget;
    const QPalette before = widget.palette();
    SetColorRole(widget, QPalette::Base, SystemColor(index));
    EXPECT_FALSE(widget.testAttribute(Qt::WA_SetPalette)) << index;
    EXPECT_TRUE(widget.palette() == before) << index;
  }
}

struct ReadableCase {
  const char* what;
  QColor background, text, shown;
};

TEST(FontsAndColoursTest, TextTooCloseToItsBackgroundBecomesBlackOrWhite) {
  const ReadableCase cases[] = {
      {"a dark theme's text on aqua", QColor(0, 255, 255), QColor(0xfc, 0xfc, 0xfc), Qt::black},
      {"black on a dark theme's window", QColor(0x23, 0x26, 0x29), Qt::black, Qt::white},
      {"black on aqua stays", QColor(0, 255, 255), Qt::black, Qt::black},
      {"grey that still reads on white stays", Qt::white, QColor(0x76, 0x76, 0x76),
       QColor(0x76, 0x76, 0x76)},
      {"light grey on white", Qt::white, QColor(0xc0, 0xc0, 0xc0), Qt::black},
  };
  for (const ReadableCase& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget widget;  // its text is its palette's WindowText over Window
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, c.background);
    palette.setColor(QPalette::WindowText, c.text);
    widget.setPalette(palette);
    KeepReadable(widget);
    EXPECT_EQ(widget.palette().color(QPalette::Active, QPalette::WindowText), c.shown);
    EXPECT_EQ(widget.palette().color(QPalette::Inactive, QPalette::WindowText), c.shown);
    EXPECT_EQ(widget.palette().color(QPalette::Disabled, QPalette::WindowText), c.text)
        << "disabled text still looks disabled";
  }
}

}  // namespace
}  // namespace wortwise
