#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "numeric/DecimalSeparator.h"
#include "persist/IniOut.h"
#include "persist/PropertyText.h"
#include "registry/Registry.h"
#include "tests/support/FixtureForm.h"
#include "tests/support/StoreFixture.h"

namespace wortwise {
namespace {

constexpr const char* kHop1 = "Software\\Quorvik\\Wortwise\\Hop Addition 1";
constexpr const char* kHop2 = "Software\\Quorvik\\Wortwise\\Hop Addition 2";
constexpr const char* kHop3 = "Software\\Quorvik\\Wortwise\\Hop Addition 3";
constexpr const char* kHop4 = "Software\\Quorvik\\Wortwise\\Hop Addition 4";
constexpr const char* kGrain = "Software\\Quorvik\\Wortwise\\Grain";
constexpr const char* kWort = "Software\\Quorvik\\Wortwise\\Wort";

// What the window remembers, written out here and nowhere else: the expectation its own item
// list (app/WortwiseForm.cpp) is checked against. The other suites take the list from the window
// (tests/support/RememberedItems.h).
struct Remembered {
  const char* box;
  const char* default_text;  // what a first run shows
  const char* key;
  const char* name;
};
constexpr Remembered kRemembered[] = {
    {"EditHopBoilTime1", "90", kHop1, "Boil Time"},
    {"EditHopQuantity1", "2", kHop1, "Quantity"},
    {"EditHopPercentAA1", "6.6", kHop1, "Alpha Acid"},
    {"EditHopBoilTime2", "60", kHop2, "Boil Time"},
    {"EditHopQuantity2", "2", kHop2, "Quantity"},
    {"EditHopPercentAA2", "6.6", kHop2, "Alpha Acid"},
    {"EditHopBoilTime3", "30", kHop3, "Boil Time"},
    {"EditHopQuantity3", "2", kHop3, "Quantity"},
    {"EditHopPercentAA3", "6.6", kHop3, "Alpha Acid"},
    {"EditHopBoilTime4", "10", kHop4, "Boil Time"},
    {"EditHopQuantity4", "2", kHop4, "Quantity"},
    {"EditHopPercentAA4", "6.6", kHop4, "Alpha Acid"},
    {"EditGrain1", "20", kGrain, "Grain 1"},
    {"EditGrain2", "1.5", kGrain, "Grain 2"},
    {"EditGrain3", "0", kGrain, "Grain 3"},
    {"EditGrain4", "0", kGrain, "Grain 4"},
    {"EditOG", "1.050", kWort, "OG"},
    {"EditVol", "11.5", kWort, "Volume"},
    {"EditTG", "1.010", kWort, "TG"},
};

// Runs of the window against a store of the test's own, the error box's texts caught.
class Remembering : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetErrorDisplay([this](const std::string&, const std::string& text) { shown.push_back(text); });
  }
  void TearDown() override {
    SetErrorDisplay(nullptr);
    SetDecimalSeparator('.');
    StoreFixture::TearDown();
  }

  // No key and no value under the root; on Linux not even the store file.
  bool NothingStored() {
#ifndef _WIN32
    if (testing::PathExists(db_)) return false;
#endif
    TRegistry registry;
    return registry.OpenKey("\\", false) && registry.SubKeyNames().empty() &&
           registry.Values().empty();
  }

  std::optional<RegistryValue> Stored(const std::string& key, const std::string& name) {
    TRegistry registry;
    if (!registry.OpenKey(key, false)) return std::nullopt;
    return registry.ReadValue(name);
  }
  void Store(const std::string& key, const std::string& name, RegistryType type,
             const std::string& data) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteValue(name, type, data);
  }

  // One run of the program: the window is created (restoring), then closed
  // (saving) after `use` has done its work.
  template <typename F>
  void Run(F&& use) {
    auto form = CreateMainForm();
    SetDecimalSeparator('.');
    form->Show();
    use(*form);
    form->Close();
  }

  std::vector<std::string> shown;
};

using Texts = testing::BoxTexts;

TEdit* Box(TFormWortwiseMain& f, const std::string& name) {
  return static_cast<TEdit*>(f.FindComponent(name));
}

Texts Inputs(TFormWortwiseMain& f) {
  Texts t;
  for (const Remembered& r : kRemembered) t[r.box] = Box(f, r.box)->Text();
  return t;
}

