#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/Application.h"
#include "controls/Controls.h"

namespace wortwise {
namespace {

// A window with one edit box whose change event counts its runs and can be
// told to fail.
class Probe : public TForm {
 public:
  Probe() : TForm(nullptr), edit(new TEdit(this)) {
    edit->SetParent(this);
    edit->OnChange = TMethod{ToMethodCode(&Changed), this};
  }
  static void Changed(TObject* self, TObject*) {
    auto* probe = static_cast<Probe*>(self);
    ++probe->runs;
    probe->seen.push_back(probe->edit->Text());
    if (!probe->failure.empty()) throw std::runtime_error(probe->failure);
  }
  TEdit* edit;
  int runs = 0;
  std::vector<std::string> seen;
  std::string failure;
};

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application().SetTitle("Wortwise");
    SetErrorDisplay([this](const std::string& caption, const std::string& text) {
      shown.push_back(caption + ": " + text);
    });
  }
  void TearDown() override { SetErrorDisplay(nullptr); }
  std::vector<std::string> shown;
};

TEST_F(EditTest, CodeAssignmentFiresOnlyOnADifferentText) {
  Probe probe;
  probe.edit->SetText("1.050");
  probe.edit->SetText("1.050");
  probe.edit->SetText("1.055");
  EXPECT_EQ(probe.runs, 2);
  EXPECT_EQ(probe.seen, (std::vector<std::string>{"1.050", "1.055"}));
}

TEST_F(EditTest, UserEditFiresAtEachReportedChange) {
  Probe probe;
  probe.Show();
  probe.edit->UserEdit("1");
  probe.edit->UserEdit("1");
  EXPECT_EQ(probe.runs, 2);
}

TEST_F(EditTest, WithoutItsWindowTheErrorReachesTheAssigningCode) {
  Probe probe;
  probe.failure = "boom";
  EXPECT_THROW(probe.edit->SetText("x"), std::runtime_error);
  EXPECT_EQ(probe.edit->Text(), "x");
  EXPECT_TRUE(shown.empty());
}

TEST_F(EditTest, WithItsWindowTheErrorIsShownAndTheAssignmentGoesOn) {
  Probe probe;
  probe.Show();
  probe.failure = "Floating point division by zero";
  EXPECT_NO_THROW(probe.edit->SetText("x"));
  EXPECT_NO_THROW(probe.edit->UserEdit("y"));
  EXPECT_EQ(probe.edit->Text(), "y");
  EXPECT_EQ(shown, (std::vector<std::string>{"Wortwise: Floating point division by zero.",
                                             "Wortwise: Floating point division by zero."}));
}

TEST_F(EditTest, ThePeriodIsAlwaysAppended) {
  Application().ShowException(std::runtime_error("ends in one."));
  EXPECT_EQ(shown, (std::vector<std::string>{"Wortwise: ends in one.."}));
}

TEST(Component, FindsOwnedComponentsIgnoringAsciiCase) {
  TForm form(nullptr);
  auto* a = new TEdit(&form);
  a->SetName("EditOG");
  auto* b = new TEdit(&form);
  b->SetName("editog");
  EXPECT_EQ(form.FindComponent("EDITOG"), a);
  EXPECT_EQ(form.FindComponent(""), nullptr);
  EXPECT_EQ(form.FindComponent("EditO"), nullptr);
  delete a;
  EXPECT_EQ(form.FindComponent("EDITOG"), b);
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(Font, ControlsFollowTheirParentsFontUntilGivenTheirOwn) {
  TForm form(nullptr);
  auto* child = new TEdit(&form);
  child->SetParent(&form);
  form.Font().SetName("MS Sans Serif");
  EXPECT_EQ(child->Font().Name(), "MS Sans Serif");
  child->Font().SetName("MS Serif");
  EXPECT_FALSE(child->ParentFont());
  form.Font().SetHeight(-13);
  EXPECT_EQ(child->Font().Height(), -11);
  EXPECT_EQ(form.Font().Size(), 10);
}

TEST(Font, ASizeWhoseHeightIsTheMostNegativeIntegerKeepsIt) {
  TFont font;
  font.SetSize(-1610612736);  // 96 / 72 of it is -2^31
  EXPECT_EQ(font.Height(), INT32_MIN);
}

// The hint's parts and what a box's tooltip tells, for the boxes as the
// layout has them and for hints it does not have.
TEST(Hints, ANameAUnitAndAResultsWholeFigure) {
  struct Case {
    const char* hint;
    bool read_only;
    const char* text;
    const char* name;
    const char* unit;
    const char* figure_hint;
  };
  const Case cases[] = {
      {"Bitterness of hop addition 1, IBU", true, "21.2103204316518",
       "Bitterness of hop addition 1", "IBU", "Bitterness of hop addition 1: 21.2103204316518 IBU"},
      // An input box, and a result box still empty, tell the hint.
      {"Boil time of hop addition 1, minutes", false, "90", "Boil time of hop addition 1",
       "minutes", "Boil time of hop addition 1, minutes"},
      {"Total bitterness, IBU", true, "", "Total bitterness", "IBU", "Total bitterness, IBU"},
      // The unit is after the last comma; a hint without one is all name.
      {"Weight of grain 1, 2 and 3, pounds", true, "7", "Weight of grain 1, 2 and 3", "pounds",
       "Weight of grain 1, 2 and 3: 7 pounds"},
      {"Original gravity", true, "1.05", "Original gravity", "", "Original gravity: 1.05"},
      {"", true, "1.05", "", "", "1.05"},
      {"Efficiency, ", true, "57", "Efficiency", "", "Efficiency: 57 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetHint(c.hint);
    edit->SetReadOnly(c.read_only);
    edit->SetText(c.text);
    EXPECT_EQ(HintName(c.hint), c.name);
    EXPECT_EQ(HintUnit(c.hint), c.unit);
    EXPECT_EQ(FigureHint(*edit), c.figure_hint);
  }
}

}  // namespace
}  // namespace wortwise
