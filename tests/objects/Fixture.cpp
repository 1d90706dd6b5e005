/*
 * Builds the property tables and class records that the object tests run against. Small templates
 * turn a pointer to a field into a constant record with a getter and a setter; the records are
 * gathered into one table per class, and StaticClass hands that table to a TClass along with the
 * parent class. A read or write by name ends in a record's lambda, which goes straight to the
 * field. The lambdas cast without checking, so a record may be used only with an object of the
 * class it was made for.
 */
#include "tests/objects/Fixture.h"

namespace wortwise::fixture {

namespace {

// Splits a member pointer's type into its class and its field type, so the helpers below need just
// the pointer: &V::int8 gives TFixtureValues and std::int8_t.
template <typename>
struct FieldOf;
template <typename C, typename T>
struct FieldOf<T C::*> {
  using Class = C;
  using Type = T;
};

// Properties that read and write a field directly.
template <auto F>
constexpr TPropInfo OrdField(std::string_view name, const TTypeInfo& type) {
  using C = typename FieldOf<decltype(F)>::Class;
  using T = typename FieldOf<decltype(F)>::Type;
  // F is a template argument, so the lambdas capture nothing. The setter keeps the low bits that
  // fit T, and the getter widens by T's sign: 200 stored in an int8 reads as -56.
  return {.name = name,
          .type = &type,
          .get_ord = [](TObject& o) { return static_cast<std::int32_t>(static_cast<C&>(o).*F); },
          .set_ord = [](TObject& o, std::int32_t v) { static_cast<C&>(o).*F = static_cast<T>(v); }};
}

template <auto F>
constexpr TPropInfo FloatField(std::string_view name, const TTypeInfo& type) {
  using C = typename FieldOf<decltype(F)>::Class;
  using T = typename FieldOf<decltype(F)>::Type;
  // The cast to an integer field drops the fraction, so rounding has to happen before the setter:
  // 3.5 for FloatComp must arrive as 4, since the cast alone would store 3.
  return {
      .name = name,
      .type = &type,
      .get_float = [](TObject& o) { return static_cast<long double>(static_cast<C&>(o).*F); },
      .set_float = [](TObject& o, long double v) { static_cast<C&>(o).*F = static_cast<T>(v); }};
}

template <auto F>
constexpr TPropInfo StrField(std::string_view name, const TTypeInfo& type) {
  using C = typename FieldOf<decltype(F)>::Class;
  // No length limit is applied here; text for Code has to be cut to ten characters before it
  // arrives.
  return {.name = name,
          .type = &type,
          .get_str = [](TObject& o) { return static_cast<C&>(o).*F; },
          .set_str = [](TObject& o, std::string_view v) { static_cast<C&>(o).*F = v; }};
}

using V = TFixtureValues;
constexpr TPropInfo kInt8 = OrdField<&V::int8>("Int8", kTypeShortInt);
constexpr TPropInfo kUInt8 = OrdField<&V::uint8>("UInt8", kTypeByte);
constexpr TPropInfo kInt16 = OrdField<&V::int16>("Int16", kTypeSmallInt);
constexpr TPropInfo kRestDays = OrdField<&V::rest_days>("Rest_Days", kTypeWord);
constexpr TPropInfo kInt32 = OrdField<&V::int32>("Int32", kTypeInteger);
constexpr TPropInfo kColor = OrdField<&V::color>("Color", kTypeTColor);
constexpr TPropInfo kCursor = OrdField<&V::cursor>("Cursor", kTypeCursor);
constexpr TPropInfo kLetter = OrdField<&V::letter>("Letter", kTypeChar);
constexpr TPropInfo kWideLetter = OrdField<&V::wide_letter>("WideLetter", kTypeWideChar);
constexpr TPropInfo kStep = OrdField<&V::step>("Step", kTypeTMashStep);
constexpr TPropInfo kRest = OrdField<&V::rest>("Rest", kTypeTMashRest);
constexpr TPropInfo kReady = OrdField<&V::ready>("Ready", kTypeBoolean);
constexpr TPropInfo kSingle = FloatField<&V::single>("FloatSingle", kTypeSingle);
constexpr TPropInfo kDouble = FloatField<&V::dbl>("FloatDouble", kTypeDouble);
constexpr TPropInfo kExtended = FloatField<&V::ext>("FloatExtended", kTypeExtended);
constexpr TPropInfo kComp = FloatField<&V::comp>("FloatComp", kTypeComp);
constexpr TPropInfo kCurrency = FloatField<&V::currency>("FloatCurrency", kTypeCurrency);
constexpr TPropInfo kCode = StrField<&V::code>("Code", kTypeTBatchCode);
constexpr TPropInfo kNote = StrField<&V::note>("Note", kTypeString);
// Has no accessors, so it can be found by name but not read or written.
constexpr TPropInfo kWideNote{.name = "WideNote", .type = &kTypeWideString};
constexpr TPropInfo kAnything{.name = "Anything", .type = &kTypeVariant};
constexpr TPropInfo kSteps = OrdField<&V::steps>("Steps", kTypeTMashSteps);
constexpr TPropInfo kRests = OrdField<&V::rests>("Rests", kTypeTMashRests);

// Declaration order, not name order: the list sorts them.
constexpr const TPropInfo* kValueProperties[] = {
    &kInt8,       &kUInt8, &kInt16, &kRestDays, &kInt32,    &kColor,  &kCursor,   &kLetter,
    &kWideLetter, &kStep,  &kRest,  &kReady,    &kSingle,   &kDouble, &kExtended, &kComp,
    &kCurrency,   &kCode,  &kNote,  &kWideNote, &kAnything, &kSteps,  &kRests,
};

constexpr TPropInfo kAmount = OrdField<&TFixturePart::amount>("Amount", kTypeInteger);
constexpr const TPropInfo* kPartProperties[] = {&kAmount};

using X = TFixture;
// The setter replaces the pointer alone; owned_detail keeps its object, and null is accepted.
constexpr TPropInfo kDetail{
    .name = "Detail",
    .type = &kTypeTFixtureValues,
    .get_object = [](TObject& o) -> TObject* { return static_cast<X&>(o).detail; },
    .set_object = [](TObject& o, TObject* v) { static_cast<X&>(o).detail = static_cast<V*>(v); },
};
constexpr TPropInfo kLines{
    .name = "Lines",
    .type = &kTypeTStrings,
    .get_object = [](TObject& o) -> TObject* { return &static_cast<X&>(o).lines; },
    .set_object =
        [](TObject& o, TObject* v) {
          // Must come before the dereference below. Lines is a member, so its contents can be
          // replaced but not the object.
          if (v == nullptr) throw EPropertyError("Lines cannot be emptied");
          static_cast<X&>(o).lines.Assign(static_cast<TStrings&>(*v));
        },
};
constexpr TPropInfo kPart{
    .name = "Part",
    .type = &kTypeTFixturePart,
    .get_object = [](TObject& o) -> TObject* { return static_cast<X&>(o).part; },
    .set_object = [](TObject& o,
                     TObject* v) { static_cast<X&>(o).part = static_cast<TFixturePart*>(v); },
};
constexpr TPropInfo kOnBrew = MethodProp<&X::on_brew>("OnBrew", kTypeTNotifyEvent);
// Differs from the inherited Note in case alone, so it takes that entry's place in TFixture's
// table.
constexpr TPropInfo kMemo = StrField<&X::memo>("NOTE", kTypeTNote);

constexpr const TPropInfo* kFixtureProperties[] = {&kDetail, &kLines, &kPart, &kOnBrew, &kMemo};

}  // namespace

const TClass& TFixtureValues::StaticClass() {
  // Built on the first call, which asks for the parent's record first, so start-up order between
  // source files does not matter.
  static const TClass kClass("TFixtureValues", &TObject::StaticClass(), kValueProperties);
  return kClass;
}

const TClass& TFixturePart::StaticClass() {
  static const TClass kClass("TFixturePart", &TComponent::StaticClass(), kPartProperties);
  return kClass;
}

// owned_detail is declared before detail and must stay so: members are initialised in declaration
// order, and detail takes its pointer from it.
TFixture::TFixture()
    : owned_detail(std::make_unique<TFixtureValues>()), detail(owned_detail.get()) {}

const TClass& TFixture::StaticClass() {
  static const TClass kClass("TFixture", &TFixtureValues::StaticClass(), kFixtureProperties);
  return kClass;
}

}  // namespace wortwise::fixture