const Texts kDefaults = [] {
  Texts t;
  for (const Remembered& r : kRemembered) t[r.box] = r.default_text;
  return t;
}();

TEST_F(Remembering, FirstRunShowsTheDefaultsAndCreatesNothing) {
  auto form = CreateMainForm();
  EXPECT_EQ(Inputs(*form), kDefaults);
  EXPECT_EQ(form->EditTotalBU->Text(), "63.4655667765256");
  EXPECT_EQ(form->EditABV->Text(), "6.60582021096474");
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(NothingStored());
}

TEST_F(Remembering, TextsComeBackExactlyAsTheyWereAtClose) {
  const Texts typed = {{"EditOG", "abc"},
                       {"EditGrain3", ""},
                       {"EditVol", " 12.5 "},
                       {"EditHopBoilTime3", "45"},
                       {"EditTG", "1.0|1"}};
  Run([&](TFormWortwiseMain& f) {
    for (const auto& [name, text] : typed) Box(f, name)->UserEdit(text);
  });
  shown.clear();
  auto form = CreateMainForm();
  Texts expected = kDefaults;
  for (const auto& [name, text] : typed) expected[name] = text;
  EXPECT_EQ(Inputs(*form), expected);
  // The restored text that is no number reports itself once, from the first calculation.
  EXPECT_EQ(shown, (std::vector<std::string>{"'abc' is not a valid floating point value."}));
  // Stored as text, without a terminating zero byte; the empty text as no bytes at all.
  EXPECT_EQ(Stored(kWort, "OG"), (RegistryValue{"OG", RegistryType::String, "abc"}));
  EXPECT_EQ(Stored(kGrain, "Grain 3")->data, "");
}

TEST_F(Remembering, TheFirstValueNameLosesItsTrailingBlank) {
  Run([](TFormWortwiseMain& f) { f.EditHopBoilTime1->UserEdit("75"); });
  EXPECT_EQ(Stored(kHop1, "Boil Time")->data, "75");
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kHop1, false));
  std::vector<std::string> names;
  for (const RegistryValue& v : registry.Values()) names.push_back(v.name);
  // Stores list values in orders of their own (Wine's registry by name), so by name here.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha Acid", "Boil Time", "Quantity"}));
}

TEST_F(Remembering, EachBoxIsKeptUnderItsOwnKeyAndValueName) {
  const auto typed = [](const Remembered& r) { return std::string("typed into ") + r.box; };
  Run([&](TFormWortwiseMain& f) {
    for (const Remembered& r : kRemembered) Box(f, r.box)->UserEdit(typed(r));
  });
  std::map<std::string, std::string> stored, expected;  // by key path and value name
  for (const auto& [key, values] : testing::TakeSnapshot()) {
    for (const RegistryValue& value : values) stored[key + "\\" + value.name] = value.data;
  }
  for (const Remembered& r : kRemembered) expected[std::string(r.key) + "\\" + r.name] = typed(r);
  EXPECT_EQ(stored, expected);
}

TEST_F(Remembering, AValueOfAnotherTypeKeepsTheLayoutTextUntilTheNextSave) {
  Run([](TFormWortwiseMain&) {});
  Store(kWort, "OG", RegistryType::DWord, std::string("\x2a\0\0\0", 4));
  Run([&](TFormWortwiseMain& f) {
    EXPECT_EQ(f.EditOG->Text(), "1.048");  // neither the stored value nor the default
  });
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Stored(kWort, "OG"), (RegistryValue{"OG", RegistryType::String, "1.048"}));
}

// Two windows open at once: closing the one left as it was does not put back the figures it
// read over those the other saved since; a window that was changed saves all it shows.
TEST_F(Remembering, AWindowLeftAsItWasDoesNotUndoAnothersSave) {
  Run([](TFormWortwiseMain& f) { f.EditOG->UserEdit("1.060"); });
  auto untouched = CreateMainForm();
  auto changed = CreateMainForm();
  Run([](TFormWortwiseMain& f) { f.EditOG->UserEdit("1.070"); });
  untouched->Close();
  EXPECT_EQ(Stored(kWort, "OG")->data, "1.070");

  changed->EditTG->UserEdit("1.012");
  changed->Close();
  EXPECT_EQ(Stored(kWort, "OG")->data, "1.060");
  EXPECT_EQ(Stored(kWort, "TG")->data, "1.012");
}

