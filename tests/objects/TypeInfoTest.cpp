/*
 * Exercises the property and method tables: listing and finding properties, reading and writing
 * them by kind, and looking up published methods. The access tests find a record with Prop, pass
 * it with an object to a Get or Set function, and then look at the raw field or read the value
 * back. TFixture supplies the plain storage kinds, while TFont shows properties whose setters do
 * further work. Objects are local to a test, but the class records behind StaticClass are shared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "numeric/Convert.h"
#include "objects/Font.h"
#include "objects/TypeInfo.h"
#include "tests/objects/Fixture.h"

namespace wortwise {
namespace {

using namespace fixture;

std::vector<std::string> Names(const std::vector<const TPropInfo*>& list) {
  std::vector<std::string> names;
  for (const TPropInfo* p : list) names.emplace_back(p->name);
  return names;
}

// Throws on an unknown name, so a misspelling ends the test with that name instead of a null
// dereference.
const TPropInfo& Prop(const TObject& object, std::string_view name) {
  const TPropInfo* p = GetPropInfo(&object, name);
  if (p == nullptr) throw std::logic_error("no property " + std::string(name));
  return *p;
}

// Digits compare as characters, not as numbers, so Int16 and Int32 come before Int8. Anything is
// listed although its record has no accessors.
TEST(PropertyList, SortsByUpperFoldedNameShorterPrefixFirstAndLeavesOutWideStrings) {
  // "Rests" before "Rest_Days": 'S' is below '_' once folded, though 's' is above it.
  EXPECT_EQ(
      Names(GetPropList(TFixtureValues::StaticClass())),
      (std::vector<std::string>{
          "Anything",    "Code",          "Color",       "Cursor",    "FloatComp", "FloatCurrency",
          "FloatDouble", "FloatExtended", "FloatSingle", "Int16",     "Int32",     "Int8",
          "Letter",      "Note",          "Ready",       "Rest",      "Rests",     "Rest_Days",
          "Step",        "Steps",         "UInt8",       "WideLetter"}));
}

TEST(PropertyList, ARedeclaredPropertyAppearsOnceWithTheDescendantsDeclaration) {
  const std::vector<const TPropInfo*> table = GetPropTable(TFixture::StaticClass());
  // TFixture declares five properties, but NOTE replaces the inherited Note, so the 23 of
  // TFixtureValues grow by four. The table still holds WideNote, which the sorted list omits.
  EXPECT_EQ(table.size(), 23u + 4u);
  const auto notes = std::count_if(table.begin(), table.end(), [](const TPropInfo* p) {
    return SameTextAscii(p->name, "note");
  });
  EXPECT_EQ(notes, 1);

  TFixture fixture;
  const TPropInfo& note = Prop(fixture, "Note");
  EXPECT_EQ(note.name, "NOTE");
  EXPECT_EQ(note.type->name, "TNote");
  SetStrProp(fixture, note, "mash thick");
  EXPECT_EQ(fixture.memo, "mash thick");
  EXPECT_EQ(fixture.note, "");

  const std::vector<std::string> list = Names(GetPropList(TFixture::StaticClass()));
  EXPECT_EQ(std::count(list.begin(), list.end(), "NOTE"), 1);
  EXPECT_EQ(std::count(list.begin(), list.end(), "Note"), 0);
  // Follows Anything, Code, Color and Cursor; a new property that sorts before Detail would move
  // it.
  EXPECT_EQ(list[4], "Detail");
}

// The list is worked out once per class; a class made where another one was, with other tables
// or another parent, still gets its own.
TEST(PropertyList, AClassMadeWhereAnotherWasGetsItsOwnList) {
  struct Case {
    const TClass* parent;
    std::span<const TPropInfo* const> own;
    std::vector<std::string> list;
  };
  // The third case keeps the second's own table and changes the parent alone, so Name and Tag must
  // vanish; the fourth brings them back.
  const Case cases[] = {
      {&TObject::StaticClass(),
       TFont::StaticClass().OwnProperties(),
       {"Color", "Height", "Name", "Pitch", "Size", "Style"}},
      {&TComponent::StaticClass(),
       TFixturePart::StaticClass().OwnProperties(),
       {"Amount", "Name", "Tag"}},
      {&TObject::StaticClass(), TFixturePart::StaticClass().OwnProperties(), {"Amount"}},
      {&TComponent::StaticClass(),
       TFixturePart::StaticClass().OwnProperties(),
       {"Amount", "Name", "Tag"}},
  };
  std::optional<TClass> made;
  for (const Case& c : cases) {
    // emplace destroys the old class and builds the next in the same storage, so the address stays
    // the same. A list remembered by address alone would be the previous class's.
    made.emplace("TMade", c.parent, c.own);
    EXPECT_EQ(Names(GetPropList(*made)), c.list);
    EXPECT_EQ(Names(GetPropList(*made)), c.list) << "kept";
  }
}

TEST(PropertyList, ControlFreeClassesPublishWhatTheyShould) {
  EXPECT_EQ(Names(GetPropList(TFont::StaticClass())),
            (std::vector<std::string>{"Color", "Height", "Name", "Pitch", "Size", "Style"}));
  EXPECT_EQ(Names(GetPropList(TFixturePart::StaticClass())),
            (std::vector<std::string>{"Amount", "Name", "Tag"}));
  EXPECT_TRUE(GetPropList(TObject::StaticClass()).empty());
  EXPECT_TRUE(GetPropList(TStringList::StaticClass()).empty());

  TFont font;
  const std::pair<const char*, const char*> types[] = {
      {"Color", "TColor"},     {"Height", "Integer"}, {"Name", "TFontName"},
      {"Pitch", "TFontPitch"}, {"Size", "Integer"},   {"Style", "TFontStyles"}};
  for (const auto& [name, type] : types) EXPECT_EQ(Prop(font, name).type->name, type) << name;
}

TEST(GetPropInfo, FindsAnyKindByNameIgnoringAsciiCaseInTheClassAndItsAncestors) {
  TFixture fixture;
  TFixturePart part(nullptr);
  struct Case {
    const TObject* object;
    const char* name;
    const char* found;  // null: none
  };
  // The name has to match in full: a trailing space is not trimmed. TFixture descends from
  // TObject, not TComponent, so it has no Name, and a null object gives null.
  const Case cases[] = {
      {&fixture, "int8", "Int8"},
      {&fixture, "WIDENOTE", "WideNote"},  // not listed, but published
      {&fixture, "onbrew", "OnBrew"},
      {&part, "name", "Name"},  // from TComponent
      {&part, "TAG", "Tag"},
      {&fixture, "", nullptr},
      {&fixture, "Int8 ", nullptr},
      {&fixture, "Name", nullptr},
      {nullptr, "Int8", nullptr},
  };
  for (const Case& c : cases) {
    const TPropInfo* p = GetPropInfo(c.object, c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(p, nullptr) << c.name;
    } else {
      // ASSERT leaves the test here, before p is dereferenced.
      ASSERT_NE(p, nullptr) << c.name;
      EXPECT_EQ(p->name, c.found);
    }
  }
}

TEST(OrdinalAccess, WritesTheLowBitsAndReadsSignOrZeroExtended) {
  struct Case {
    const char* property;
    std::int32_t written;
    std::int32_t read;
  };
  // The bits above the field's width are lost: 300 - 256 = 44 in 8 bits, 40000 - 65536 = -25536
  // and 70000 - 65536 = 4464 in 16. No range check applies, so -1 goes into an unsigned byte as
  // 255.
  const Case cases[] = {
      {"Int8", 200, -56},
      {"Int8", -128, -128},
      {"UInt8", 300, 44},
      {"UInt8", -1, 255},
      {"Int16", 40000, -25536},
      {"Rest_Days", -1, 65535},
      {"Int32", INT32_MIN, INT32_MIN},
      {"Cursor", 70000, 4464},
      {"Letter", 0x141, 0x41},
      {"WideLetter", 0x12345, 0x2345},
      {"Steps", 0x1FF, 0xFF},
      {"Step", 258, 2},
  };
  for (const Case& c : cases) {
    TFixtureValues values;
    const TPropInfo& p = Prop(values, c.property);
    SetOrdProp(values, p, c.written);
    EXPECT_EQ(GetOrdProp(values, p), c.read) << c.property << " " << c.written;
  }
}

TEST(FloatAccess, NarrowsToTheStorageFormatWithTiesToEven) {
  TFixtureValues values;
  SetFloatProp(values, Prop(values, "FloatSingle"), TextToExtended("0.1"));
  EXPECT_EQ(values.single, 0.1f);
  SetFloatProp(values, Prop(values, "FloatDouble"), TextToExtended("0.1"));
  EXPECT_EQ(values.dbl, 0.1);
  SetFloatProp(values, Prop(values, "FloatExtended"), TextToExtended("0.1"));
  EXPECT_EQ(values.ext, 0.1L);

  // Ties go to the even neighbour, so 2.5 stores 2 and 3.5 stores 4. Currency is scaled first:
  // 0.12345 * 10000 = 1234.5 stores 1234, and 1.23456 gives 12345.6, stored as 12346.
  struct Case {
    const char* property;
    const char* text;
    std::int64_t stored;
  };
  // Each currency text times 10000 rounds, in extended, to exactly n + 0.5
  // (worked out with exact rationals).
  const Case cases[] = {
      {"FloatComp", "2.5", 2},
      {"FloatComp", "3.5", 4},
      {"FloatComp", "-2.5", -2},
      {"FloatComp", "-3.5", -4},
      {"FloatComp", "0.5", 0},
      {"FloatComp", "1.4999", 1},
      {"FloatComp", "9223372036854775807", INT64_MAX},
      {"FloatComp", "-9223372036854775808", INT64_MIN},
      {"FloatCurrency", "1.23456", 12346},
      {"FloatCurrency", "0.00005", 0},
      {"FloatCurrency", "0.00015", 2},
      {"FloatCurrency", "0.00025", 2},
      {"FloatCurrency", "0.12345", 1234},
      {"FloatCurrency", "-0.00015", -2},
      {"FloatCurrency", "922337203685477.5807", INT64_MAX},
  };
  for (const Case& c : cases) {
    SetFloatProp(values, Prop(values, c.property), TextToExtended(c.text));
    EXPECT_EQ(std::string(c.property) == "FloatComp" ? values.comp : values.currency, c.stored)
        << c.property << " " << c.text;
  }

  // Set in the raw field, so the reading alone has to divide by 10000.
  values.currency = 12345;
  EXPECT_EQ(ExtendedToText(GetFloatProp(values, Prop(values, "FloatCurrency"))), "1.2345");
  // 2^24 + 1 needs 25 bits and a float has 24, so the literal itself becomes the even neighbour
  // 2^24.
  values.single = 16777217.0f;  // stored as 16777216
  EXPECT_EQ(ExtendedToText(GetFloatProp(values, Prop(values, "FloatSingle"))), "16777216");
}

TEST(FloatAccess, AValueTheFormatCannotHoldRaisesAndWritesNothing) {
  struct Case {
    const char* property;
    const char* text;
    const char* message;
  };
  // The largest float is about 3.4e38 and the largest double about 1.8e308. The integer formats
  // fail one step past INT64_MAX, which for currency is one ten-thousandth more than
  // 922337203685477.5807.
  const Case cases[] = {
      {"FloatSingle", "1e39", "Floating point overflow"},
      {"FloatDouble", "-1e309", "Floating point overflow"},
      {"FloatComp", "9223372036854775808", "Invalid floating point operation"},
      {"FloatComp", "-1e19", "Invalid floating point operation"},
      {"FloatCurrency", "922337203685477.5808", "Invalid floating point operation"},
  };
  for (const Case& c : cases) {
    TFixtureValues values;
    // A known value in the four fields shows a write to the wrong one as well as to the right one.
    values.single = 7;
    values.dbl = 7;
    values.comp = 7;
    values.currency = 7;
    try {
      SetFloatProp(values, Prop(values, c.property), TextToExtended(c.text));
      ADD_FAILURE() << c.text << " was written";
    } catch (const EMathError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
    EXPECT_EQ(values.single, 7);
    EXPECT_EQ(values.dbl, 7);
    EXPECT_EQ(values.comp, 7);
    EXPECT_EQ(values.currency, 7);
  }
}

TEST(StringAccess, AShortStringKeepsAtMostItsDeclaredLength) {
  TFixtureValues values;
  SetStrProp(values, Prop(values, "Code"), "0123456789ABC");
  EXPECT_EQ(values.code, "0123456789");
  // 300 is past the 255 characters a short string can hold, so a long string must not be cut
  // there.
  SetStrProp(values, Prop(values, "Note"), std::string(300, 'x'));
  EXPECT_EQ(values.note.size(), 300u);
}

TEST(ClassAccess, RefusesAnObjectNotOfTheDeclaredClass) {
  TFixture fixture;
  TFixturePart part(nullptr);
  TComponent other(nullptr);
  const TPropInfo& p = Prop(fixture, "Part");
  SetObjectProp(fixture, p, &part);
  EXPECT_EQ(GetObjectProp(fixture, p), &part);
  // other is a TComponent, the parent of the declared class, and that is not enough. The refusal
  // has to come before the setter, whose cast is unchecked, so the old reference stays.
  EXPECT_THROW(SetObjectProp(fixture, p, &other), EInvalidCast);
  EXPECT_EQ(fixture.part, &part);
  // Null has no class to check and clears the reference.
  SetObjectProp(fixture, p, nullptr);
  EXPECT_EQ(fixture.part, nullptr);
}

TEST(Access, UsingAPropertyAgainstItsKindOrAccessRaises) {
  TFixture fixture;
  EXPECT_THROW(GetOrdProp(fixture, Prop(fixture, "FloatSingle")), EPropertyError);
  EXPECT_THROW(GetStrProp(fixture, Prop(fixture, "Int8")), EPropertyError);
  EXPECT_THROW(SetStrProp(fixture, Prop(fixture, "WideNote"), "x"), EPropertyError);
  EXPECT_THROW(GetMethodProp(fixture, Prop(fixture, "Detail")), EPropertyError);
  // A record with a getter and no setter is read-only.
  constexpr TPropInfo kReadOnly{
      .name = "Fixed", .type = &kTypeInteger, .get_ord = [](TObject&) { return std::int32_t{5}; }};
  EXPECT_EQ(GetOrdProp(fixture, kReadOnly), 5);
  EXPECT_THROW(SetOrdProp(fixture, kReadOnly, 6), EPropertyError);
}

TEST(FontProperties, TakeEffectThroughTheFontsSetters) {
  TFont font;
  int changes = 0;
  font.OnChange = [&] { ++changes; };
  // 12 points at 96 pixels an inch are 12 * 96 / 72 = 16 pixels, and Height holds that negated.
  SetOrdProp(font, Prop(font, "Size"), 12);
  EXPECT_EQ(font.Height(), -16);
  EXPECT_EQ(GetOrdProp(font, Prop(font, "Size")), 12);
  // A set holds one bit per element: fsBold is bit 0 and fsStrikeOut bit 3, which gives 1 + 8 = 9.
  SetOrdProp(font, Prop(font, "Style"), (1 << fsBold) | (1 << fsStrikeOut));
  EXPECT_EQ(font.Style(), 0b1001);
  SetStrProp(font, Prop(font, "Name"), "Arial");
  EXPECT_EQ(font.Name(), "Arial");
  EXPECT_EQ(changes, 3);
}

// a * b / c as the font's sizes and the windows' scaling use it: rounded half away from zero, and
// -1 where there is no result, rather than a figure wrapped round to either sign.
TEST(MulDivTest, RoundsHalfAwayFromZeroAndGivesMinusOneWhereNoResultFits) {
  struct Case {
    std::int32_t a, b, c, result;
  };
  // The product needs 64 bits: INT32_MAX * 2 overflows 32, though the quotient fits again.
  // 1610612736 * 96 / 72 is 2^31, which fits when negative and not when positive.
  const Case cases[] = {
      {11, 120, 96, 14},    // 13.75
      {-11, 144, 96, -17},  // -16.5
      {11, 144, -96, -17},  // the divisor's sign counts too
      {5, 0, 7, 0},
      {3, 4, 0, -1},  // no divisor
      {INT32_MAX, 2, 2, INT32_MAX},
      {-1610612736, 96, 72, INT32_MIN},  // exactly the most negative
      {1610612736, 96, 72, -1},          // one past the largest
      {2000000000, 96, 72, -1},
      {-2000000000, 96, 72, -1},
      {INT32_MIN, -1, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
  }
}

TEST(FontProperties, ASizeNoHeightCanHoldIsNotWrappedRound) {
  TFont font;
  SetOrdProp(font, Prop(font, "Size"), 2000000000);  // 2,666,666,667 pixels high
  EXPECT_EQ(font.Height(), 1);                       // the -1 of a size without a height, negated
}

// ---- Published methods

void BaseBrew(TObject*, TObject*) {}
void BaseStir(TObject*, TObject*) {}
void DerivedBrew(TObject*, TObject*) {}
void Unpublished(TObject*, TObject*) {}
using Code = void (*)(TObject*, TObject*);
// The pointers are compared and not called in these tests, so empty functions of the right shape
// will do.
TMethodCode ToCode(Code c) { return reinterpret_cast<TMethodCode>(c); }

TEST(PublishedMethods, AreFoundByNameOrCodeInTheClassThenItsAncestors) {
  const TMethodEntry base_methods[] = {{"Brew", ToCode(&BaseBrew), &kTypeTNotifyEvent},
                                       {"Stir", ToCode(&BaseStir), &kTypeTNotifyEvent}};
  const TMethodEntry derived_methods[] = {{"BREW", ToCode(&DerivedBrew), &kTypeTNotifyEvent}};
  // Lookups in derived go on to base and the method arrays, so these are declared first and
  // outlive it.
  const TClass base("TBase", &TObject::StaticClass(), {}, base_methods);
  const TClass derived("TDerived", &base, {}, derived_methods);

  EXPECT_EQ(derived.MethodAddress("brew"), ToCode(&DerivedBrew));
  EXPECT_EQ(base.MethodAddress("brew"), ToCode(&BaseBrew));
  EXPECT_EQ(derived.MethodAddress("sTIR"), ToCode(&BaseStir));
  EXPECT_EQ(derived.MethodAddress(""), nullptr);
  EXPECT_EQ(derived.MethodAddress("Boil"), nullptr);
  EXPECT_EQ(derived.FindMethod("stir")->type, &kTypeTNotifyEvent);

  EXPECT_EQ(derived.MethodName(ToCode(&BaseStir)), "Stir");
  // Lookup by code is not affected by BREW hiding Brew: the address still belongs to an entry in
  // base. The search goes up to ancestors and not down, so base does not know DerivedBrew.
  EXPECT_EQ(derived.MethodName(ToCode(&BaseBrew)), "Brew");
  EXPECT_EQ(base.MethodName(ToCode(&DerivedBrew)), "");
  EXPECT_EQ(derived.MethodName(ToCode(&Unpublished)), "");
  EXPECT_EQ(derived.MethodName(nullptr), "");
}

}  // namespace
}  // namespace wortwise
