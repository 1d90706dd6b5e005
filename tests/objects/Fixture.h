#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "objects/Component.h"
#include "objects/Strings.h"
#include "objects/TypeInfo.h"

namespace wortwise::fixture {

// A mash schedule's steps. "msMash" lies inside "msMashOut", which the set
// text rules must cope with.
enum TMashStep : std::uint8_t { msDoughIn, msProtein, msMash, msMashOut, msSparge };
inline constexpr std::string_view kMashStepNames[] = {"msDoughIn", "msProtein", "msMash",
                                                      "msMashOut", "msSparge"};
inline constexpr TTypeInfo kTypeTMashStep = EnumType("TMashStep", kMashStepNames);
// msProtein..msMashOut
inline constexpr TTypeInfo kTypeTMashRest = SubrangeType("TMashRest", kTypeTMashStep, 1, 3);
inline constexpr TTypeInfo kTypeTMashSteps = SetType("TMashSteps", kTypeTMashStep);
inline constexpr TTypeInfo kTypeTMashRests = SetType("TMashRests", kTypeTMashRest);
// string[10]
inline constexpr TTypeInfo kTypeTBatchCode = ShortStringType("TBatchCode", 10);
// The conversion knows cursors by the declared name alone.
inline constexpr TTypeInfo kTypeCursor = IntegerType("TCursor", otSWord, -32768, 32767);

// One published property of every value kind, storage width and float
// format, each stored directly in a public field so tests can set and
// inspect the raw storage. Listed in name order:
//   Anything Code Color Cursor FloatComp FloatCurrency FloatDouble
//   FloatExtended FloatSingle Int16 Int32 Int8 Letter Note Ready Rest Rests
//   Rest_Days Step Steps UInt8 WideLetter
// and WideNote, a wide string, which is never listed.
class TFixtureValues : public TObject {
 public:
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  std::int8_t int8 = 0;
  std::uint8_t uint8 = 0;
  std::int16_t int16 = 0;
  std::uint16_t rest_days = 0;
  std::int32_t int32 = 0;
  std::int32_t color = 0;
  std::int16_t cursor = 0;
  std::uint8_t letter = 'a';
  std::uint16_t wide_letter = 0;
  std::uint8_t step = msDoughIn;  // raw, so a test can store an ordinal out of range
  std::uint8_t rest = msProtein;
  std::uint8_t ready = 0;
  float single = 0;
  double dbl = 0;
  long double ext = 0;
  std::int64_t comp = 0;
  std::int64_t currency = 0;  // ten-thousandths
  std::string code;
  std::string note;
  std::u16string wide_note;
  std::uint8_t steps = 0;
  std::uint8_t rests = 0;
};

// A component another object refers to.
class TFixturePart : public TComponent {
 public:
  explicit TFixturePart(TComponent* owner) : TComponent(owner) {}
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }
  std::int32_t amount = 0;
};

// The values, plus a nested object (Detail), a list of lines (Lines), a
// reference to a component (Part) and an event (OnBrew); and Note redeclared
// with a type of its own that stores into `memo`. Detail comes fifth in name
// order, so an all-properties reading stops there.
class TFixture : public TFixtureValues {
 public:
  TFixture();
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  std::unique_ptr<TFixtureValues> owned_detail;
  TFixtureValues* detail;  // owned_detail unless a test takes it away
  TStringList lines;
  TFixturePart* part = nullptr;
  TMethod on_brew;
  std::string memo;
};

inline constexpr TTypeInfo kTypeTFixtureValues =
    ClassTypeInfo("TFixtureValues", &TFixtureValues::StaticClass);
inline constexpr TTypeInfo kTypeTStrings = ClassTypeInfo("TStrings", &TStrings::StaticClass);
inline constexpr TTypeInfo kTypeTFixturePart =
    ClassTypeInfo("TFixturePart", &TFixturePart::StaticClass);
inline constexpr TTypeInfo kTypeTNote = PlainType(tkLString, "TNote");

}  // namespace wortwise::fixture
