/*
 * Runs the text conversion against the real main form and its controls. SetUp builds the form and
 * makes it the current one; Read and Apply then look up a property by name and convert it to or
 * from text, and the tests check the control itself, its neighbours or the notices sent to a
 * CountingPeer. A null property selects the whole object, with its values joined by | in name
 * order. Messages sent to the error display collect in shown.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "numeric/DecimalSeparator.h"
#include "persist/PropertyText.h"

namespace wortwise {
namespace {

// Counts what the models tell the window about.
class CountingPeer : public TControlPeer {
 public:
  void PropertiesChanged(TControl&) override { ++properties; }
  void TextChanged(TControl&) override { ++texts; }
  int properties = 0;
  int texts = 0;
};

std::vector<std::string> Names(const TClass& c) {
  std::vector<std::string> names;
  for (const TPropInfo* p : GetPropList(c)) names.emplace_back(p->name);
  return names;
}

class ControlsText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the form is made, so a message during creation is caught as well.
    SetErrorDisplay([this](const std::string&, const std::string& text) { shown.push_back(text); });
    form = CreateMainForm();
    SetDecimalSeparator('.');
    CurrentForm = form.get();
  }
  // CurrentForm is a plain pointer, so it is cleared before the form goes. The display callback
  // holds this and is removed last, so it still works while the form is destroyed.
  void TearDown() override {
    CurrentForm = nullptr;
    form.reset();
    SetErrorDisplay(nullptr);
  }

  TEdit* Box(const std::string& name) { return dynamic_cast<TEdit*>(form->FindComponent(name)); }
  // GetPropInfo gives null for an unknown name, and null means the whole object here, so a
  // misspelled property name changes the mode instead of being reported.
  std::string Read(TObject* object, const char* property) {
    return PropertyToText(object, GetPropInfo(object, property));
  }
  void Apply(TObject* object, const char* property, std::string_view text) {
    TextToProperty(object, GetPropInfo(object, property), text);
  }

  std::unique_ptr<TFormWortwiseMain> form;
  std::vector<std::string> shown;
};

TEST_F(ControlsText, ControlsPublishWhatSuchAWidgetSetOffers) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Names(TEdit::StaticClass()),
            (V{"Color", "Cursor", "Enabled", "Font", "Height", "Hint", "Left", "Name", "OnChange",
               "ParentFont", "ReadOnly", "ShowHint", "TabOrder", "TabStop", "Tag", "Text", "Top",
               "Visible", "Width"}));
  EXPECT_EQ(Names(TLabel::StaticClass()),
            (V{"Caption", "Color", "Cursor", "Enabled", "Font", "Height", "Hint", "Left", "Name",
               "ParentFont", "ShowHint", "Tag", "Top", "Visible", "Width"}));
  EXPECT_EQ(Names(TGroupBox::StaticClass()),
            (V{"Caption", "Color", "Cursor", "Enabled", "Font", "Height", "Hint", "Left", "Name",
               "ParentFont", "ShowHint", "TabOrder", "TabStop", "Tag", "Top", "Visible", "Width"}));
  // The form adds OnClose and OnCreate and lists no TabOrder or TabStop.
  EXPECT_EQ(Names(form->ClassType()),
            (V{"Caption", "Color", "Cursor", "Enabled", "Font", "Height", "Hint", "Left", "Name",
               "OnClose", "OnCreate", "ParentFont", "ShowHint", "Tag", "Top", "Visible", "Width"}));
}

TEST_F(ControlsText, AResultBoxWrittenWhole) {
  // The font's six fields stand inline between Enabled and Height. The empty place after EditBU1
  // is the unbound OnChange.
  EXPECT_EQ(PropertyToText(Box("EditBU1"), nullptr),
            "clAqua|crDefault|1|clWindowText|-11|MS Sans Serif|fpDefault|8|[]|21|"
            "Bitterness of hop addition 1, IBU|188|EditBU1||1|1|1|3|1|0|21.2103204316518|39|1|38");
}

TEST_F(ControlsText, AnEditsTextPassesThroughTheNamedModeUntouched) {
  TEdit* og = Box("EditOG");
  EXPECT_EQ(Read(og, "Text"), "1.050");
  const std::string efficiency = Box("EditEfficiency")->Text();
  Apply(og, "text", "1.048");
  EXPECT_EQ(og->Text(), "1.048");
  EXPECT_NE(Box("EditEfficiency")->Text(), efficiency);  // the change event ran

  // With a named property the whole text is the value: blanks stay and | does not separate.
  for (const char* text : {"  1.05 | 2 ", "|", ""}) {
    Apply(og, "Text", text);
    EXPECT_EQ(og->Text(), text);
    EXPECT_EQ(Read(og, "Text"), text);
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(ControlsText, AFailingChangeEventLeavesTheNewTextAndEscapesNowhere) {
  TEdit* volume = Box("EditVol");
  // An exception from the change event must stop inside the call, without a message, and the new
  // text is not rolled back.
  EXPECT_NO_THROW(Apply(volume, "Text", "abc"));
  EXPECT_EQ(volume->Text(), "abc");
  EXPECT_TRUE(shown.empty());
}

TEST_F(ControlsText, ColoursAndCursorsByIdentifierReachTheWindow) {
  TEdit* bu = Box("EditBU1");
  CountingPeer peer;
  // The peer lives on this test's stack and the form outlives it, so it is detached at the end.
  bu->SetPeer(&peer);
  EXPECT_EQ(Read(bu, "Color"), "clAqua");
  EXPECT_EQ(Read(Box("EditOG"), "Color"), "clWindow");
  EXPECT_EQ(Read(form.get(), "Color"), "clBtnFace");
  Apply(bu, "Color", "clRed");
  // Red is the lowest byte of a colour and blue the third, so clRed is 0x0000FF.
  EXPECT_EQ(bu->Color(), 0x0000FF);
  Apply(bu, "Cursor", "crHourGlass");
  EXPECT_EQ(bu->Cursor(), -11);
  Apply(bu, "Enabled", "False");
  EXPECT_FALSE(bu->Enabled());
  EXPECT_EQ(peer.properties, 3);
  bu->SetPeer(nullptr);
}

TEST_F(ControlsText, AFontIsWrittenWholeAndAppliedFieldByField) {
  TEdit* og = Box("EditOG");
  CountingPeer peer;
  og->SetPeer(&peer);
  EXPECT_EQ(Read(og, "Font"), "clWindowText|-11|MS Sans Serif|fpDefault|8|[]");
  EXPECT_EQ(Read(form.get(), "Font"), "clWindowText|-11|MS Sans Serif|fpDefault|8|[]");
  EXPECT_EQ(Read(form->Label19, "Font"), "clBlack|-11|MS Serif|fpDefault|8|[]");

  // Height, then Size: the later field wins.
  Apply(og, "Font", " clBlue | -20 | Courier New |fpFixed| 12 |[fsBold]");
  // Height -20 is set first, then Size 12 makes it -(12 * 96 / 72) = -16. Blanks around the fields
  // are dropped.
  EXPECT_EQ(Read(og, "Font"), "clBlue|-16|Courier New|fpFixed|12|[fsBold]");
  EXPECT_EQ(og->Font().Color(), 0xFF0000);
  // Giving a control its own font ends its use of the parent's.
  EXPECT_FALSE(og->ParentFont());
  EXPECT_GT(peer.properties, 0);

  Apply(og, "Font", "clWindowText|-11|MS Sans Serif|fpDefault|8|[]");
  EXPECT_EQ(Read(og, "Font"), "clWindowText|-11|MS Sans Serif|fpDefault|8|[]");
  og->SetPeer(nullptr);
}

TEST_F(ControlsText, EventsAreWrittenAndBoundByTheFormsMethodNames) {
  TEdit* boil = Box("EditHopBoilTime1");
  TEdit* bu = Box("EditBU1");
  EXPECT_EQ(Read(boil, "OnChange"), "EditIBUChange");
  EXPECT_EQ(Read(Box("EditOG"), "OnChange"), "EditEfficiencyChange");
  EXPECT_EQ(Read(bu, "OnChange"), "");
  EXPECT_EQ(Read(form.get(), "OnCreate"), "FormCreate");
  EXPECT_EQ(Read(form.get(), "OnClose"), "FormClose");

  // The name matches in any case, and reading gives the declared spelling.
  Apply(bu, "OnChange", "editibuchange");
  EXPECT_EQ(bu->OnChange, boil->OnChange);
  EXPECT_EQ(Read(bu, "OnChange"), "EditIBUChange");

  // A name the form does not publish, the empty text, and a method of
  // another shape leave the event as it was.
  for (const char* text : {"EditIBU", "", "FormClose"}) {
    Apply(boil, "OnChange", text);
    EXPECT_EQ(Read(boil, "OnChange"), "EditIBUChange") << text;
  }
  // FormCreate is published by the form but does not have the type OnClose needs.
  Apply(form.get(), "OnClose", "FormCreate");
  EXPECT_EQ(Read(form.get(), "OnClose"), "FormClose");
}

TEST_F(ControlsText, AllPropertiesReadingOfAControlStopsAtItsFont) {
  TEdit* og = Box("EditOG");
  // Color, Cursor, Enabled, then Font.
  TextToProperty(og, nullptr, "clYellow|crCross|0|clRed|99|new hint|1|Renamed");
  EXPECT_EQ(og->Color(), 0x00FFFF);
  EXPECT_EQ(og->Cursor(), -3);
  EXPECT_FALSE(og->Enabled());
  // clRed falls to Font, where the reading stops, so it and the fields after it are dropped:
  // Height stays 21 and the name is kept.
  EXPECT_EQ(og->Font().Color(), clWindowText);
  EXPECT_EQ(og->Height(), 21);
  EXPECT_EQ(og->Name(), "EditOG");
}

TEST_F(ControlsText, ACaptionAndTheNumericPropertiesTakeEffect) {
  Apply(form.get(), "Caption", "Brew day");
  EXPECT_EQ(form->Caption(), "Brew day");
  Apply(form->GroupBox1, "Caption", "Hops");
  EXPECT_EQ(form->GroupBox1->Caption(), "Hops");
  Apply(form->Label19, "Left", "20");
  EXPECT_EQ(form->Label19->Left(), 20);
  TEdit* bu = Box("EditBU1");
  Apply(bu, "ReadOnly", "0");
  // The top bit becomes the sign: 40000 - 65536 = -25536.
  Apply(bu, "TabOrder", "40000");  // stored in 16 bits
  Apply(bu, "Hint", "IBU");
  EXPECT_FALSE(bu->ReadOnly());
  EXPECT_EQ(bu->TabOrder(), -25536);
  EXPECT_EQ(bu->Hint(), "IBU");
}

}  // namespace
}  // namespace wortwise
