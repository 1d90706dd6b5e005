#include "objects/TypeInfo.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>
#include <span>
#include <utility>

namespace wortwise {

namespace {

bool IsOrdinalKind(TTypeKind kind) {
  return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet ||
         kind == tkWChar;
}

std::int32_t FitOrdinal(std::int32_t value, TOrdType storage) {
  switch (storage) {
    case otSByte:
      return static_cast<std::int8_t>(value);
    case otUByte:
      return static_cast<std::uint8_t>(value);
    case otSWord:
      return static_cast<std::int16_t>(value);
    case otUWord:
      return static_cast<std::uint16_t>(value);
    case otSLong:
      break;
  }
  return value;
}

[[noreturn]] void WrongKind(const TPropInfo& property) {
  throw EPropertyError("Property " + std::string(property.name) + " is of type " +
                       std::string(property.type->name));
}

template <typename Access>
Access Checked(const TPropInfo& property, bool kind_ok, Access access, const char* missing) {
  if (!kind_ok) WrongKind(property);
  if (access == nullptr) {
    throw EPropertyError("Property " + std::string(property.name) + " is " + missing);
  }
  return access;
}

// Nearest integer, ties to the even one; exact for every long double.
long double RoundHalfEven(long double v) {
  long double whole = std::floor(v);
  const long double fraction = v - whole;  // exact: the fraction fits the significand
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
  return whole;
}

// 2^63: comp and currency hold [-2^63, 2^63).
constexpr long double kInt64Limit = 9223372036854775808.0L;

long double ToInt64Storage(long double v) {
  const long double r = RoundHalfEven(v);
  if (!(r >= -kInt64Limit && r < kInt64Limit)) throw EInvalidOp();
  return r;
}

}  // namespace

bool IsListedKind(TTypeKind kind) { return kind != tkWString && kind != tkUnknown; }

bool PropNameLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiUpper(x)) < static_cast<unsigned char>(AsciiUpper(y));
  });
}

std::vector<const TPropInfo*> GetPropTable(const TClass& c) {
  std::vector<const TPropInfo*> table;
  for (const TClass* k = &c; k != nullptr; k = k->ClassParent()) {
    for (const TPropInfo* p : k->OwnProperties()) {
      const bool redeclared = std::any_of(table.begin(), table.end(), [&](const TPropInfo* q) {
        return SameTextAscii(q->name, p->name);
      });
      if (!redeclared) table.push_back(p);
    }
  }
  return table;
}

std::shared_ptr<const std::vector<const TPropInfo*>> SharedPropList(const TClass& c) {
  // Every property text reads or writes through the list, once per property in the named mode:
  // each class's list is worked out once and kept. It depends only on the tables of the class and
  // its ancestors, which are kept beside it, so that a class made where another one was (a
  // class object on the stack) is never given the other one's list.
  using Tables = std::vector<std::span<const TPropInfo* const>>;
  struct Kept {
    Tables tables;
    std::shared_ptr<const std::vector<const TPropInfo*>> list;
  };
  static std::mutex mutex;
  static std::map<const TClass*, Kept> kept;

  // Compared along the chain of classes as it is now, without gathering it first: a look-up
  // that finds the list allocates nothing.
  const auto current = [&c](const Tables& tables) {
    std::size_t i = 0;
    for (const TClass* k = &c; k != nullptr; k = k->ClassParent(), ++i) {
      const std::span<const TPropInfo* const> own = k->OwnProperties();
      if (i == tables.size() || tables[i].data() != own.data() || tables[i].size() != own.size()) {
        return false;
      }
    }
    return i == tables.size();
  };
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = kept.find(&c);
    if (it != kept.end() && current(it->second.tables)) return it->second.list;
  }
  Tables tables;
  for (const TClass* k = &c; k != nullptr; k = k->ClassParent()) {
    tables.push_back(k->OwnProperties());
  }
  std::vector<const TPropInfo*> list = GetPropTable(c);
  std::erase_if(list, [](const TPropInfo* p) { return !IsListedKind(p->Kind()); });
  std::sort(list.begin(), list.end(),
            [](const TPropInfo* a, const TPropInfo* b) { return PropNameLess(a->name, b->name); });
  auto shared = std::make_shared<const std::vector<const TPropInfo*>>(std::move(list));
  std::lock_guard<std::mutex> lock(mutex);
  kept[&c] = Kept{std::move(tables), shared};
  return shared;
}