// The same when the window left as it was found figures missing (the first run, a figure deleted
// with the tool): it fills in only what the store still lacks when it closes.
TEST_F(Remembering, AWindowThatFoundFiguresMissingFillsInOnlyWhatIsStillMissing) {
  struct Case {
    const char* what;
    std::vector<std::string> deleted;  // figures of the Wort key gone before the windows open
  };
  const Case cases[] = {
      {"nothing stored yet", {}},
      {"OG deleted", {"OG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TRegistry registry;
      registry.DeleteKey("Software\\Quorvik\\Wortwise");
    }
    if (!c.deleted.empty()) {
      Run([](TFormWortwiseMain& f) { f.EditTG->UserEdit("1.014"); });
      TRegistry registry;
      ASSERT_TRUE(registry.OpenKey(kWort, false));
      for (const std::string& name : c.deleted) ASSERT_TRUE(registry.DeleteValue(name));
    }
    auto untouched = CreateMainForm();
    Run([](TFormWortwiseMain& f) {
      f.EditOG->UserEdit("1.072");
      f.EditTG->UserEdit("1.016");
    });
    {
      TRegistry registry;
      ASSERT_TRUE(registry.OpenKey(kWort, true));
      ASSERT_TRUE(registry.DeleteValue("Volume"));  // gone again before the close
    }
    untouched->Close();
    EXPECT_EQ(Stored(kWort, "OG")->data, "1.072");
    EXPECT_EQ(Stored(kWort, "TG")->data, "1.016");
    // Missing at the close, and found missing by the load only where nothing was stored yet.
    EXPECT_EQ(Stored(kWort, "Volume").has_value(), c.deleted.empty());
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(Remembering, OnlyWhatIsMissingFallsBackToItsDefault) {
  Run([](TFormWortwiseMain& f) {
    f.EditOG->UserEdit("1.060");
    f.EditTG->UserEdit("1.014");
  });
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kWort, false));
    ASSERT_TRUE(registry.DeleteValue("OG"));
  }
  Run([](TFormWortwiseMain& f) {
    EXPECT_EQ(f.EditOG->Text(), "1.050");
    EXPECT_EQ(f.EditTG->Text(), "1.014");
  });
  {
    TRegistry registry;
    ASSERT_TRUE(registry.DeleteKey("Software\\Quorvik\\Wortwise"));
  }
  auto form = CreateMainForm();
  EXPECT_EQ(Inputs(*form), kDefaults);
  form->Close();
  EXPECT_TRUE(Stored(kWort, "OG").has_value());
}

TEST_F(Remembering, AZeroVolumeRestoredAtStartIsReportedOnce) {
  Store(kWort, "Volume", RegistryType::String, "0");
  auto form = CreateMainForm();
  // The runs the restore set off failed in silence; then the bitterness run
  // of the creation handler fails, once, and the efficiency run never starts.
  EXPECT_EQ(shown, (std::vector<std::string>{"Floating point division by zero."}));
  // The window opens with what the silent runs left: bitterness from before
  // the volume was restored, extract and efficiency from after it.
  EXPECT_EQ(form->EditBU1->Text(), "21.2103204316518");
  EXPECT_EQ(form->EditTotalBU->Text(), "63.4655667765256");
  EXPECT_EQ(form->EditExtractWeight->Text(), "0");
  EXPECT_EQ(form->EditEfficiency->Text(), "0");
  EXPECT_EQ(form->EditABW->Text(), "5.24271445314662");
}

// A component that refers to another, as a control may refer to a menu: the reference can be
// emptied, and then the property has no text.
class TPartHolder : public TComponent {
 public:
  explicit TPartHolder(TComponent* owner) : TComponent(owner) {}
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }
  fixture::TFixturePart* part = nullptr;
};

constexpr TPropInfo kHeldPart{
    .name = "Part",
    .type = &fixture::kTypeTFixturePart,
    .get_object = [](TObject& o) -> TObject* { return static_cast<TPartHolder&>(o).part; },
    .set_object =
        [](TObject& o, TObject* v) {
          static_cast<TPartHolder&>(o).part = static_cast<fixture::TFixturePart*>(v);
        },
};
constexpr const TPropInfo* kPartHolderProperties[] = {&kHeldPart};

const TClass& TPartHolder::StaticClass() {
  static const TClass kClass("TPartHolder", &TComponent::StaticClass(), kPartHolderProperties);
  return kClass;
}

