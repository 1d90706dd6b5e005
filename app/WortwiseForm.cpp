/*
 * Builds the main window from constant tables, restores its remembered inputs and runs the two
 * calculations whenever a box changes. CreateMainForm prepares the number handling and then
 * constructs the form, whose constructor walks the rows, creates each control and stores it
 * through a pointer to member. FormCreate runs from inside that constructor, so the tables,
 * handlers and remembered items must all be in place before DoCreate. From then on an edit travels
 * from the box's OnChange through a plain forwarding function to a handler, which passes the whole
 * set of boxes to the calculation. FormClose writes the inputs back.
 */
#include "app/WortwiseForm.h"

#include <string_view>

#include "numeric/DecimalSeparator.h"
#include "numeric/Extended.h"

namespace wortwise {

// Assigned in the constructor and reset by the destructor, so it is null before the first form is
// built.
TFormWortwiseMain* FormWortwiseMain = nullptr;

namespace {

// ---- The layout, at 96 pixels per inch. Coordinates are relative to the
// parent; an empty parent is the window itself.

struct GroupBoxRow {
  // Says which field of the form receives the new control, so one loop can fill every field of
  // this type.
  TGroupBox* TFormWortwiseMain::*member;
  // The name must match the text that other rows give as parent, since parents are looked up by it
  // while the window is built.
  std::string_view name, parent;
  // Offsets add up through nested parents: EditGrain1 at 10, 17 in GroupBox3 at 8, 19 in GroupBox2
  // at 17, 195 lands at 10+8+17 = 35 across and 17+19+195 = 231 down in the window.
  int left, top, width, height;
  std::string_view caption;
  // Counts from 0 within each parent, not over the whole window: GroupBox3 starts again at 0
  // inside GroupBox2.
  int tab_order;
};

// Order matters: a box that serves as a parent must stand before its children, as GroupBox2 does
// before GroupBox3, because the lookup finds just the components already created.
constexpr GroupBoxRow kGroupBoxes[] = {
    {&TFormWortwiseMain::GroupBox1, "GroupBox1", "", 16, 8, 241, 185, "IBU Calculator", 0},
    {&TFormWortwiseMain::GroupBox2, "GroupBox2", "", 17, 195, 240, 158, "Extract Efficiency", 1},
    {&TFormWortwiseMain::GroupBox3, "GroupBox3", "GroupBox2", 8, 19, 225, 54, "Grain lbs.", 0},
    {&TFormWortwiseMain::GroupBox4, "GroupBox4", "GroupBox2", 8, 72, 225, 41, "Sweet Wort", 1},
    {&TFormWortwiseMain::GroupBox5, "GroupBox5", "GroupBox2", 8, 112, 225, 40, "Extract", 2},
    {&TFormWortwiseMain::GroupBox6, "GroupBox6", "", 16, 352, 241, 41, "Alchohol", 2},
};

// Like GroupBoxRow but without a tab order, as a label does not take the keyboard focus.
struct LabelRow {
  TLabel* TFormWortwiseMain::*member;
  std::string_view name, parent;
  int left, top, width, height;
  std::string_view caption;
};

constexpr std::string_view kCredit = "Wortwise - brewing figures to the last digit";

// Built after all the group boxes, so a row may name any of them as its parent whatever its place
// here.
constexpr LabelRow kLabels[] = {
    {&TFormWortwiseMain::Label5, "Label5", "GroupBox1", 8, 24, 37, 13, "addition"},
    {&TFormWortwiseMain::Label4, "Label4", "GroupBox1", 64, 24, 19, 13, "time"},
    {&TFormWortwiseMain::Label3, "Label3", "GroupBox1", 112, 24, 14, 13, "oz."},
    {&TFormWortwiseMain::Label2, "Label2", "GroupBox1", 148, 24, 22, 13, "%AA"},
    {&TFormWortwiseMain::Label1, "Label1", "GroupBox1", 200, 24, 15, 13, "BU"},
    {&TFormWortwiseMain::Label6, "Label6", "GroupBox1", 20, 45, 14, 13, "1st"},
    {&TFormWortwiseMain::Label7, "Label7", "GroupBox1", 20, 72, 18, 13, "2nd"},
    {&TFormWortwiseMain::Label8, "Label8", "GroupBox1", 20, 101, 15, 13, "3rd"},
    {&TFormWortwiseMain::Label9, "Label9", "GroupBox1", 20, 129, 15, 13, "4th"},
    {&TFormWortwiseMain::Label10, "Label10", "GroupBox1", 136, 153, 45, 13, "Total IBU"},
    {&TFormWortwiseMain::Label15, "Label15", "GroupBox3", 169, 39, 44, 13, "Total Wt."},
    {&TFormWortwiseMain::Label11, "Label11", "GroupBox4", 15, 18, 28, 13, "OG = "},
    {&TFormWortwiseMain::Label12, "Label12", "GroupBox4", 115, 18, 27, 13, "Vol = "},
    {&TFormWortwiseMain::Label13, "Label13", "GroupBox5", 85, 14, 19, 13, "lbs. "},
    {&TFormWortwiseMain::Label14, "Label14", "GroupBox5", 185, 14, 8, 13, "%"},
    {&TFormWortwiseMain::Label16, "Label16", "GroupBox6", 16, 18, 21, 13, "TG="},
    {&TFormWortwiseMain::Label17, "Label17", "GroupBox6", 95, 18, 25, 13, "ABW"},
    {&TFormWortwiseMain::Label18, "Label18", "GroupBox6", 164, 18, 21, 13, "ABV"},
    {&TFormWortwiseMain::Label19, "Label19", "", 16, 392, 241, 13, kCredit},
};

// A result box is made read-only and coloured aqua; an input box keeps the control's defaults.
enum class Role { kInput, kResult };
// Picks the handler put on the box's OnChange; kNone leaves the event unassigned.
enum class OnChange { kNone, kBitterness, kEfficiency };

struct EditRow {
  TEdit* TFormWortwiseMain::*member;
  std::string_view name, parent;
  int left, top, width, height;
  std::string_view text;  // what the box holds once built, before FormCreate
  Role role;
  int tab_order;
  // Independent of the role: EditEfficiency is a result, yet carries kBitterness, so a new
  // efficiency figure also recomputes the bitterness. The other result boxes have kNone.
  OnChange on_change;
  std::string_view hint;  // what the box is, and its unit
};

using enum Role;
using enum OnChange;
using F = TFormWortwiseMain;

// One row a box, as wide as it needs to be read as a table.
// clang-format off
constexpr EditRow kEdits[] = {
    {&F::EditHopBoilTime1, "EditHopBoilTime1", "GroupBox1", 56, 40, 38, 21, "90", kInput, 0, kBitterness, "Boil time of hop addition 1, minutes"},
    {&F::EditHopQuantity1, "EditHopQuantity1", "GroupBox1", 99, 40, 38, 21, "2", kInput, 1, kBitterness, "Weight of hop addition 1, ounces"},
    {&F::EditHopPercentAA1, "EditHopPercentAA1", "GroupBox1", 141, 40, 38, 21, "6.6", kInput, 2, kBitterness, "Alpha acid of hop addition 1, percent"},
    {&F::EditBU1, "EditBU1", "GroupBox1", 188, 39, 38, 21, "0", kResult, 3, kNone, "Bitterness of hop addition 1, IBU"},
    {&F::EditHopBoilTime2, "EditHopBoilTime2", "GroupBox1", 56, 67, 38, 21, "60", kInput, 4, kBitterness, "Boil time of hop addition 2, minutes"},
    {&F::EditHopQuantity2, "EditHopQuantity2", "GroupBox1", 99, 67, 38, 21, "2", kInput, 5, kBitterness, "Weight of hop addition 2, ounces"},
    {&F::EditHopPercentAA2, "EditHopPercentAA2", "GroupBox1", 141, 67, 38, 21, "6.6", kInput, 6, kBitterness, "Alpha acid of hop addition 2, percent"},
    {&F::EditBU2, "EditBU2", "GroupBox1", 188, 66, 38, 21, "0", kResult, 7, kNone, "Bitterness of hop addition 2, IBU"},
    {&F::EditHopBoilTime3, "EditHopBoilTime3", "GroupBox1", 56, 96, 38, 21, "45", kInput, 8, kBitterness, "Boil time of hop addition 3, minutes"},
    {&F::EditHopQuantity3, "EditHopQuantity3", "GroupBox1", 99, 96, 38, 21, "1", kInput, 9, kBitterness, "Weight of hop addition 3, ounces"},
    {&F::EditHopPercentAA3, "EditHopPercentAA3", "GroupBox1", 141, 96, 38, 21, "4.4", kInput, 10, kBitterness, "Alpha acid of hop addition 3, percent"},
    {&F::EditBU3, "EditBU3", "GroupBox1", 188, 95, 38, 21, "0", kResult, 11, kNone, "Bitterness of hop addition 3, IBU"},
    {&F::EditHopBoilTime4, "EditHopBoilTime4", "GroupBox1", 56, 124, 38, 21, "10", kInput, 12, kBitterness, "Boil time of hop addition 4, minutes"},
    {&F::EditHopQuantity4, "EditHopQuantity4", "GroupBox1", 99, 124, 38, 21, "1", kInput, 13, kBitterness, "Weight of hop addition 4, ounces"},
    {&F::EditHopPercentAA4, "EditHopPercentAA4", "GroupBox1", 141, 124, 38, 21, "4.4", kInput, 14, kBitterness, "Alpha acid of hop addition 4, percent"},
    {&F::EditBU4, "EditBU4", "GroupBox1", 188, 123, 38, 21, "0", kResult, 15, kNone, "Bitterness of hop addition 4, IBU"},
    {&F::EditTotalBU, "EditTotalBU", "GroupBox1", 188, 149, 38, 21, "0", kResult, 16, kNone, "Total bitterness, IBU"},
    {&F::EditGrain1, "EditGrain1", "GroupBox3", 10, 17, 31, 21, "20", kInput, 0, kEfficiency, "Weight of grain 1, pounds"},
    {&F::EditGrain2, "EditGrain2", "GroupBox3", 52, 17, 31, 21, "1", kInput, 1, kEfficiency, "Weight of grain 2, pounds"},
    {&F::EditGrain3, "EditGrain3", "GroupBox3", 93, 17, 31, 21, "0.5", kInput, 2, kEfficiency, "Weight of grain 3, pounds"},
    {&F::EditGrain4, "EditGrain4", "GroupBox3", 135, 17, 31, 21, "0", kInput, 3, kEfficiency, "Weight of grain 4, pounds"},
    {&F::EditTotalGrain, "EditTotalGrain", "GroupBox3", 176, 17, 31, 21, "0", kResult, 4, kNone, "Total grain weight, pounds"},
    {&F::EditOG, "EditOG", "GroupBox4", 44, 14, 37, 21, "1.048", kInput, 0, kEfficiency, "Original gravity of the sweet wort, specific gravity"},
    {&F::EditVol, "EditVol", "GroupBox4", 144, 14, 37, 21, "11.5", kInput, 1, kEfficiency, "Wort volume, gallons"},
    {&F::EditExtractWeight, "EditExtractWeight", "GroupBox5", 44, 10, 37, 21, "0", kResult, 0, kNone, "Extract weight, pounds"},
    {&F::EditEfficiency, "EditEfficiency", "GroupBox5", 144, 10, 37, 21, "0", kResult, 1, kBitterness, "Extract efficiency, percent"},
    {&F::EditTG, "EditTG", "GroupBox6", 44, 14, 37, 21, "1.012", kInput, 0, kEfficiency, "Terminal gravity, specific gravity"},
    {&F::EditABW, "EditABW", "GroupBox6", 124, 14, 30, 21, "Edit1", kResult, 1, kNone, "Alcohol by weight, percent"},
    {&F::EditABV, "EditABV", "GroupBox6", 188, 14, 30, 21, "Edit1", kResult, 2, kNone, "Alcohol by volume, percent"},
};
// clang-format on

// ---- What IniOut1 remembers: component; property; default; key path; value
// name; reserved; no-save flag. The first value name's trailing blank is as
// the layout has always had it; reading the field trims it off.
constexpr std::string_view kRememberedItems[] = {
    "EditHopBoilTime1;Text;90;Software\\Quorvik\\Wortwise\\Hop Addition 1;Boil Time ;1;0",
    "EditHopQuantity1;Text;2;Software\\Quorvik\\Wortwise\\Hop Addition 1;Quantity;1;0",
    "EditHopPercentAA1;Text;6.6;Software\\Quorvik\\Wortwise\\Hop Addition 1;Alpha Acid;1;0",
    "EditHopBoilTime2;Text;60;Software\\Quorvik\\Wortwise\\Hop Addition 2;Boil Time;1;0",
    "EditHopQuantity2;Text;2;Software\\Quorvik\\Wortwise\\Hop Addition 2;Quantity;1;0",
    "EditHopPercentAA2;Text;6.6;Software\\Quorvik\\Wortwise\\Hop Addition 2;Alpha Acid;1;0",
    "EditHopBoilTime3;Text;30;Software\\Quorvik\\Wortwise\\Hop Addition 3;Boil Time;1;0",
    "EditHopQuantity3;Text;2;Software\\Quorvik\\Wortwise\\Hop Addition 3;Quantity;1;0",
    "EditHopPercentAA3;Text;6.6;Software\\Quorvik\\Wortwise\\Hop Addition 3;Alpha Acid;1;0",
    "EditHopBoilTime4;Text;10;Software\\Quorvik\\Wortwise\\Hop Addition 4;Boil Time;1;0",
    "EditHopQuantity4;Text;2;Software\\Quorvik\\Wortwise\\Hop Addition 4;Quantity;1;0",
    "EditHopPercentAA4;Text;6.6;Software\\Quorvik\\Wortwise\\Hop Addition 4;Alpha Acid;1;0",
    "EditGrain1;Text;20;Software\\Quorvik\\Wortwise\\Grain;Grain 1;1;0",
    "EditGrain2;Text;1.5;Software\\Quorvik\\Wortwise\\Grain;Grain 2;1;0",
    "EditGrain3;Text;0;Software\\Quorvik\\Wortwise\\Grain;Grain 3;1;0",
    "EditGrain4;Text;0;Software\\Quorvik\\Wortwise\\Grain;Grain 4;1;0",
    "EditOG;Text;1.050;Software\\Quorvik\\Wortwise\\Wort;OG;1;0",
    "EditVol;Text;11.5;Software\\Quorvik\\Wortwise\\Wort;Volume;1;0",
    "EditTG;Text;1.010;Software\\Quorvik\\Wortwise\\Wort;TG;1;0",
};

// ---- Published methods: each a plain function calling the member.

void CallFormCreate(TObject* self, TObject* sender) {
  // The downcast is unchecked. It holds because the constructor pairs these functions with its own
  // this pointer as the object to call them on.
  static_cast<TFormWortwiseMain*>(self)->FormCreate(sender);
}
void CallFormClose(TObject* self, TObject* sender, TCloseAction& action) {
  // The action is passed on by reference, so a value set by the member would reach whoever raised
  // the event.
  static_cast<TFormWortwiseMain*>(self)->FormClose(sender, action);
}
void CallEditIBUChange(TObject* self, TObject* sender) {
  static_cast<TFormWortwiseMain*>(self)->EditIBUChange(sender);
}
void CallEditEfficiencyChange(TObject* self, TObject* sender) {
  static_cast<TFormWortwiseMain*>(self)->EditEfficiencyChange(sender);
}

// Handed to the class description in StaticClass. Nothing ties the strings to the C++ names, so
// renaming a handler does not rename what is published here.
const TMethodEntry kMethods[] = {
    PublishedMethod("EditEfficiencyChange", &CallEditEfficiencyChange),
    PublishedMethod("EditIBUChange", &CallEditIBUChange),
    PublishedMethod("FormClose", &CallFormClose),
    PublishedMethod("FormCreate", &CallFormCreate),
};

// Reads the global at each call rather than keeping a box pointer. It needs a living form, since
// the global is not checked, and gives null while the form exists but its EditOG row has not been
// built yet.
TEdit* MainWindowOGBox() { return FormWortwiseMain->EditOG; }

}  // namespace

// The span views a constant array of literals, so it stays valid for the whole run and needs no
// form. The defaults in these lines are separate from the layout's texts: EditOG is built with
// 1.048 but its line says 1.050, so changing one leaves the other as it was.
std::span<const std::string_view> RememberedItemLines() { return kRememberedItems; }

// Each control gets this form as its owner and is kept as a plain pointer; the destructor here
// deletes none of them itself.
TFormWortwiseMain::TFormWortwiseMain(TComponent* owner) : TForm(owner) {
  FormWortwiseMain = this;
  // Registers a function instead of the box, because EditOG is still null at this point.
  SetOriginalGravityBox(&MainWindowOGBox);

  SetName("FormWortwiseMain");
  SetCaption(kMainCaption);
  SetBounds(355, 130, 287, 434);
  Font().SetName("MS Sans Serif");
  // A negative height measures the characters without their internal leading: 8 points at 96
  // pixels per inch is 8 * 96 / 72 = 10.67, rounded to 11.
  Font().SetHeight(-11);
  Font().SetColor(clWindowText);
  SetParentFont(false);

  // Turns a row's parent name into the control. The cast is unchecked, so a name in the tables
  // must belong to a windowed control such as a group box, never to a label.
  auto parent_of = [this](std::string_view name) -> TWinControl* {
    if (name.empty()) return this;
    return static_cast<TWinControl*>(FindComponent(name));
  };
  for (const GroupBoxRow& row : kGroupBoxes) {
    auto* box = new TGroupBox(this);
    this->*row.member = box;
    // Named at once, so that later rows can find this box as their parent.
    box->SetName(row.name);
    box->SetParent(parent_of(row.parent));
    box->SetBounds(row.left, row.top, row.width, row.height);
    box->SetCaption(row.caption);
    box->SetTabOrder(row.tab_order);
  }
  for (const LabelRow& row : kLabels) {
    auto* label = new TLabel(this);
    this->*row.member = label;
    label->SetName(row.name);
    label->SetParent(parent_of(row.parent));
    label->SetBounds(row.left, row.top, row.width, row.height);
    label->SetCaption(row.caption);
  }
  // The rows have no font column, so the credit line's own font is set after the loop, once
  // Label19 points to its control.
  Label19->Font().SetName("MS Serif");
  Label19->Font().SetHeight(-11);
  Label19->Font().SetColor(clBlack);

  // Each event value pairs the forwarding function with this form; all boxes of one kind share the
  // same value, and the handler does not need to know which box changed.
  const TMethod bitterness{ToMethodCode(&CallEditIBUChange), this};
  const TMethod efficiency{ToMethodCode(&CallEditEfficiencyChange), this};
  for (const EditRow& row : kEdits) {
    auto* edit = new TEdit(this);
    this->*row.member = edit;
    edit->SetName(row.name);
    edit->SetParent(parent_of(row.parent));
    edit->SetBounds(row.left, row.top, row.width, row.height);
    edit->SetText(row.text);  // no handler yet: fires nothing
    edit->SetTabOrder(row.tab_order);
    edit->SetHint(row.hint);
    edit->SetShowHint(true);
    if (row.role == kResult) {
      // Stops typing by the user; the program can still set the text.
      edit->SetReadOnly(true);
      edit->SetColor(clAqua);
    }
    // Attached after SetText on purpose: a handler running during this loop would pass on boxes
    // whose pointers are still null.
    if (row.on_change == kBitterness) edit->OnChange = bitterness;
    if (row.on_change == kEfficiency) edit->OnChange = efficiency;
  }

  IniOut1 = new TIniOut(this);
  IniOut1->SetName("IniOut1");
  IniOut1->SetRegistryRoot(CURRENT_USER);
  // Filled before DoCreate, because FormCreate loads the remembered values from this list.
  for (std::string_view line : kRememberedItems) IniOut1->Items().Add(line);

  OnCreate = TMethod{ToMethodCode(&CallFormCreate), this};
  OnClose = TMethod{ToMethodCode(&CallFormClose), this};
  // Must stay last: it raises OnCreate, and FormCreate uses the boxes, their handlers and IniOut1.
  DoCreate();
}

TFormWortwiseMain::~TFormWortwiseMain() {
  // The check keeps a form from clearing the pointer of another one constructed after it.
  if (FormWortwiseMain == this) FormWortwiseMain = nullptr;
}

// The description is built on the first call and shared afterwards; linking it to TForm's own
// description places this class below TForm.
const TClass& TFormWortwiseMain::StaticClass() {
  static const TClass kClass("TFormWortwiseMain", &TForm::StaticClass(), {}, kMethods);
  return kClass;
}

// Filled by position, and nearly all the entries are edit pointers, so two swapped ones would
// still compile and feed a calculation the wrong box. Keep the order of the BrewingBoxes fields,
// and within each group of four the order of the additions or grains.
BrewingBoxes TFormWortwiseMain::Boxes() const {
  return BrewingBoxes{
      EditVol,
      {EditHopQuantity1, EditHopQuantity2, EditHopQuantity3, EditHopQuantity4},
      {EditHopPercentAA1, EditHopPercentAA2, EditHopPercentAA3, EditHopPercentAA4},
      {EditHopBoilTime1, EditHopBoilTime2, EditHopBoilTime3, EditHopBoilTime4},
      {EditBU1, EditBU2, EditBU3, EditBU4},
      EditTotalBU,
      {EditGrain1, EditGrain2, EditGrain3, EditGrain4},
      EditTotalGrain,
      EditOG,
      EditTG,
      EditExtractWeight,
      EditEfficiency,
      EditABW,
      EditABV,
  };
}

void TFormWortwiseMain::FormCreate(TObject*) {
  // Each restored text that differs from the layout's runs its calculation
  // at once; these two runs then recompute everything from the final texts.
  IniOut1->LoadFromRegistry();
  // Called directly, since a restored text equal to the layout's raises no change. If the
  // efficiency run below then alters EditEfficiency's text, that box's handler runs the bitterness
  // calculation once more.
  EditIBUChange(this);
  EditEfficiencyChange(this);
}

// Leaves the close action as it came, so saving does not alter how the window closes.
void TFormWortwiseMain::FormClose(TObject*, TCloseAction&) { IniOut1->SaveToRegistry(); }

// The sender is ignored: whichever box changed, the calculation gets the full set and reads the
// current texts.
void TFormWortwiseMain::EditIBUChange(TObject*) { CalculateBitterness(Boxes()); }

// Also serves the gravity and volume boxes, and EditTG for the alcohol figures, not just the grain
// weights.
void TFormWortwiseMain::EditEfficiencyChange(TObject*) { CalculateEfficiency(Boxes()); }

// The number set-up has to come first, because the constructor already runs both calculations on
// texts such as "6.6". The form has no owner component, so the returned pointer alone decides how
// long it lives.
std::unique_ptr<TFormWortwiseMain> CreateMainForm() {
  InitFloatingPoint();
  ReadDecimalSeparator();
  Application().SetTitle(kApplicationTitle);
  return std::make_unique<TFormWortwiseMain>(nullptr);
}

}  // namespace wortwise