std::vector<const TPropInfo*> GetPropList(const TClass& c) { return *SharedPropList(c); }

const TPropInfo* GetPropInfo(const TClass& c, std::string_view name) {
  if (name.empty()) return nullptr;
  for (const TClass* k = &c; k != nullptr; k = k->ClassParent()) {
    for (const TPropInfo* p : k->OwnProperties()) {
      if (SameTextAscii(p->name, name)) return p;
    }
  }
  return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* object, std::string_view name) {
  return object != nullptr ? GetPropInfo(object->ClassType(), name) : nullptr;
}

std::int32_t GetOrdProp(TObject& object, const TPropInfo& property) {
  auto get = Checked(property, IsOrdinalKind(property.Kind()), property.get_ord, "write-only");
  return FitOrdinal(get(object), property.type->ord_type);
}

void SetOrdProp(TObject& object, const TPropInfo& property, std::int32_t value) {
  auto set = Checked(property, IsOrdinalKind(property.Kind()), property.set_ord, "read-only");
  set(object, FitOrdinal(value, property.type->ord_type));
}

long double FloatToStorage(long double value, TFloatType format) {
  switch (format) {
    case ftSingle: {
      const float narrowed = static_cast<float>(value);
      if (std::isinf(narrowed) && !std::isinf(value)) throw EOverflow();
      return narrowed;
    }
    case ftDouble: {
      const double narrowed = static_cast<double>(value);
      if (std::isinf(narrowed) && !std::isinf(value)) throw EOverflow();
      return narrowed;
    }
    case ftExtended:
      return value;
    case ftComp:
      return ToInt64Storage(value);
    case ftCurr:
      return ToInt64Storage(value * 10000);
  }
  return value;
}

long double FloatFromStorage(long double stored, TFloatType format) {
  return format == ftCurr ? stored / 10000 : stored;
}

Extended GetFloatProp(TObject& object, const TPropInfo& property) {
  auto get = Checked(property, property.Kind() == tkFloat, property.get_float, "write-only");
  return FloatFromStorage(get(object), property.type->float_type);
}

void SetFloatProp(TObject& object, const TPropInfo& property, Extended value) {
  auto set = Checked(property, property.Kind() == tkFloat, property.set_float, "read-only");
  set(object, FloatToStorage(static_cast<long double>(value), property.type->float_type));
}

std::string GetStrProp(TObject& object, const TPropInfo& property) {
  const TTypeKind kind = property.Kind();
  auto get =
      Checked(property, kind == tkString || kind == tkLString, property.get_str, "write-only");
  return get(object);
}

void SetStrProp(TObject& object, const TPropInfo& property, std::string_view value) {
  const TTypeKind kind = property.Kind();
  auto set =
      Checked(property, kind == tkString || kind == tkLString, property.set_str, "read-only");
  if (kind == tkString) value = value.substr(0, property.type->max_length);
  set(object, value);
}

TObject* GetObjectProp(TObject& object, const TPropInfo& property) {
  auto get = Checked(property, property.Kind() == tkClass, property.get_object, "write-only");
  return get(object);
}

void SetObjectProp(TObject& object, const TPropInfo& property, TObject* value) {
  auto set = Checked(property, property.Kind() == tkClass, property.set_object, "read-only");
  if (value != nullptr && !value->InheritsFrom(property.type->class_type())) throw EInvalidCast();
  set(object, value);
}

TMethod GetMethodProp(TObject& object, const TPropInfo& property) {
  auto get = Checked(property, property.Kind() == tkMethod, property.get_method, "write-only");
  return get(object);
}

void SetMethodProp(TObject& object, const TPropInfo& property, const TMethod& value) {
  auto set = Checked(property, property.Kind() == tkMethod, property.set_method, "read-only");
  set(object, value);
}

}  // namespace wortwise
