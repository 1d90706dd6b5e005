#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "calc/Brewing.h"
#include "controls/Application.h"
#include "controls/Controls.h"
#include "persist/IniOut.h"

namespace wortwise {

// The main window: hop, grain and gravity boxes, and the results computed
// from them. Its controls are built from the layout table in the .cpp file.
class TFormWortwiseMain : public TForm {
 public:
  explicit TFormWortwiseMain(TComponent* owner);
  ~TFormWortwiseMain() override;

  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  // Event handlers, published by name.
  void FormCreate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void EditIBUChange(TObject* sender);
  void EditEfficiencyChange(TObject* sender);

  TGroupBox* GroupBox1 = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TGroupBox* GroupBox3 = nullptr;
  TGroupBox* GroupBox4 = nullptr;
  TGroupBox* GroupBox5 = nullptr;
  TGroupBox* GroupBox6 = nullptr;

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label8 = nullptr;
  TLabel* Label9 = nullptr;
  TLabel* Label10 = nullptr;
  TLabel* Label11 = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label13 = nullptr;
  TLabel* Label14 = nullptr;
  TLabel* Label15 = nullptr;
  TLabel* Label16 = nullptr;
  TLabel* Label17 = nullptr;
  TLabel* Label18 = nullptr;
  TLabel* Label19 = nullptr;

  TEdit* EditHopBoilTime1 = nullptr;
  TEdit* EditHopQuantity1 = nullptr;
  TEdit* EditHopPercentAA1 = nullptr;
  TEdit* EditBU1 = nullptr;
  TEdit* EditHopBoilTime2 = nullptr;
  TEdit* EditHopQuantity2 = nullptr;
  TEdit* EditHopPercentAA2 = nullptr;
  TEdit* EditBU2 = nullptr;
  TEdit* EditHopBoilTime3 = nullptr;
  TEdit* EditHopQuantity3 = nullptr;
  TEdit* EditHopPercentAA3 = nullptr;
  TEdit* EditBU3 = nullptr;
  TEdit* EditHopBoilTime4 = nullptr;
  TEdit* EditHopQuantity4 = nullptr;
  TEdit* EditHopPercentAA4 = nullptr;
  TEdit* EditBU4 = nullptr;
  TEdit* EditTotalBU = nullptr;
  TEdit* EditGrain1 = nullptr;
  TEdit* EditGrain2 = nullptr;
  TEdit* EditGrain3 = nullptr;
  TEdit* EditGrain4 = nullptr;
  TEdit* EditTotalGrain = nullptr;
  TEdit* EditOG = nullptr;
  TEdit* EditVol = nullptr;
  TEdit* EditExtractWeight = nullptr;
  TEdit* EditEfficiency = nullptr;
  TEdit* EditTG = nullptr;
  TEdit* EditABW = nullptr;
  TEdit* EditABV = nullptr;

  // Remembers the nineteen inputs between runs.
  TIniOut* IniOut1 = nullptr;

 private:
  BrewingBoxes Boxes() const;
};

// The program's one main window; set as soon as its construction starts, so
// that code run while it is being created already reaches it.
extern TFormWortwiseMain* FormWortwiseMain;

// What IniOut1 remembers, one item line per input box ("component;property;default;key path;
// value name;reserved;no-save flag"): the list the window is built with, for the tests and
// benchmarks to follow.
std::span<const std::string_view> RememberedItemLines();

// The window's caption: the program's name, 21 blanks, the revision.
inline constexpr const char* kMainCaption = "Wortwise                     rev 2.0";
inline constexpr const char* kApplicationTitle = "Wortwise";

// Start-up without showing anything: the floating-point set-up, the decimal
// separator, the application's title, then the window built and its
// creation handler run (an error escaping it is shown, and creation goes on).
std::unique_ptr<TFormWortwiseMain> CreateMainForm();

}  // namespace wortwise
