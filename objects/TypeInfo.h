#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "numeric/Errors.h"
#include "numeric/Extended.h"
#include "objects/Object.h"

namespace wortwise {

// The kinds of published property. Wide strings exist so that a class can
// publish one, but the text conversion never lists them.
enum TTypeKind : std::uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,  // a short string, with a declared maximum length
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
};

// How an ordinal value is stored: signed or unsigned 8 or 16 bits, or 32 bits.
enum TOrdType : std::uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong };

// How a floating value is stored. Comp is a 64-bit integer; currency a
// 64-bit integer counting ten-thousandths.
enum TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

using TClassRef = const TClass& (*)();

// What the object model knows of one type. Declared once per type, as a
// constant; only the members its kind needs are set.
struct TTypeInfo {
  TTypeKind kind = tkUnknown;
  // Spelled exactly as declared; compared case and all.
  std::string_view name{};

  // Integer, char, enumeration, set and wide char.
  TOrdType ord_type = otSLong;
  // Integer, char and enumeration.
  std::int32_t min_value = 0;
  std::int32_t max_value = 0;

  // Enumeration: the base enumeration of a subrange (null for a base), and
  // the base's value names in ordinal order from 0, shared by its subranges.
  const TTypeInfo* base_type = nullptr;
  std::span<const std::string_view> names{};

  // Set: the element type, an enumeration or a subrange of one.
  const TTypeInfo* element_type = nullptr;

  TFloatType float_type = ftExtended;

  // Short string: at most this many characters, 1 to 255.
  std::uint8_t max_length = 0;

  // Class: the declared class.
  TClassRef class_type = nullptr;

  const TTypeInfo& BaseType() const { return base_type != nullptr ? *base_type : *this; }
};

// The longest text a short string can hold.
inline constexpr std::size_t kShortStringMax = 255;

namespace type_detail {
// Makes a bad type constant fail to compile: a throw is not a constant expression.
constexpr void Require(bool ok, const char* what) {
  if (!ok) throw std::logic_error(what);
}
}  // namespace type_detail

constexpr TTypeInfo IntegerType(std::string_view name, TOrdType ord_type, std::int32_t min_value,
                                std::int32_t max_value) {
  return {.kind = tkInteger,
          .name = name,
          .ord_type = ord_type,
          .min_value = min_value,
          .max_value = max_value};
}

constexpr TTypeInfo CharType(std::string_view name) {
  return {.kind = tkChar, .name = name, .ord_type = otUByte, .min_value = 0, .max_value = 255};
}

constexpr TTypeInfo WideCharType(std::string_view name) {
  return {.kind = tkWChar, .name = name, .ord_type = otUWord, .min_value = 0, .max_value = 65535};
}

// An enumeration whose values are `names`, ordinals 0 to names.size() - 1.
constexpr TTypeInfo EnumType(std::string_view name, std::span<const std::string_view> names) {
  type_detail::Require(!names.empty() && names.size() <= 65536, "enumeration without names");
  return {.kind = tkEnumeration,
          .name = name,
          .ord_type = names.size() <= 256 ? otUByte : otUWord,
          .min_value = 0,
          .max_value = static_cast<std::int32_t>(names.size()) - 1,
          .names = names};
}

// The values min_value to max_value of the enumeration `base`.
constexpr TTypeInfo SubrangeType(std::string_view name, const TTypeInfo& base,
                                 std::int32_t min_value, std::int32_t max_value) {
  type_detail::Require(base.kind == tkEnumeration && base.base_type == nullptr,
                       "subrange of something other than a base enumeration");
  type_detail::Require(
      base.min_value <= min_value && min_value <= max_value && max_value <= base.max_value,
      "subrange outside its base");
  return {.kind = tkEnumeration,
          .name = name,
          .ord_type = base.ord_type,
          .min_value = min_value,
          .max_value = max_value,
          .base_type = &base,
          .names = base.names};
}

// A set of `element`, one bit of a 32-bit mask per ordinal; stored in as few
// bytes as the highest ordinal needs.
constexpr TTypeInfo SetType(std::string_view name, const TTypeInfo& element) {
  type_detail::Require(element.kind == tkEnumeration, "set of something other than an enumeration");
  type_detail::Require(element.max_value <= 31, "set element beyond the 32-bit mask");
  return {.kind = tkSet,
          .name = name,
          .ord_type = element.max_value <= 7    ? otUByte
                      : element.max_value <= 15 ? otUWord
                                                : otSLong,
          .element_type = &element};
}

constexpr TTypeInfo FloatType(std::string_view name, TFloatType float_type) {
  return {.kind = tkFloat, .name = name, .float_type = float_type};
}

