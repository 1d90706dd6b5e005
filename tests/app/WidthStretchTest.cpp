// Where the window's controls stand when it is made wider than its layout, on the window's own
// layout: the suites of both windows check the columns and the figures on the real windows;
// these are the rows and labels, at widths a window suite does not try.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "controls/WidthStretch.h"

namespace wortwise {
namespace {

class WidthStretchTest : public ::testing::Test {
 protected:
  TControl& Control(const std::string& name) {
    auto* control = dynamic_cast<TControl*>(form->FindComponent(name));
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  std::vector<TControl*> Controls() {
    std::vector<TControl*> controls;
    for (int i = 0; i < form->ComponentCount(); ++i) {
      if (auto* control = dynamic_cast<TControl*>(form->Component(i))) controls.push_back(control);
    }
    return controls;
  }
  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
};

TEST_F(WidthStretchTest, AtTheLayoutsWidthEveryControlStandsWhereTheLayoutPutsIt) {
  for (const int extra : {0, -50}) {
    const TWidthStretch stretch(*form, extra);
    for (TControl* control : Controls()) {
      EXPECT_EQ(stretch.Of(*control), TStretch{}) << control->Name() << " at " << extra;
    }
  }
}

// The extra width of a group box is its rows': each row's boxes share it in proportion to
// their widths, and labels keep theirs.
TEST_F(WidthStretchTest, EachRowsBoxesShareTheirFramesExtraWidthInProportion) {
  struct Row {
    const char* frame;
    std::vector<const char*> boxes;
  };
  const Row rows[] = {
      {"GroupBox1", {"EditHopBoilTime1", "EditHopQuantity1", "EditHopPercentAA1", "EditBU1"}},
      {"GroupBox1", {"EditHopBoilTime4", "EditHopQuantity4", "EditHopPercentAA4", "EditBU4"}},
      {"GroupBox3", {"EditGrain1", "EditGrain2", "EditGrain3", "EditGrain4", "EditTotalGrain"}},
      {"GroupBox4", {"EditOG", "EditVol"}},
      {"GroupBox6", {"EditTG", "EditABW", "EditABV"}},
  };
  for (const int extra : {1, 7, 287, 1000}) {
    SCOPED_TRACE(extra);
    const TWidthStretch stretch(*form, extra);
    // The window's frames end in line, as in the layout.
    for (const char* frame : {"GroupBox1", "GroupBox2", "GroupBox6"}) {
      const TControl& f = Control(frame);
      EXPECT_EQ(f.Left() + f.Width() + stretch.Of(f).move + stretch.Of(f).widen, 257 + extra)
          << frame;
    }
    for (const Row& row : rows) {
      SCOPED_TRACE(row.boxes.front());
      int shared = 0;
      for (const char* a : row.boxes) {
        shared += stretch.Of(Control(a)).widen;
        for (const char* b : row.boxes) {
          // widen(a) / width(a) = widen(b) / width(b), but for the rounding of each.
          const long long cross =
              static_cast<long long>(stretch.Of(Control(a)).widen) * Control(b).Width() -
              static_cast<long long>(stretch.Of(Control(b)).widen) * Control(a).Width();
          EXPECT_LE(std::llabs(cross), Control(a).Width() + Control(b).Width()) << a << ", " << b;
        }
      }
      EXPECT_EQ(shared, stretch.Of(Control(row.frame)).widen);
    }
  }
}

// A label beside a box in its row moves with the box's nearer edge: "Total IBU" stays before its
// box, "lbs." after its own, and a row's heading stays at its row's start.
TEST_F(WidthStretchTest, ALabelKeepsItsWidthAndItsDistanceToTheBoxBesideIt) {
  struct Beside {
    const char* label;
    const char* box;
    bool after;  // the label follows the box
  };
  const Beside cases[] = {
      {"Label10", "EditTotalBU", false},      {"Label6", "EditHopBoilTime1", false},
      {"Label11", "EditOG", false},           {"Label12", "EditVol", false},
      {"Label13", "EditExtractWeight", true}, {"Label14", "EditEfficiency", true},
      {"Label16", "EditTG", false},           {"Label17", "EditABW", false},
      {"Label18", "EditABV", false},
  };
  const TWidthStretch stretch(*form, 287);
  for (const TControl* control : Controls()) {
    if (dynamic_cast<const TLabel*>(control) != nullptr) {
      EXPECT_EQ(stretch.Of(*control).widen, 0) << control->Name();
    }
  }
  for (const Beside& c : cases) {
    const TStretch label = stretch.Of(Control(c.label));
    const TStretch box = stretch.Of(Control(c.box));
    EXPECT_EQ(label.move, c.after ? box.move + box.widen : box.move) << c.label;
  }
  EXPECT_GT(stretch.Of(Control("EditTotalBU")).move, 0);
}

// A column's heading stays over its column as the boxes widen, and the footer at the left.
TEST_F(WidthStretchTest, AHeadingStaysOverItsColumn) {
  struct Heading {
    const char* label;
    const char* box;
  };
  const Heading cases[] = {
      {"Label4", "EditHopBoilTime1"},  {"Label3", "EditHopQuantity1"},
      {"Label2", "EditHopPercentAA1"}, {"Label1", "EditBU1"},
      {"Label15", "EditTotalGrain"},
  };
  const TWidthStretch stretch(*form, 287);
  for (const Heading& c : cases) {
    const TControl& label = Control(c.label);
    const TControl& box = Control(c.box);
    // Twice the distance between the middles: it grows as the column does, but for rounding.
    const int before = (2 * label.Left() + label.Width()) - (2 * box.Left() + box.Width());
    const int after =
        (2 * (label.Left() + stretch.Of(label).move) + label.Width()) -
        (2 * (box.Left() + stretch.Of(box).move) + box.Width() + stretch.Of(box).widen);
    const double grown = double(box.Width() + stretch.Of(box).widen) / box.Width();
    EXPECT_LE(std::abs(after - before * grown), 3.0) << c.label;
  }
  EXPECT_EQ(stretch.Of(Control("Label19")), TStretch{});
  EXPECT_EQ(stretch.Of(Control("Label5")), TStretch{});
}

}  // namespace
}  // namespace wortwise