// A line whose text could be read at the load but not at the save cannot say whether it changed:
// the save is one of a changed window, and every other line is written, over what another window
// saved since, as a changed window writes all it shows.
TEST_F(Remembering, ALineThatCannotBeReadAtTheSaveMakesItASaveOfEveryOtherLine) {
  const struct {
    const char* what;
    bool emptied;  // the part the holder refers to, after the load
  } cases[] = {{"nothing changed since the load", false}, {"the reference emptied", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TFixtureForm form;
    auto* holder = new TPartHolder(&form);
    holder->SetName("Holder");
    auto* ini = new TIniOut(&form);
    ini->Items().Add("Holder;Part;Part1;K;Part");
    ini->Items().Add("Edit1;Text;d;K;Text");
    Store("K", "Part", RegistryType::String, "Part2");
    Store("K", "Text", RegistryType::String, "typed");
    ini->LoadFromRegistry();
    ASSERT_EQ(holder->part, form.part2);
    ASSERT_EQ(form.edit->Text(), "typed");
    Store("K", "Text", RegistryType::String, "another window's");
    if (c.emptied) holder->part = nullptr;

    EXPECT_NO_THROW(ini->SaveToRegistry());
    EXPECT_EQ(Stored("K", "Text")->data, c.emptied ? "typed" : "another window's");
    EXPECT_EQ(Stored("K", "Part")->data, "Part2") << "the failed line writes nothing";
    CurrentForm = nullptr;
  }
}

// ---- The component on a form of the test's own.

class ItemsTest : public Remembering {
 protected:
  void SetUp() override {
    Remembering::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetName("TestForm");
    edit = new TEdit(form.get());
    edit->SetName("Edit1");
    other = new TEdit(form.get());
    other->SetName("Edit2");
    ini = new TIniOut(form.get());
    ini->SetName("IniOut1");
  }
  void Lines(std::vector<std::string> lines) {
    ini->Items().Clear();
    for (const std::string& l : lines) ini->Items().Add(l);
  }
  std::unique_ptr<TForm> form;
  TEdit* edit;
  TEdit* other;
  TIniOut* ini;
};

TEST_F(ItemsTest, TheNoSaveFlagIsExactlyOne) {
  const std::pair<const char*, bool> cases[] = {{"1", false}, {" 1 ", false}, {"0", true},
                                                {"01", true}, {"", true},     {"yes", true}};
  for (const auto& [flag, saved] : cases) {
    SCOPED_TRACE(flag);
    {
      TRegistry registry;
      registry.DeleteKey("K");
    }
    Lines({std::string("Edit1;Text;d;K;V;1;") + flag});
    edit->SetText("typed");
    ini->SaveToRegistry();
    EXPECT_EQ(Stored("K", "V").has_value(), saved);
    // Restored at load whatever the flag says.
    edit->SetText("other");
    ini->LoadFromRegistry();
    EXPECT_EQ(edit->Text(), saved ? "typed" : "d");
  }
  Lines({"Edit1;Text;d;K2;V"});  // no field 6 at all: saved
  ini->SaveToRegistry();
  EXPECT_TRUE(Stored("K2", "V").has_value());
}

TEST_F(ItemsTest, LinesThatNameNothingAreSkippedWithoutTouchingTheStore) {
  Lines({"", "   ", ";;;;;;", " ; ; x ; ; ;1;0", "Missing;Text;d;K;A", "Edit1;Nope;d;K;B",
         ";Text;d;K;C", "Edit1;;d;K;D", "Edit1;Text"});
  edit->SetText("kept");
  ini->LoadFromRegistry();
  // The last line has no key or value name: it reaches the store, finds
  // nothing under the root's unnamed value, and applies its empty default.
  EXPECT_EQ(edit->Text(), "");
  edit->SetText("kept");
  ini->SaveToRegistry();
  EXPECT_FALSE(Stored("K", "A").has_value());
  EXPECT_FALSE(Stored("K", "B").has_value());
  EXPECT_FALSE(Stored("K", "C").has_value());
  EXPECT_FALSE(Stored("K", "D").has_value());
  EXPECT_EQ(Stored("", "")->data, "kept");
}

TEST_F(ItemsTest, NamesMatchWhateverTheirCase) {
  Lines({"EDIT1;tExT;from default;K;V", "TestForm;Caption;form default;K;F",
         "testform;Caption;not the form;K;G"});
  ini->LoadFromRegistry();
  EXPECT_EQ(edit->Text(), "from default");
  // The form's own name only in its own case; otherwise only owned components are searched.
  EXPECT_EQ(form->Caption(), "form default");
  EXPECT_EQ(CurrentForm, form.get());
}

TEST_F(ItemsTest, PathsWithAndWithoutALeadingBackslashNameTheSameKey) {
  Lines({"Edit1;Text;;\\Software\\Test;V"});
  edit->SetText("one");
  ini->SaveToRegistry();
  EXPECT_EQ(Stored("Software\\Test", "V")->data, "one");
  Lines({"Edit2;Text;;Software\\Test;V"});
  ini->LoadFromRegistry();
  EXPECT_EQ(other->Text(), "one");
}

TEST_F(ItemsTest, TwoLinesForOnePropertyTheLaterWinsOnLoadAndBothAreSaved) {
  Lines({"Edit1;Text;first;K;A", "Edit1;Text;second;K;B"});
  ini->LoadFromRegistry();
  EXPECT_EQ(edit->Text(), "second");
  ini->SaveToRegistry();
  EXPECT_EQ(Stored("K", "A")->data, "second");
  EXPECT_EQ(Stored("K", "B")->data, "second");
  // Saving never deletes what lines no longer name.
  Lines({"Edit1;Text;x;K;B"});
  ini->SaveToRegistry();
  EXPECT_TRUE(Stored("K", "A").has_value());
}

TEST_F(ItemsTest, AnOwnerThatIsNoFormIsAnInvalidCast) {
  TComponent owner(nullptr);
  auto* stray = new TIniOut(&owner);
  stray->Items().Add("Edit1;Text;d;K;V");
  CurrentForm = form.get();
  EXPECT_THROW(stray->LoadFromRegistry(), EInvalidCast);
  EXPECT_THROW(stray->SaveToRegistry(), EInvalidCast);
  try {
    stray->SaveToRegistry();
  } catch (const EInvalidCast& e) {
    EXPECT_STREQ(e.what(), "Invalid class typecast");
  }
  EXPECT_EQ(CurrentForm, form.get());
  EXPECT_TRUE(NothingStored());
}

TEST_F(ItemsTest, AFailureOfOneLineIsContainedInIt) {
  // Edit1's value is no text: reading it fails in the store, before any
  // property is touched, and only the line's own guard stands in the way.
  // Edit1 keeps what it had and the next line still loads.
  Store("K", "V", RegistryType::DWord, std::string("\x07\0\0\0", 4));
  Store("K", "W", RegistryType::String, "stored");
  edit->SetText("before");
  Lines({"Edit1;Text;default;K;V", "Edit2;Text;fine;K;W"});
  EXPECT_NO_THROW(ini->LoadFromRegistry());
  EXPECT_EQ(edit->Text(), "before");
  EXPECT_EQ(other->Text(), "stored");
  EXPECT_TRUE(shown.empty());
}

TEST(IniOut, FileNameGetsTheIniExtensionInCapitals) {
  const std::pair<const char*, const char*> cases[] = {
      {"settings.cfg", "SETTINGS.INI"},
      {"c:\\data.d\\prefs", "C:\\DATA.D\\PREFS.INI"},
      {"", ".INI"},
      {"a.b.c", "A.B.INI"},
      {"d:x", "D:X.INI"},
      {"\xe4pfel.txt", "\xe4PFEL.INI"},
  };
  TIniOut ini(nullptr);
  for (const auto& [given, stored] : cases) {
    ini.SetFileName(given);
    EXPECT_EQ(ini.FileName(), stored) << given;
  }
}

TEST(IniOut, ValidItemsNameSomething) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},  {" ; ; x ; ;", false}, {";;;;;1;0", false}, {"A", true},
      {";P", true}, {";;;K", true},        {";;;;V", true},     {" \t ;\n", false},
  };
  for (const auto& [line, valid] : cases) EXPECT_EQ(IsValidItem(line), valid) << line;
}

TEST(IniOut, ItemsAreCopiedNotShared) {
  TIniOut ini(nullptr);
  TStringList lines;
  lines.Add("a");
  lines.Add("b");
  ini.SetItems(lines);
  lines.Add("c");
  EXPECT_EQ(ini.Items().Count(), 2);
  EXPECT_EQ(ini.RegistryRoot(), CURRENT_USER);
}

}  // namespace
}  // namespace wortwise