constexpr TTypeInfo ShortStringType(std::string_view name, std::size_t max_length) {
  type_detail::Require(max_length >= 1 && max_length <= kShortStringMax,
                       "short string length outside 1 to 255");
  return {.kind = tkString, .name = name, .max_length = static_cast<std::uint8_t>(max_length)};
}

constexpr TTypeInfo ClassTypeInfo(std::string_view name, TClassRef class_type) {
  return {.kind = tkClass, .name = name, .class_type = class_type};
}

// Method, long string, wide string and variant types need only kind and name.
constexpr TTypeInfo PlainType(TTypeKind kind, std::string_view name) {
  type_detail::Require(
      kind == tkMethod || kind == tkLString || kind == tkWString || kind == tkVariant,
      "this kind needs details");
  return {.kind = kind, .name = name};
}

inline constexpr std::string_view kBooleanNames[] = {"False", "True"};

inline constexpr TTypeInfo kTypeInteger = IntegerType("Integer", otSLong, INT32_MIN, INT32_MAX);
inline constexpr TTypeInfo kTypeShortInt = IntegerType("ShortInt", otSByte, -128, 127);
inline constexpr TTypeInfo kTypeByte = IntegerType("Byte", otUByte, 0, 255);
inline constexpr TTypeInfo kTypeSmallInt = IntegerType("SmallInt", otSWord, -32768, 32767);
inline constexpr TTypeInfo kTypeWord = IntegerType("Word", otUWord, 0, 65535);
inline constexpr TTypeInfo kTypeChar = CharType("Char");
inline constexpr TTypeInfo kTypeWideChar = WideCharType("WideChar");
inline constexpr TTypeInfo kTypeBoolean = EnumType("Boolean", kBooleanNames);
inline constexpr TTypeInfo kTypeSingle = FloatType("Single", ftSingle);
inline constexpr TTypeInfo kTypeDouble = FloatType("Double", ftDouble);
inline constexpr TTypeInfo kTypeExtended = FloatType("Extended", ftExtended);
inline constexpr TTypeInfo kTypeComp = FloatType("Comp", ftComp);
inline constexpr TTypeInfo kTypeCurrency = FloatType("Currency", ftCurr);
inline constexpr TTypeInfo kTypeString = PlainType(tkLString, "String");
inline constexpr TTypeInfo kTypeWideString = PlainType(tkWString, "WideString");
inline constexpr TTypeInfo kTypeVariant = PlainType(tkVariant, "Variant");
// A colour: an RGB value, or a system colour with the top bit set.
inline constexpr TTypeInfo kTypeTColor = IntegerType("TColor", otSLong, INT32_MIN, INT32_MAX);
// An event handler taking the sender.
inline constexpr TTypeInfo kTypeTNotifyEvent = PlainType(tkMethod, "TNotifyEvent");

// One published property of a class: its name, its type, and how its value
// is fetched and stored. Only the access pair of the property's kind is set:
//   integer, char, enumeration, set, wide char: ord, the value as 32 bits;
//   float: float, the stored number itself (for comp and currency the 64-bit
//     integer), already narrowed to the storage format when written;
//   short and long string: str; class: object; method: method.
// A property with no write access is read-only. Access goes through the
// functions below, which apply the storage width and format of the type.
struct TPropInfo {
  std::string_view name{};
  const TTypeInfo* type = nullptr;

  std::int32_t (*get_ord)(TObject&) = nullptr;
  void (*set_ord)(TObject&, std::int32_t) = nullptr;
  long double (*get_float)(TObject&) = nullptr;
  void (*set_float)(TObject&, long double) = nullptr;
  std::string (*get_str)(TObject&) = nullptr;
  void (*set_str)(TObject&, std::string_view) = nullptr;
  TObject* (*get_object)(TObject&) = nullptr;
  void (*set_object)(TObject&, TObject*) = nullptr;
  TMethod (*get_method)(TObject&) = nullptr;
  void (*set_method)(TObject&, const TMethod&) = nullptr;

  TTypeKind Kind() const { return type->kind; }
};

// A property is used against its own type or access (a read-only property
// written, a float read as text).
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

namespace type_detail {
template <typename>
struct Accessor;
template <typename C, typename R>
struct Accessor<R (C::*)() const> {
  using Class = C;
};
template <typename C, typename A>
struct Accessor<void (C::*)(A)> {
  using Class = C;
  using Arg = std::remove_cvref_t<A>;
};
template <typename>
struct Field;
template <typename C, typename T>
struct Field<T C::*> {
  using Class = C;
};
}  // namespace type_detail

