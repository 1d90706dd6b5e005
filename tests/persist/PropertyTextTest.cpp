/*
 * Checks the conversion between an object's published properties and text, in both directions.
 * Given a descriptor, PropertyToText and TextToProperty handle that one property; given a null
 * descriptor they handle the object's properties together, as fields separated by bars and without
 * names. Applying text to class and method properties goes through the global CurrentForm, which
 * the test class therefore sets before each test and clears afterwards. The later tests call the
 * helpers for enumerations, sets and the colour and cursor tables directly, without that setup.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "controls/Controls.h"
#include "numeric/DecimalSeparator.h"
#include "objects/Font.h"
#include "persist/IniOut.h"
#include "persist/PropertyText.h"
#include "tests/objects/Fixture.h"
#include "tests/support/FixtureForm.h"
#include "tests/support/TestSupport.h"

namespace wortwise {
namespace {

using namespace fixture;

// Another class publishing a method, for events bound to objects other than
// the form.
class TBoiler : public TObject {
 public:
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }
  static void Boil(TObject*, TObject*) {}
};

// The name under which the method is found when an event bound to a TBoiler is written as text;
// the form's class does not offer it.
const TMethodEntry kBoilerMethods[] = {PublishedMethod("Boil", &TBoiler::Boil)};

const TClass& TBoiler::StaticClass() {
  // Built on the first call and kept, so each call returns the same descriptor. It has no
  // properties, only the method table.
  static const TClass kClass("TBoiler", &TObject::StaticClass(), {}, kBoilerMethods);
  return kClass;
}

// Code without an object. The cases below add the form where a complete binding is wanted; as it
// stands it has no text.
const TMethod kBrew{ToMethodCode(&TFixtureForm::Brew), nullptr};

// The all-properties text of a freshly made TFixtureValues.
constexpr const char* kFreshValuesText =
    "||clBlack|crDefault|0|0|0|0|0|0|0|0|a||0|msProtein|[]|0|msDoughIn|[]|0|";

// The form is declared before the fixture and so outlives it, which matters because the fixture
// may point to the form's parts.
class PropertyText : public ::testing::Test {
 protected:
  // Both settings are global. The expected float texts are written with a point, and component and
  // method names are looked up in CurrentForm when text is applied.
  void SetUp() override {
    SetDecimalSeparator('.');
    CurrentForm = &form;
  }
  // The form dies with this test object, so the global must not go on pointing to it when the next
  // test starts.
  void TearDown() override { CurrentForm = nullptr; }

  std::string Read(const char* name) { return PropertyToText(&fixture, Prop(name)); }
  void Apply(const char* name, std::string_view text) {
    TextToProperty(&fixture, Prop(name), text);
  }
  // Reports an unknown name with EXPECT, because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  const TPropInfo* Prop(const char* name) {
    const TPropInfo* p = GetPropInfo(&fixture, name);
    EXPECT_NE(p, nullptr) << name;
    return p;
  }

  TFixtureForm form;
  TFixture fixture;
};

// One reading: prepare brings the objects into a state, and text is what the named property must
// then give.
struct WriteCase {
  const char* property;
  std::function<void(TFixture&, TFixtureForm&)> prepare;
  std::string text;
};

TEST_F(PropertyText, NamedModeWritesOneFieldPerKind) {
  TBoiler boiler;
  // Colours and cursors give an identifier if their table has one, else the decimal number: 86 +
  // 256 * 52 + 65536 * 18 is 0x123456, which has no name, hence 1193046. Enumeration values out of
  // range fall back to the lowest name, which for the subrange type of Rest is msProtein, and set
  // members outside the subrange are dropped. A currency holds ten-thousandths, so 12345 reads
  // 1.2345. The single 0.1f shows its own rounding error, as its digits are written to double-like
  // length.
  const WriteCase cases[] = {
      {"Int8", [](auto& f, auto&) { f.int8 = -5; }, "-5"},
      {"UInt8", [](auto& f, auto&) { f.uint8 = 200; }, "200"},
      {"Int16", [](auto& f, auto&) { f.int16 = -300; }, "-300"},
      {"Rest_Days", [](auto& f, auto&) { f.rest_days = 65535; }, "65535"},
      {"Int32", [](auto& f, auto&) { f.int32 = INT32_MIN; }, "-2147483648"},
      {"Color", [](auto& f, auto&) { f.color = 0xFFFF00; }, "clAqua"},
      {"Color", [](auto& f, auto&) { f.color = 86 + 256 * 52 + 65536 * 18; }, "1193046"},
      {"Color", [](auto& f, auto&) { f.color = INT32_MIN + 25; }, "-2147483623"},
      {"Color", [](auto& f, auto&) { f.color = INT32_MIN + 8; }, "clWindowText"},
      {"Color", [](auto& f, auto&) { f.color = 0x1FFFFFFF; }, "clNone"},
      {"Cursor", [](auto& f, auto&) { f.cursor = -1; }, "-1"},
      {"Cursor", [](auto& f, auto&) { f.cursor = -5; }, "crSize"},
      {"Cursor", [](auto& f, auto&) { f.cursor = -21; }, "-21"},
      {"Letter", [](auto& f, auto&) { f.letter = 'Z'; }, "Z"},
      {"Letter", [](auto& f, auto&) { f.letter = 0xE9; }, "\xE9"},
      {"WideLetter", [](auto& f, auto&) { f.wide_letter = 'W'; }, ""},
      {"Step", [](auto& f, auto&) { f.step = msMash; }, "msMash"},
      {"Step", [](auto& f, auto&) { f.step = 9; }, "msDoughIn"},
      {"Rest", [](auto& f, auto&) { f.rest = msMashOut; }, "msMashOut"},
      {"Rest", [](auto& f, auto&) { f.rest = msDoughIn; }, "msProtein"},
      {"Rest", [](auto& f, auto&) { f.rest = msSparge; }, "msProtein"},
      {"Ready", [](auto& f, auto&) { f.ready = 1; }, "1"},
      {"Ready", [](auto& f, auto&) { f.ready = 0; }, "0"},
      {"Ready", [](auto& f, auto&) { f.ready = 2; }, "0"},
      {"FloatExtended", [](auto& f, auto&) { f.ext = -1.5L; }, "-1.5"},
      {"FloatSingle", [](auto& f, auto&) { f.single = 0.1f; }, "0.100000001490116"},
      {"FloatDouble", [](auto& f, auto&) { f.dbl = 0.1; }, "0.1"},
      {"FloatComp", [](auto& f, auto&) { f.comp = -7; }, "-7"},
      {"FloatCurrency", [](auto& f, auto&) { f.currency = 12345; }, "1.2345"},
      {"Code", [](auto& f, auto&) { f.code = " ab|c"; }, " ab|c"},
      {"note", [](auto& f, auto&) { f.memo = " x "; }, " x "},
      {"Steps", [](auto& f, auto&) { f.steps = 1 << msDoughIn | 1 << msMashOut; },
       "[msDoughIn,msMashOut]"},
      {"Steps", [](auto& f, auto&) { f.steps = 0; }, "[]"},
      {"Rests", [](auto& f, auto&) { f.rests = 1 << msProtein | 1 << msMash; },
       "[msProtein,msMash]"},
      {"Rests", [](auto& f, auto&) { f.rests = 1 << msDoughIn | 1 << msSparge; }, "[]"},
      {"Anything", [](auto&, auto&) {}, ""},
      {"WideNote", [](auto& f, auto&) { f.wide_note = u"not listed"; }, ""},
      {"Lines", [](auto& f, auto&) { f.lines.SetText("a\r\nb"); }, "a|b"},
      {"Lines", [](auto& f, auto&) { f.lines.Clear(); }, ""},
      {"Lines", [](auto& f, auto&) { f.lines.SetText("\r\n"); }, ""},
      {"Lines", [](auto& f, auto&) { f.lines.SetText("x|y\r\n\r\n"); }, "x|y|"},
      {"Part", [](auto& f, auto& form) { f.part = form.part2; }, "Part2"},
      {"Part",
       [](auto& f, auto& form) {
         f.part = form.part2;
         // A part without a name is still a held object, so the text is empty and nothing is
         // thrown, unlike a reference that holds no object.
         form.part2->SetName("");
       },
       ""},
      {"Detail", [](auto&, auto&) {}, kFreshValuesText},
      {"OnBrew",
       [](auto& f, auto& form) {
         f.on_brew = TMethod{kBrew.code, &form};
       },
       "Brew"},
      {"OnBrew", [](auto& f, auto&) { f.on_brew = kBrew; }, ""},
      {"OnBrew",
       [](auto& f, auto& form) {
         // An object alone is no binding either: without code there is no method to name.
         f.on_brew = TMethod{nullptr, &form};
       },
       ""},
      {"OnBrew",
       [&boiler](auto& f, auto&) {
         // The name comes from the class of the bound object, so an event may point to something
         // other than the form and still have a text.
         f.on_brew = TMethod{ToMethodCode(&TBoiler::Boil), &boiler};
       },
       "Boil"},
      {"OnBrew",
       [](auto& f, auto& form) {
         // The same code as in the case before, but paired with the form, whose class does not
         // publish it, so no name is found.
         f.on_brew = TMethod{ToMethodCode(&TBoiler::Boil), &form};
       },
       ""},
  };
  for (const WriteCase& c : cases) {
    // Fresh objects for each case, since a case may rename a part. They hide the members of the
    // same names, and CurrentForm still points to the member form: reading takes the names from
    // the held objects themselves.
    TFixtureForm form;
    TFixture fixture;
    c.prepare(fixture, form);
    EXPECT_EQ(PropertyToText(&fixture, GetPropInfo(&fixture, c.property)), c.text) << c.property;
  }
}

// One application. The result is compared as text, so after is written the way the property writes
// itself, such as 255 for an applied $FF.
struct ApplyCase {
  const char* property;
  std::string before;  // applied first, in named mode
  std::string text;
  std::string after;  // the property's text afterwards
};

TEST_F(PropertyText, NamedModeAppliesTheWholeTextOrLeavesThePropertyAsItWas) {
  using namespace std::string_literals;
  // Integers wrap to the property's size: 200 in a signed byte is 200 - 256 = -56, and -1 in an
  // unsigned one is 255. The single refuses 1e39, which is beyond its range, and keeps 1. Code
  // holds ten characters and cuts off the rest. A boolean goes by the first character, so a
  // leading blank makes " True" false, while an empty text changes nothing. Set names are searched
  // for anywhere in the text, which is why msMashOut also sets msMash, whose name it contains.
  const ApplyCase cases[] = {
      {"Int32", "7", "42", "42"},
      {"Int32", "7", "$FF", "255"},
      {"Int32", "7", "", "7"},
      {"Int32", "7", "4.2", "7"},
      {"Int32", "7", "x", "7"},
      {"Int8", "7", "200", "-56"},
      {"UInt8", "7", "-1", "255"},
      {"Color", "clBlack", "CLAQUA", "clAqua"},
      {"Color", "clBlack", "clnone", "clNone"},
      {"Color", "clBlack", "1193046", "1193046"},
      {"Color", "clBlack", "-2147483623", "-2147483623"},
      {"Color", "clRed", " clAqua", "clRed"},  // blanks around an identifier are kept
      {"Color", "clRed", "crHelp", "clRed"},
      {"Color", "clRed", "", "clRed"},
      {"Cursor", "crDefault", "CRHELP", "crHelp"},
      {"Cursor", "crDefault", "-1", "-1"},
      {"Cursor", "crHelp", "clAqua", "crHelp"},
      {"Letter", "a", "xyz", "x"},
      {"Letter", "a", "", "a"},
      {"Letter", "a", " ", " "},
      {"WideLetter", "", "x", ""},
      {"Anything", "", "x", ""},
      {"Ready", "0", "True", "1"},
      {"Ready", "0", "Yes", "1"},
      {"Ready", "0", "1", "1"},
      {"Ready", "0", "t", "1"},
      {"Ready", "0", "y", "1"},
      {"Ready", "1", "False", "0"},
      {"Ready", "1", "No", "0"},
      {"Ready", "1", "0", "0"},
      {"Ready", "1", "N", "0"},
      {"Ready", "1", "x", "0"},
      {"Ready", "1", " True", "0"},
      {"Ready", "1", "", "1"},
      {"Step", "msMash", "MSMASHOUT", "msMashOut"},
      {"Step", "msMash", "msBoil", "msMash"},
      {"Step", "msMash", "", "msMash"},
      {"Step", "msMash", " msSparge", "msMash"},
      {"Rest", "msMash", "msprotein", "msProtein"},
      {"Rest", "msMash", "msDoughIn", "msMash"},  // a name outside the subrange
      {"FloatExtended", "1", "2.75", "2.75"},
      {"FloatExtended", "1", "1e4000", "1E4000"},
      {"FloatExtended", "1", "abc", "1"},
      {"FloatExtended", "1", "", "1"},
      {"FloatSingle", "1", "1e39", "1"},
      {"FloatCurrency", "1", "1.23456", "1.2346"},
      {"FloatComp", "1", "2.5", "2"},
      {"Code", "", "0123456789ABC", "0123456789"},
      {"Code", "", std::string(300, 'c'), "cccccccccc"},
      {"Note", "x", " a|b ", " a|b "},
      {"Note", "x", "", ""},
      {"Note", "x", std::string(300, 'n'), std::string(300, 'n')},
      {"Steps", "[msMash]", "[msSparge]", "[msSparge]"},
      {"Steps", "[msMash]", "msSparge", "[msSparge]"},
      {"Steps", "[msMash]", "x msSparge y", "[msSparge]"},
      {"Steps", "[msMash]", "[MSSPARGE]", "[]"},
      {"Steps", "[msMash]", "[]", "[]"},
      {"Steps", "[msMash]", "", "[]"},
      {"Steps", "[]", "[msMashOut]", "[msMash,msMashOut]"},
      {"Rests", "[]", "[msDoughIn,msMash]", "[msMash]"},
      {"Lines", "", "a||b", "a||b"},
      {"Lines", "x", "a|", "a"},
      {"Lines", "x", "", ""},
  };
  for (const ApplyCase& c : cases) {
    TFixture fixture;
    const TPropInfo* p = GetPropInfo(&fixture, c.property);
    TextToProperty(&fixture, p, c.before);
    // Makes sure the starting value really took hold; otherwise a case that expects no change
    // could pass or fail for the wrong reason.
    ASSERT_EQ(PropertyToText(&fixture, p), c.before) << c.property;
    TextToProperty(&fixture, p, c.text);
    EXPECT_EQ(PropertyToText(&fixture, p), c.after) << c.property << " <- " << c.text;
  }
}

TEST_F(PropertyText, ALineHoldingTheSeparatorComesBackAsTwoLines) {
  fixture.lines.Add("a|b");
  // The bar inside the line is written as it stands, with no escape, so on the way back it cannot
  // be told from a separator.
  TextToProperty(&fixture, Prop("Lines"), Read("Lines"));
  EXPECT_EQ(fixture.lines.Count(), 2);
  EXPECT_EQ(fixture.lines[1], "b");
}

TEST_F(PropertyText, APropertyOutsideTheListIsNeitherWrittenNorApplied) {
  fixture.wide_note = u"kept";
  EXPECT_EQ(Read("WideNote"), "");
  Apply("WideNote", "x");
  EXPECT_EQ(fixture.wide_note, u"kept");

  // A descriptor of another class is matched by its name alone.
  TFont font;
  // The lookup ignores case, and the text is that of the fixture's own Color; the font only
  // supplies the descriptor.
  EXPECT_EQ(PropertyToText(&fixture, GetPropInfo(&font, "color")), "clBlack");
  EXPECT_EQ(PropertyToText(&fixture, GetPropInfo(&font, "Height")), "");
  // The fixture has no Height: applying one changes none of its properties.
  auto every_property = [&] {
    std::string all;
    for (const TPropInfo* p : GetPropList(fixture.ClassType())) {
      std::string text;
      try {
        text = PropertyToText(&fixture, p);
      } catch (const std::exception& e) {
        // Keeping the message as the property's text lets the listing go on, and a reference that
        // became filled or empty would still show as a difference.
        text = e.what();  // a class property that holds no object
      }
      all += std::string(p->name) + "=" + text + "\n";
    }
    return all;
  };
  const std::string all_before = every_property();
  EXPECT_NO_THROW(TextToProperty(&fixture, GetPropInfo(&font, "Height"), "5"));
  EXPECT_EQ(every_property(), all_before);
  // It has a Color, which the font's descriptor reaches by its name.
  TextToProperty(&fixture, GetPropInfo(&font, "Color"), "clRed");
  EXPECT_EQ(Read("Color"), "clRed");

  TObject plain;
  // An object without the named property has an empty text, and so has one with no properties to
  // list.
  EXPECT_EQ(PropertyToText(&plain, Prop("Int8")), "");
  EXPECT_EQ(PropertyToText(&plain, nullptr), "");
}

// ---- All-properties mode

TEST_F(PropertyText, AllPropertiesTextRoundTripsThroughAFreshObject) {
  TFixtureValues values;
  // Fields stand in the order of the property names, and position alone tells them apart: -300,
  // 70000 and -5 belong to Int16, Int32 and Int8, and 40000 to Rest_Days, which comes after Rests.
  const std::string text =
      "|A12|clRed|crHelp|-3|1.5|0.25|-2.5|0.5|-300|70000|-5|Q|note|1|msMash|[msProtein]|"
      "40000|msSparge|[msDoughIn,msSparge]|250|";
  TextToProperty(&values, nullptr, text);
  EXPECT_EQ(PropertyToText(&values, nullptr), text);
  TFixtureValues copy;
  TextToProperty(&copy, nullptr, PropertyToText(&values, nullptr));
  EXPECT_EQ(PropertyToText(&copy, nullptr), text);
  TFixtureValues fresh;
  EXPECT_EQ(PropertyToText(&fresh, nullptr), kFreshValuesText);
}

TEST_F(PropertyText, FieldsMissingLeaveValuesButEmptyStringsAndSets) {
  TFixtureValues values;
  const std::string full =
      "|A12|clRed|crHelp|-3|1.5|0.25|-2.5|0.5|-300|70000|-5|Q|note|1|msMash|[msProtein]|"
      "40000|msSparge|[msDoughIn,msSparge]|250|";
  TextToProperty(&values, nullptr, full);
  // With no fields left, each property is applied an empty text. For strings and sets that is a
  // value, so Code, Note, Rests and Steps are emptied; numbers, identifiers, the char, the boolean
  // and enumerations cannot read it and stay.
  TextToProperty(&values, nullptr, "");
  EXPECT_EQ(PropertyToText(&values, nullptr),
            "||clRed|crHelp|-3|1.5|0.25|-2.5|0.5|-300|70000|-5|Q||1|msMash|[]|40000|msSparge|[]|"
            "250|");
  // Fields beyond the last property are ignored, so the text read back is the full one again.
  TextToProperty(&values, nullptr, full + "|extra|fields");
  EXPECT_EQ(PropertyToText(&values, nullptr), full);
}

TEST_F(PropertyText, EveryFieldIsTrimmedInTheAllPropertiesMode) {
  TFixtureValues values;
  values.letter = 'k';
  // Anything, Code, Color, Cursor, five floats, three integers, Letter, Note, Ready.
  TextToProperty(&values, nullptr, " | code \t|  clRed | crHelp||||||||| |  a note  | y ");
  EXPECT_EQ(values.code, "code");
  // clRed is 0x0000FF, with red in the lowest byte, hence 255.
  EXPECT_EQ(values.color, 255);
  EXPECT_EQ(values.cursor, -20);
  EXPECT_EQ(values.letter, 'k');  // a blank field: the char keeps its value
  EXPECT_EQ(values.note, "a note");
  // The blanks around the y are gone before its first character is looked at; in named mode a
  // leading blank would have made it false.
  EXPECT_EQ(values.ready, 1);
}

TEST_F(PropertyText, AllPropertiesReadingStopsAtTheFirstClassOrMethodProperty) {
  // The 42 in the text stands where Int32 would be read, after Detail, five floats and Int16. That
  // 7 survives shows that the reading ended at Detail instead of skipping it.
  fixture.int32 = 7;
  fixture.memo = "kept";
  // Anything, Code, Color, Cursor, then Detail: nothing after it is set.
  TextToProperty(&fixture, nullptr, "|X|clRed|crHelp|detail|9|9|9|9|9|9|42|9|Z|changed");
  EXPECT_EQ(fixture.code, "X");
  EXPECT_EQ(fixture.color, 255);
  EXPECT_EQ(fixture.cursor, -20);
  EXPECT_EQ(fixture.int32, 7);
  EXPECT_EQ(fixture.comp, 0);
  EXPECT_EQ(fixture.memo, "kept");
  EXPECT_EQ(fixture.detail->code, "");
}

TEST_F(PropertyText, AClassPropertyHoldingNoObjectMakesReadingFailAtAnyDepth) {
  fixture.part = nullptr;
  EXPECT_THROW(Read("Part"), EPropertyError);
  EXPECT_THROW(PropertyToText(&fixture, nullptr), EPropertyError);
  EXPECT_EQ(Read("Int8"), "0");  // in named mode nothing else is read

  TFixture outer;
  // Detail is written with all the properties of the object it holds, so the empty Part inside
  // that object is reached although only Detail was asked for.
  outer.detail = &fixture;  // a TFixture is a TFixtureValues
  EXPECT_THROW(PropertyToText(&outer, GetPropInfo(&outer, "Detail")), EPropertyError);
  // With the reference filled the same reading succeeds, and the part appears inside the nested
  // text by its name.
  fixture.part = form.part1;
  EXPECT_NE(PropertyToText(&outer, GetPropInfo(&outer, "Detail")).find("|Part1|"),
            std::string::npos);
  EXPECT_THROW(PropertyToText(nullptr, nullptr), EPropertyError);
}

// ---- Class and method properties, named mode

TEST_F(PropertyText, AComponentNameStoresThatComponentOfTheCurrentForm) {
  // The lookup ignores case and replaces the reference itself; the part held before is not
  // changed.
  Apply("Part", "part2");
  EXPECT_EQ(fixture.part, form.part2);
  Apply("Part", "PART1");
  EXPECT_EQ(fixture.part, form.part1);
  EXPECT_EQ(Read("Part"), "Part1");
  // The form itself is not among its components.
  Apply("Part", "FixtureForm");
  EXPECT_EQ(fixture.part, form.part1);
}

TEST_F(PropertyText, AComponentOfAnotherClassIsRefusedAndNothingChanges) {
  fixture.part = form.part1;
  // Set so that a wrong fallback would show: a text that names no component is applied to the held
  // object's properties, and one that names a component of the wrong class must not end up there.
  form.part1->amount = 3;
  Apply("Part", "other");
  EXPECT_EQ(fixture.part, form.part1);
  EXPECT_EQ(form.part1->Name(), "Part1");
  EXPECT_EQ(form.part1->amount, 3);

  // A list is no component at all: "Part1" names one, but not a TStrings.
  fixture.lines.Add("kept");
  Apply("Lines", "Part1");
  // Nor is the name taken as the list's new content, which would have left the single line Part1.
  EXPECT_EQ(fixture.lines.Text(), "kept\r\n");
}

TEST_F(PropertyText, ATextNamingNoComponentIsAppliedToTheHeldObject) {
  fixture.part = form.part1;
  Apply("Part", "5|Renamed|9");  // Amount, Name, Tag
  EXPECT_EQ(fixture.part, form.part1);
  EXPECT_EQ(form.part1->amount, 5);
  EXPECT_EQ(form.part1->Name(), "Renamed");
  EXPECT_EQ(form.part1->Tag(), 9);

  Apply("Lines", "x|y");
  EXPECT_EQ(fixture.lines.Text(), "x\r\ny\r\n");

  // The held object is read in the all-properties mode: the empty first field is for Anything,
  // then come Code and Color, whose leading blank is trimmed.
  Apply("Detail", "|C| clLime");
  EXPECT_EQ(fixture.detail->code, "C");
  EXPECT_EQ(fixture.detail->color, 0x00FF00);

  fixture.part = nullptr;
  // With no component of that name and no held object there is nothing to apply the text to.
  // Unlike reading, this does not throw.
  Apply("Part", "nothing");
  EXPECT_EQ(fixture.part, nullptr);
}

TEST_F(PropertyText, AMethodNameBindsTheCurrentFormsMethodOfTheEventsShape) {
  // The binding takes its code from the method found by name, in any case, and its object from
  // CurrentForm.
  Apply("OnBrew", "BREW");
  EXPECT_EQ(fixture.on_brew, (TMethod{kBrew.code, &form}));
  EXPECT_EQ(Read("OnBrew"), "Brew");

  const TMethod bound = fixture.on_brew;
  // None of these replaces or clears the binding: an empty text does not unbind, Boil is published
  // by TBoiler and not by the form, and the blank before Brew is not trimmed.
  for (const char* text : {"", "Boil", "Closing", " Brew"}) {
    Apply("OnBrew", text);
    EXPECT_EQ(fixture.on_brew, bound) << text;
  }
}

TEST_F(PropertyText, WithoutACurrentFormClassAndMethodPropertiesAreLeftAlone) {
  fixture.part = form.part1;
  fixture.lines.Add("kept");
  CurrentForm = nullptr;
  Apply("Part", "Part2");
  // This text would go to the held part without naming a component, yet it too needs a current
  // form, and so does the list below.
  Apply("Part", "5|Renamed|9");
  Apply("Lines", "x");
  Apply("OnBrew", "Brew");
  EXPECT_EQ(fixture.part, form.part1);
  EXPECT_EQ(form.part1->Name(), "Part1");
  EXPECT_EQ(fixture.lines.Text(), "kept\r\n");
  EXPECT_FALSE(fixture.on_brew.Assigned());
  Apply("Int8", "3");  // other kinds do not need it
  EXPECT_EQ(fixture.int8, 3);
}

// ---- Enumeration names, sets, identifiers

TEST(EnumValueName, NamesTheOrdinalOrTheLowestValueOutsideTheRange) {
  // The subrange of TMashRest runs from 1 to 3, so 0 and 4 both give the name of 1, msProtein. In
  // the same way 3 and -1 lie outside TFontPitch and give fpDefault.
  const std::tuple<std::int32_t, const TTypeInfo*, const char*> cases[] = {
      {2, &kTypeTFontPitch, "fpFixed"},    {3, &kTypeTFontPitch, "fpDefault"},
      {-1, &kTypeTFontPitch, "fpDefault"}, {0, &kTypeBoolean, "False"},
      {1, &kTypeTMashRest, "msProtein"},   {3, &kTypeTMashRest, "msMashOut"},
      {4, &kTypeTMashRest, "msProtein"},   {0, &kTypeTMashRest, "msProtein"},
  };
  for (const auto& [value, type, name] : cases) {
    EXPECT_EQ(EnumValueName(value, *type), name) << type->name << " " << value;
  }
}

TEST(EnumValueName, RefusesATypeThatIsNoEnumeration) {
  EXPECT_EQ(ErrorOf([] { EnumValueName(0, kTypeInteger); }), "Type Integer is not an enumeration");
}

// An item line may name the persistence component's own list: it is read and written through
// the property text like any string list, a line to each "|"-separated part.
TEST(PropertyTextOfTheItems, IsTheListsLinesJoinedAndSplitAtBars) {
  TForm form(nullptr);
  auto* items_owner = new TIniOut(&form);
  items_owner->SetName("IniOut1");
  items_owner->Items().Add("EditOG;Text;1.050");
  items_owner->Items().Add("EditFG;Text;1.010");
  const TPropInfo* items = GetPropInfo(TIniOut::StaticClass(), "Items");
  ASSERT_NE(items, nullptr);
  // Items is a class property, so without a current form the text applied below would be ignored.
  CurrentForm = &form;
  EXPECT_EQ(PropertyToText(items_owner, items), "EditOG;Text;1.050|EditFG;Text;1.010");
  // The text names no component of the form and so becomes the list's content. Only bars split it:
  // the empty part between two of them is a line, and the semicolon stays within its line.
  TextToProperty(items_owner, items, "a||b;c");
  // Cleared before the ASSERT, which can leave the test early, while the form is local to it.
  CurrentForm = nullptr;
  ASSERT_EQ(items_owner->Items().Count(), 3);
  EXPECT_EQ(items_owner->Items()[1], "");
  EXPECT_EQ(items_owner->Items()[2], "b;c");
}

TEST(SetText, WritesNamesInOrderAndReadsAnyOccurrence) {
  const int bold = 1 << fsBold, italic = 1 << fsItalic, underline = 1 << fsUnderline;
  EXPECT_EQ(SetToText(bold | italic, kTypeTFontStyles), "[fsBold,fsItalic]");
  EXPECT_EQ(SetToText(bold | underline, kTypeTFontStyles), "[fsBold,fsUnderline]");
  EXPECT_EQ(SetToText(0, kTypeTFontStyles), "[]");
  // Only the four styles' bits count: 0xF0 holds bits 4 to 7 and names nothing, while -1 has every
  // bit set and still gives just four names.
  EXPECT_EQ(SetToText(0xF0, kTypeTFontStyles), "[]");
  EXPECT_EQ(SetToText(-1, kTypeTFontStyles), "[fsBold,fsItalic,fsUnderline,fsStrikeOut]");

  // Reading looks for each name in its exact case, wherever it stands, and needs neither brackets
  // nor commas. Enumeration values, by contrast, are matched in any case.
  const std::pair<const char*, int> reads[] = {
      {"[fsItalic]", italic},
      {"fsItalic", italic},
      {"x fsItalic y", italic},
      {"[FSBOLD]", 0},
      {"[]", 0},
      {"", 0},
      {"fsBoldfsItalic", bold | italic},
  };
  for (const auto& [text, mask] : reads) EXPECT_EQ(TextToSet(text, kTypeTFontStyles), mask) << text;
}

TEST(Identifiers, TheColourAndCursorTablesHoldEachValueAndNameOnce) {
  ASSERT_EQ(std::size(kColorIdents), 42u);
  ASSERT_EQ(std::size(kCursorIdents), 20u);
  // Spans let one loop take both tables, whose lengths differ. A set drops repeats, so a size
  // equal to the table's proves that neither a value nor a name occurs twice.
  for (auto table : {std::span<const TIdentMapEntry>(kColorIdents),
                     std::span<const TIdentMapEntry>(kCursorIdents)}) {
    std::set<std::int32_t> values;
    std::set<std::string> names;
    for (const TIdentMapEntry& row : table) {
      values.insert(row.value);
      names.insert(std::string(row.name));
    }
    EXPECT_EQ(values.size(), table.size());
    EXPECT_EQ(names.size(), table.size());
  }
  // Rows checked against the values as hexadecimal BGR and system indexes.
  const std::tuple<std::size_t, const char*, std::int32_t> colours[] = {
      {0, "clBlack", 0x000000},
      {1, "clMaroon", 0x000080},
      {4, "clNavy", 0x800000},
      {8, "clSilver", 0xC0C0C0},
      {14, "clAqua", 0xFFFF00},
      {15, "clWhite", 0xFFFFFF},
      {16, "clScrollBar", INT32_MIN},
      {24, "clWindowText", INT32_MIN + 8},
      {37, "cl3DDkShadow", INT32_MIN + 21},
      {40, "clInfoBk", INT32_MIN + 24},
      {41, "clNone", 536870911},
  };
  // Red is the low byte and blue the high one, so clMaroon is 0x000080 and clNavy 0x800000. The
  // system colours checked here sit at row 16 plus their index: clWindowText has index 8 and row
  // 24.
  for (const auto& [row, name, value] : colours) {
    EXPECT_EQ(kColorIdents[row].name, name);
    EXPECT_EQ(kColorIdents[row].value, value) << name;
  }
  EXPECT_EQ(kCursorIdents[0].name, "crDefault");
  EXPECT_EQ(kCursorIdents[19].name, "crSize");
  EXPECT_EQ(kCursorIdents[19].value, -5);
  // The range from -20 to 0 without -1 has twenty values. As the table has twenty rows and no
  // value twice, each of them has a name.
  for (const TIdentMapEntry& row : kCursorIdents) {
    EXPECT_TRUE(row.value <= 0 && row.value >= -20 && row.value != -1) << row.name;
  }
}

TEST(Identifiers, LookupsMatchTheWholeTextIgnoringAsciiCase) {
  EXPECT_EQ(IdentToColor("CLAQUA"), 0xFFFF00);
  // A blank at the end or a mere beginning of a name is no match; the lookup does no trimming of
  // its own.
  EXPECT_EQ(IdentToColor("clAqua "), std::nullopt);
  EXPECT_EQ(IdentToColor("clAq"), std::nullopt);
  EXPECT_EQ(IdentToCursor("crhourglass"), -11);
  EXPECT_EQ(IdentToCursor("crDefault\t"), std::nullopt);
  EXPECT_EQ(ColorToIdent(INT32_MIN + 15), "clBtnFace");
  // One past clInfoBk, the last system colour in the table. Having no identifier, it is written as
  // the number -2147483623 in the cases above.
  EXPECT_EQ(ColorToIdent(INT32_MIN + 25), std::nullopt);
  EXPECT_EQ(CursorToIdent(-1), std::nullopt);
  EXPECT_EQ(CursorToIdent(-20), "crHelp");
}

}  // namespace
}  // namespace wortwise
