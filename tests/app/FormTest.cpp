/*
 * Drives the main window through its named edit boxes and compares the result texts to the last
 * shown digit, together with the error messages and the set of boxes written. A fixture builds a
 * new form for each test and collects what the error display receives. How a failure surfaces
 * depends on the moment: before the window is shown it leaves the assignment as an exception,
 * while once shown it goes to the display, with a full stop added. Calling a handler directly
 * passes the exception on in either state. Writing the efficiency result starts a nested
 * bitterness run, and many of the expectations turn on what still happens when that run fails.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "numeric/Convert.h"
#include "numeric/DecimalSeparator.h"
#include "tests/support/RememberedItems.h"
#include "tests/support/TestSupport.h"

namespace wortwise {
namespace {

// Records every text a code assignment puts into a box.
class WrittenBoxes : public TControlPeer {
 public:
  void PropertiesChanged(TControl&) override {}
  // A set keeps one entry per box, so a box written twice in one run looks the same as a box
  // written once.
  void TextChanged(TControl& control) override { names.insert(control.Name()); }
  std::set<std::string> names;
};

class FormTest : public ::testing::Test {
 protected:
  // The display is installed before the form is made, because a failure during creation is
  // reported through it. Its caption check then covers each error any test provokes.
  void SetUp() override {
    SetErrorDisplay([this](const std::string& caption, const std::string& text) {
      EXPECT_EQ(caption, "Wortwise");
      shown.push_back(text);
    });
    form = CreateMainForm();
    SetDecimalSeparator('.');
  }
  // The form goes first, while the display and the recorder it may still refer to exist. The
  // separator is put back because one test leaves a comma in this global setting.
  void TearDown() override {
    form.reset();
    SetErrorDisplay(nullptr);
    SetDecimalSeparator('.');
  }

  // A name that is not there and a component that is no TEdit both come out as null, and the
  // expectation prints the name asked for.
  TEdit* Box(const std::string& name) {
    auto* edit = dynamic_cast<TEdit*>(form->FindComponent(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
  }

  // The figures a first run restores (the defaults of the window's items), assigned as the
  // restore assigns them.
  void AssignFirstRunInputs() {
    // Each assignment that alters a text recalculates at once, so the results pass through
    // mixtures of old and new inputs; only the state after the last item is meaningful.
    for (const testing::RememberedItem& item : testing::RememberedItems()) {
      Box(item.box)->SetText(item.default_text);
    }
  }

  std::map<std::string, std::string> Results() {
    std::map<std::string, std::string> r;
    for (const char* name : kResultNames) r[name] = Box(name)->Text();
    return r;
  }

  // Call this after the inputs are set and the window is shown, so that the recorder sees only the
  // step under test. The input boxes are watched too, but a UserEdit on one of them adds no name.
  void WatchWrites() {
    for (int i = 0; i < form->ComponentCount(); ++i) {
      if (auto* edit = dynamic_cast<TEdit*>(form->Component(i))) edit->SetPeer(&written);
    }
  }

  static constexpr const char* kResultNames[] = {
      "EditBU1",        "EditBU2",           "EditBU3",        "EditBU4", "EditTotalBU",
      "EditTotalGrain", "EditExtractWeight", "EditEfficiency", "EditABW", "EditABV"};

  std::unique_ptr<TFormWortwiseMain> form;
  std::vector<std::string> shown;
  WrittenBoxes written;
};

using Figures = std::map<std::string, std::string>;

// The figures hang together: the four bitterness texts add up to 50.39962101725179, shown as
// 50.3996210172518; the efficiency is the extract as a percentage of the grain, 11.9637 / 21.5 =
// 55.645 %; and EditABV is 1.26 times EditABW.
const Figures kDesignFigures = {
    {"EditBU1", "21.5950100042101"},           {"EditBU2", "20.1875540182518"},
    {"EditBU3", "6.17724494620052"},           {"EditBU4", "2.43981204858937"},
    {"EditTotalBU", "50.3996210172518"},       {"EditTotalGrain", "21.5"},
    {"EditExtractWeight", "11.9636997730122"}, {"EditEfficiency", "55.6451152233125"},
    {"EditABW", "4.70551181417977"},           {"EditABV", "5.92894488586651"},
};

const Figures kFirstRunFigures = {
    {"EditBU1", "21.2103204316518"},           {"EditBU2", "19.8279366101197"},
    {"EditBU3", "15.2382606905303"},           {"EditBU4", "7.18904904422379"},
    {"EditTotalBU", "63.4655667765256"},       {"EditTotalGrain", "21.5"},
    {"EditExtractWeight", "12.4650699193444"}, {"EditEfficiency", "57.9770693922995"},
    {"EditABW", "5.24271445314662"},           {"EditABV", "6.60582021096474"},
};

TEST_F(FormTest, AFirstRunRestoresTheDefaultsAndComputesFromThem) {
  // No input is assigned here: CreateMainForm itself must hand over a form with the defaults
  // restored and the results computed.
  EXPECT_EQ(Results(), kFirstRunFigures);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(form->Caption(), "Wortwise                     rev 2.0");
}

TEST_F(FormTest, TheLayoutsTextsGiveTheDesignFigures) {
  // Only these nine boxes are set; the others keep the text CreateMainForm left in them, and the
  // design figures must still come out.
  const std::pair<const char*, const char*> layout[] = {
      {"EditHopBoilTime3", "45"}, {"EditHopQuantity3", "1"},    {"EditHopPercentAA3", "4.4"},
      {"EditHopQuantity4", "1"},  {"EditHopPercentAA4", "4.4"}, {"EditGrain2", "1"},
      {"EditGrain3", "0.5"},      {"EditOG", "1.048"},          {"EditTG", "1.012"}};
  for (const auto& [name, text] : layout) Box(name)->SetText(text);
  EXPECT_EQ(Results(), kDesignFigures);
  EXPECT_TRUE(shown.empty());
}

TEST_F(FormTest, FirstRunInputsGiveTheFirstRunFigures) {
  AssignFirstRunInputs();
  EXPECT_EQ(Results(), kFirstRunFigures);
  // The function takes only the boil time and gets the gravity from the form, so this holds only
  // after the inputs above have set it to 1.050.
  EXPECT_EQ(ExtendedToText(HopUtilization(90)), "24.674440185423");
  EXPECT_TRUE(shown.empty());
}

TEST_F(FormTest, TheTotalAddsTheShownFiguresNotTheHeldValues) {
  AssignFirstRunInputs();
  Extended held = 0;
  for (const char* name : {"EditBU1", "EditBU2", "EditBU3", "EditBU4"}) {
    // Narrowing to Real48 leaves a 40-bit significand, about 12 decimal digits. Four such small
    // errors are enough to move the sum's last shown digit from 6 to 5, which is how the test
    // tells the two ways of adding apart.
    held = Extended(Real48(TextToExtended(Box(name)->Text()))) + held;
  }
  EXPECT_EQ(ExtendedToText(held), "63.4655667765255");
  EXPECT_EQ(Box("EditTotalBU")->Text(), "63.4655667765256");
}

TEST_F(FormTest, WaterGravityHasAnExactGravityFactor) {
  Box("EditOG")->SetText("1");
  Box("EditVol")->SetText("5");
  Box("EditHopQuantity1")->SetText("1");
  Box("EditHopPercentAA1")->SetText("10");
  Box("EditHopBoilTime1")->SetText("60");
  EXPECT_EQ(ExtendedToText(HopUtilization(60)), "36.1519809693564");
  EXPECT_EQ(Box("EditBU1")->Text(), "54.1484370959224");
  // A zero in any one of the three factors, a different one in each row, must give a plain 0 and
  // not an error.
  for (const char* zero : {"EditHopQuantity2", "EditHopPercentAA3", "EditHopBoilTime4"}) {
    Box(zero)->SetText("0");
  }
  EXPECT_EQ(Box("EditBU2")->Text(), "0");
  EXPECT_EQ(Box("EditBU3")->Text(), "0");
  EXPECT_EQ(Box("EditBU4")->Text(), "0");
}

TEST_F(FormTest, PlatoOfCommonGravities) {
  // Gravity 1 gives slightly less than zero, and the result is not clamped; the water test below
  // depends on that.
  const std::pair<const char*, const char*> cases[] = {
      {"1.050", "12.3876471248223"}, {"1.010", "2.56077789705523"}, {"1", "-0.00300000000000011"}};
  for (const auto& [gravity, plato] : cases) {
    EXPECT_EQ(ExtendedToText(SGToPlato(Real48(TextToExtended(gravity)))), plato) << gravity;
  }
}

TEST_F(FormTest, TheExtractAndEfficiencyOfAGravityAndAVolume) {
  const struct {
    const char *gravity, *volume, *extract, *efficiency;
  } cases[] = {
      // The one pair in 1,310 where a factor of 1/12 rounded to a double instead of the 80-bit
      // format narrows to another extract; the exact rational model gives these figures.
      {"1.093", "25", "50.6251932036248", "235.46601490058"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gravity) + " in " + c.volume);
    // Starting again from the defaults keeps the grain at 21.5, so the efficiency is 50.6252 /
    // 21.5 = 235.47 %. It is not capped at 100.
    AssignFirstRunInputs();
    Box("EditOG")->SetText(c.gravity);
    Box("EditVol")->SetText(c.volume);
    EXPECT_EQ(Box("EditExtractWeight")->Text(), c.extract);
    EXPECT_EQ(Box("EditEfficiency")->Text(), c.efficiency);
  }
}

TEST_F(FormTest, WaterInAndWaterOut) {
  AssignFirstRunInputs();
  Box("EditOG")->SetText("1");
  Box("EditTG")->SetText("1");
  // The extract follows degrees Plato x volume x gravity / 12: -0.003 x 11.5 x 1 / 12 = -0.002875.
  // Divided by 21.5 of grain, that is -0.01337 %.
  EXPECT_EQ(Box("EditExtractWeight")->Text(), "-0.00287499999999952");
  EXPECT_EQ(Box("EditEfficiency")->Text(), "-0.0133720930232536");
  EXPECT_EQ(Box("EditABW")->Text(), "0");
  EXPECT_EQ(Box("EditABV")->Text(), "0");
}

// ---- Errors while the window is shown: which message, which boxes change.

struct ErrorCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> prepared;  // assigned before showing
  std::pair<const char*, const char*> typed;                  // then typed by the user
  const char* message;
  // A result not named here must keep its text, so an empty map means the failing edit changed
  // nothing.
  Figures changed;  // results that differ afterwards from what they were before typing
};

TEST_F(FormTest, ErrorsWhileShown) {
  // In the grain rows the total is written before the failure, and the efficiency keeps its old
  // text. The extract listed for no grain equals the first-run figure, since grain plays no part
  // in it. 1e4000 fits the 80-bit format, so it still appears as a total before the overflow.
  const ErrorCase cases[] = {
      {"boil time not whole",
       {},
       {"EditHopBoilTime2", "60.5"},
       "'60.5' is not a valid integer value.",
       {}},
      {"empty quantity",
       {},
       {"EditHopQuantity1", ""},
       "'' is not a valid floating point value.",
       {}},
      {"volume zero: the nested bitterness run fails, alcohol is still written",
       {{"EditTG", "1.012"}},
       {"EditVol", "0"},
       "Floating point division by zero.",
       {{"EditExtractWeight", "0"}, {"EditEfficiency", "0"}}},
      {"text in a gravity box",
       {},
       {"EditOG", "abc"},
       "'abc' is not a valid floating point value.",
       {}},
      {"terminal gravity not a number",
       {},
       {"EditTG", "x"},
       "'x' is not a valid floating point value.",
       {}},
      {"no grain at all",
       {{"EditGrain2", "0"}},
       {"EditGrain1", "0"},
       "Floating point division by zero.",
       {{"EditTotalGrain", "0"}, {"EditExtractWeight", "12.4650699193444"}}},
      {"grain beyond the range",
       {},
       {"EditGrain1", "1e4000"},
       "Floating point overflow.",
       {{"EditTotalGrain", "1E4000"}}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    form = CreateMainForm();
    AssignFirstRunInputs();
    for (const auto& [name, text] : c.prepared) Box(name)->SetText(text);
    form->Show();
    Figures expected = Results();
    // Only messages caused by the typed edit may count, and there must be exactly one even where
    // several calculations run.
    shown.clear();
    Box(c.typed.first)->UserEdit(c.typed.second);
    EXPECT_EQ(shown, (std::vector<std::string>{c.message}));
    for (const auto& [name, text] : c.changed) expected[name] = text;
    EXPECT_EQ(Results(), expected);
  }
}

TEST_F(FormTest, VolumeZeroWithNoFirstAdditionIsInvalidNotADivisionByZero) {
  AssignFirstRunInputs();
  form->Show();
  Box("EditHopQuantity1")->SetText("0");
  Box("EditVol")->SetText("0");
  // With quantity 0 the first addition is 0 / 0, an invalid operation; with quantity 2 it is a
  // nonzero number over 0, a division by zero.
  EXPECT_EQ(ErrorOf([&] { form->EditIBUChange(form.get()); }), "Invalid floating point operation");
  Box("EditHopQuantity1")->SetText("2");
  EXPECT_EQ(ErrorOf([&] { form->EditIBUChange(form.get()); }), "Floating point division by zero");
}

TEST_F(FormTest, BitternessReportsTheFirstFailureInReadingOrder) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> texts;
    const char* message;
  };
  const Case cases[] = {
      // The volume is read first.
      {{{"EditHopQuantity1", "q"}, {"EditVol", "abc"}},
       "'abc' is not a valid floating point value"},
      // OG is read with the first utilisation, after the addition's own figures.
      {{{"EditOG", "og"}, {"EditHopBoilTime1", "b"}}, "'b' is not a valid integer value"},
      {{{"EditOG", "og"}}, "'og' is not a valid floating point value"},
      {{{"EditOG", "og"}, {"EditHopPercentAA4", "aa"}}, "'og' is not a valid floating point value"},
  };
  // Shown first, because the bad texts below would otherwise throw out of SetText and end the
  // test.
  form->Show();
  for (const Case& c : cases) {
    AssignFirstRunInputs();
    for (const auto& [name, text] : c.texts) Box(name)->SetText(text);
    const Figures before = Results();
    EXPECT_EQ(ErrorOf([&] { form->EditIBUChange(form.get()); }), c.message);
    EXPECT_EQ(Results(), before);
  }
}

TEST_F(FormTest, ABadHopFigureDoesNotStopTheAlcoholFiguresWhileShown) {
  AssignFirstRunInputs();
  form->Show();
  Box("EditHopQuantity2")->UserEdit("x");
  // Drops the message from typing the bad quantity, so the one expected next comes from the
  // gravity edit's nested run.
  shown.clear();
  Box("EditOG")->UserEdit("1.055");
  EXPECT_EQ(shown, (std::vector<std::string>{"'x' is not a valid floating point value."}));
  const Figures with_bad_hop = Results();

  // The same change with good hop figures: efficiency and alcohol must agree.
  auto clean = CreateMainForm();
  AssignFirstRunInputs();
  Box("EditOG")->SetText("1.055");
  for (const char* name :
       {"EditTotalGrain", "EditExtractWeight", "EditEfficiency", "EditABW", "EditABV"}) {
    EXPECT_EQ(with_bad_hop.at(name), Box(name)->Text()) << name;
    EXPECT_NE(with_bad_hop.at(name), "") << name;
  }
  // Guards the agreement above against stale figures: the new gravity must really have moved the
  // alcohol result.
  EXPECT_NE(with_bad_hop.at("EditABW"), kFirstRunFigures.at("EditABW"));
  // The bitterness figures stay those of the earlier gravity.
  EXPECT_EQ(with_bad_hop.at("EditBU1"), kFirstRunFigures.at("EditBU1"));
}

TEST_F(FormTest, BeforeTheWindowIsShownANestedFailureEndsTheEfficiencyRun) {
  AssignFirstRunInputs();
  EXPECT_EQ(ErrorOf([&] { Box("EditHopQuantity2")->SetText("x"); }),
            "'x' is not a valid floating point value");
  EXPECT_EQ(ErrorOf([&] { Box("EditOG")->SetText("1.055"); }),
            "'x' is not a valid floating point value");
  const Figures r = Results();
  // The efficiency was written before its nested bitterness run failed; the exception then skipped
  // the alcohol step, which keeps its earlier figures.
  EXPECT_NE(r.at("EditEfficiency"), kFirstRunFigures.at("EditEfficiency"));
  EXPECT_EQ(r.at("EditABW"), kFirstRunFigures.at("EditABW"));
  EXPECT_EQ(r.at("EditABV"), kFirstRunFigures.at("EditABV"));
  EXPECT_TRUE(shown.empty());
}

TEST_F(FormTest, AFailingCreationIsShownOnceAndTheWindowKeepsItsDesignResults) {
  form.reset();
  // Built with a decimal comma, "11.5" is not a number: the first
  // calculation fails and the second never runs.
  SetDecimalSeparator(',');
  // Constructed directly, the form keeps its layout texts, so "0" and "Edit1" below show that no
  // result was ever written.
  form = std::make_unique<TFormWortwiseMain>(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"'11.5' is not a valid floating point value."}));
  form->Show();
  for (const char* name : kResultNames) {
    const bool alcohol = std::string(name) == "EditABW" || std::string(name) == "EditABV";
    EXPECT_EQ(Box(name)->Text(), alcohol ? "Edit1" : "0") << name;
  }
}

// ---- The change-event rule.

TEST_F(FormTest, OnlyTheTerminalGravityChangesOnlyTheAlcoholFigures) {
  AssignFirstRunInputs();
  form->Show();
  WatchWrites();
  Box("EditTG")->UserEdit("1.012");
  EXPECT_EQ(written.names, (std::set<std::string>{"EditABW", "EditABV"}));
}

TEST_F(FormTest, AssigningTheSameTextFiresNothing) {
  AssignFirstRunInputs();
  form->Show();
  WatchWrites();
  // The box already holds 1.050, so no change event fires.
  Box("EditOG")->SetText("1.050");
  Box("EditGrain1")->UserEdit("20");  // a user edit fires, but every result is unchanged
  EXPECT_TRUE(written.names.empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(FormTest, OnlyTheEfficiencyResultHasAChangeEvent) {
  for (const char* name : kResultNames) {
    // This single event links the calculations: a new efficiency text starts the bitterness run.
    // An event on another result box would add further nested runs.
    EXPECT_EQ(Box(name)->OnChange.Assigned(), std::string(name) == "EditEfficiency") << name;
    EXPECT_TRUE(Box(name)->ReadOnly()) << name;
    EXPECT_EQ(Box(name)->Color(), clAqua) << name;
  }
}

TEST_F(FormTest, FormWortwiseMainIsTheWindow) {
  EXPECT_EQ(FormWortwiseMain, form.get());
  EXPECT_EQ(Application().Title(), "Wortwise");
  EXPECT_EQ(form->Label19->Font().Name(), "MS Serif");
  EXPECT_EQ(form->EditOG->Font().Name(), "MS Sans Serif");
  // A negative height is the Windows convention for character height without internal leading; 8
  // points at 96 dpi is 8 x 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(form->EditOG->Font().Height(), -11);
}

}  // namespace
}  // namespace wortwise