// A property of an ordinal kind read by `Get` and written by `Set`, member
// functions of the class that publishes it.
template <auto Get, auto Set>
constexpr TPropInfo OrdProp(std::string_view name, const TTypeInfo& type) {
  using G = typename type_detail::Accessor<decltype(Get)>::Class;
  using S = typename type_detail::Accessor<decltype(Set)>::Class;
  using A = typename type_detail::Accessor<decltype(Set)>::Arg;
  return {
      .name = name,
      .type = &type,
      .get_ord = [](TObject& o) { return static_cast<std::int32_t>((static_cast<G&>(o).*Get)()); },
      .set_ord = [](TObject& o, std::int32_t v) { (static_cast<S&>(o).*Set)(static_cast<A>(v)); }};
}

// A short or long string property read by `Get` and written by `Set`.
template <auto Get, auto Set>
constexpr TPropInfo StrProp(std::string_view name, const TTypeInfo& type) {
  using G = typename type_detail::Accessor<decltype(Get)>::Class;
  using S = typename type_detail::Accessor<decltype(Set)>::Class;
  using A = typename type_detail::Accessor<decltype(Set)>::Arg;
  return {.name = name,
          .type = &type,
          .get_str = [](TObject& o) { return std::string((static_cast<G&>(o).*Get)()); },
          .set_str = [](TObject& o, std::string_view v) { (static_cast<S&>(o).*Set)(A(v)); }};
}

// An event property held in the data member `Event` (a TMethod).
template <auto Event>
constexpr TPropInfo MethodProp(std::string_view name, const TTypeInfo& type) {
  using C = typename type_detail::Field<decltype(Event)>::Class;
  return {.name = name,
          .type = &type,
          .get_method = [](TObject& o) { return static_cast<C&>(o).*Event; },
          .set_method = [](TObject& o, const TMethod& m) { static_cast<C&>(o).*Event = m; }};
}

// Whether the text conversion enumerates properties of this kind: every kind
// but wide string (and the unknown kind).
bool IsListedKind(TTypeKind kind);

// The order of the property list: ASCII letters folded to upper case, then
// character codes; a prefix before the longer name.
bool PropNameLess(std::string_view a, std::string_view b);

// Every published property of `c` and of its ancestors, each name once (ASCII
// case ignored); a property a descendant redeclares appears with the
// descendant's declaration. The class's own properties first.
std::vector<const TPropInfo*> GetPropTable(const TClass& c);

// The entries of the property table whose kinds are listed, sorted by name.
std::vector<const TPropInfo*> GetPropList(const TClass& c);
// The same list as it is kept for the class, without a copy: for the text conversion, which
// goes through it for every object it reads or writes.
std::shared_ptr<const std::vector<const TPropInfo*>> SharedPropList(const TClass& c);

// The published property of that name, ASCII case ignored, searched in the
// class and then in each ancestor; any kind. Null when there is none.
const TPropInfo* GetPropInfo(const TClass& c, std::string_view name);
const TPropInfo* GetPropInfo(const TObject* object, std::string_view name);

// Value access. Ordinal values are read sign-extended from signed storage and
// zero-extended from unsigned storage, and written as their low 8, 16 or 32
// bits. Floats are widened to extended on reading and narrowed to the storage
// format on writing: comp and currency (after multiplying by 10000) round to
// the nearest integer, ties to even. A value the format cannot hold raises
// EOverflow (single, double) or EInvalidOp (comp, currency) and writes
// nothing. A short string keeps at most its declared length. A class
// property refuses an object not of its declared class (EInvalidCast).
// Using a property against its kind or access raises EPropertyError.
std::int32_t GetOrdProp(TObject& object, const TPropInfo& property);
void SetOrdProp(TObject& object, const TPropInfo& property, std::int32_t value);
Extended GetFloatProp(TObject& object, const TPropInfo& property);
void SetFloatProp(TObject& object, const TPropInfo& property, Extended value);
std::string GetStrProp(TObject& object, const TPropInfo& property);
void SetStrProp(TObject& object, const TPropInfo& property, std::string_view value);
TObject* GetObjectProp(TObject& object, const TPropInfo& property);
void SetObjectProp(TObject& object, const TPropInfo& property, TObject* value);
TMethod GetMethodProp(TObject& object, const TPropInfo& property);
void SetMethodProp(TObject& object, const TPropInfo& property, const TMethod& value);

// What a float property of that format stores for `value` (for comp and
// currency the 64-bit integer), and the value a stored number stands for.
long double FloatToStorage(long double value, TFloatType format);
long double FloatFromStorage(long double stored, TFloatType format);

}  // namespace wortwise
