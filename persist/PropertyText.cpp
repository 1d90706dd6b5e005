#include "persist/PropertyText.h"

#include <vector>

#include "numeric/Convert.h"
#include "objects/Component.h"
#include "objects/Strings.h"
#include "persist/Fields.h"

namespace wortwise {

TForm* CurrentForm = nullptr;

namespace {

constexpr char kFieldSeparator = '|';

// Each first occurrence in turn, searching from the start, so a replacement
// is never searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    result.append(text.substr(start, at - start)).append(to);
  }
  result.append(text.substr(start));
  return result;
}

void DropLastSeparator(std::string& text) {
  if (!text.empty() && text.back() == kFieldSeparator) text.pop_back();
}

std::optional<std::string_view> ValueToIdent(std::span<const TIdentMapEntry> table,
                                             std::int32_t value) {
  for (const TIdentMapEntry& row : table) {
    if (row.value == value) return row.name;
  }
  return std::nullopt;
}

std::optional<std::int32_t> IdentToValue(std::span<const TIdentMapEntry> table,
                                         std::string_view ident) {
  for (const TIdentMapEntry& row : table) {
    if (SameTextAscii(row.name, ident)) return row.value;
  }
  return std::nullopt;
}

bool IsStrings(const TObject& object) { return object.InheritsFrom(TStrings::StaticClass()); }

bool Named(const TPropInfo& property, std::string_view name) { return property.type->name == name; }

TForm& RequireCurrentForm(const TPropInfo& property) {
  if (CurrentForm == nullptr) {
    throw EPropertyError("No form to resolve property " + std::string(property.name) + " against");
  }
  return *CurrentForm;
}

std::string FieldText(TObject& object, const TPropInfo& property) {
  const TTypeInfo& type = *property.type;
  switch (type.kind) {
    case tkInteger: {
      const std::int32_t value = GetOrdProp(object, property);
      std::optional<std::string_view> ident;
      if (Named(property, "TColor")) ident = ColorToIdent(value);
      if (!ident && Named(property, "TCursor")) ident = CursorToIdent(value);
      return ident ? std::string(*ident) : IntegerToText(value);
    }
    case tkChar:
      return std::string(1, static_cast<char>(GetOrdProp(object, property)));
    case tkEnumeration: {
      const std::int32_t value = GetOrdProp(object, property);
      if (Named(property, "Boolean")) return value == 1 ? "1" : "0";
      return std::string(EnumValueName(value, type));
    }
    case tkFloat:
      return ExtendedToText(GetFloatProp(object, property));
    case tkString:
    case tkLString:
      return GetStrProp(object, property);
    case tkSet:
      return SetToText(GetOrdProp(object, property), type);
    case tkClass: {
      TObject* held = GetObjectProp(object, property);
      if (held == nullptr) {
        throw EPropertyError("Property " + std::string(property.name) + " holds no object");
      }
      if (held->InheritsFrom(TComponent::StaticClass())) {
        return static_cast<TComponent*>(held)->Name();
      }
      return PropertyToText(held, nullptr);
    }
    case tkMethod: {
      const TMethod handler = GetMethodProp(object, property);
      if (handler.code == nullptr || handler.data == nullptr) return {};
      return std::string(handler.data->ClassType().MethodName(handler.code));
    }
    default:
      return {};
  }
}

void ApplyInteger(TObject& object, const TPropInfo& property, std::string_view field) {
  if (field.empty()) return;
  std::optional<std::int32_t> value;
  if (Named(property, "TColor")) value = IdentToColor(field);
  if (Named(property, "TCursor")) value = IdentToCursor(field);
  if (!value) value = TryTextToInteger(field);
  // A text that is no number leaves the property as it is.
  if (value) SetOrdProp(object, property, *value);
}

void ApplyEnumeration(TObject& object, const TPropInfo& property, std::string_view field) {
  const TTypeInfo& type = *property.type;
  if (Named(property, "Boolean")) {
    if (field.empty()) return;
    const bool truth = std::string_view("1TYty").find(field.front()) != std::string_view::npos;
    SetOrdProp(object, property, truth ? 1 : 0);
    return;
  }
  for (std::int32_t ordinal = type.min_value; ordinal <= type.max_value; ++ordinal) {
    if (SameTextAscii(EnumValueName(ordinal, type), field)) {
      SetOrdProp(object, property, ordinal);
      return;
    }
  }
}

// Only named mode reaches here: the all-properties mode stops before any
// class property. A component of the form is stored only when it is of the
// property's class; storing any other would leave the object holding what
// it cannot use.
void ApplyClass(TObject& object, const TPropInfo& property, std::string_view field) {
  TForm& form = RequireCurrentForm(property);
  if (TComponent* component = form.FindComponent(field)) {
    SetObjectProp(object, property, component);
    return;
  }
  if (TObject* held = GetObjectProp(object, property)) TextToProperty(held, nullptr, field);
}

// Only named mode reaches here. The method must have the event's shape: a
// handler called with arguments it does not take would misbehave.
void ApplyMethod(TObject& object, const TPropInfo& property, std::string_view field) {
  TForm& form = RequireCurrentForm(property);
  const TMethodEntry* method = form.ClassType().FindMethod(field.substr(0, kShortStringMax));
  if (method == nullptr) return;
  if (method->type == nullptr || method->type->name != property.type->name) {
    throw EPropertyError("Method " + std::string(method->name) + " does not fit property " +
                         std::string(property.name));
  }
  SetMethodProp(object, property, TMethod{method->code, &form});
}

void ApplyField(TObject& object, const TPropInfo& property, std::string_view field) {
  switch (property.Kind()) {
    case tkInteger:
      ApplyInteger(object, property, field);
      break;
    case tkChar:
      if (!field.empty()) SetOrdProp(object, property, static_cast<unsigned char>(field.front()));
      break;
    case tkEnumeration:
      ApplyEnumeration(object, property, field);
      break;
    case tkFloat:
      if (const std::optional<Extended> value = TryTextToExtended(field)) {
        SetFloatProp(object, property, *value);
      }
      break;
    case tkString:
      SetStrProp(object, property, field.substr(0, kShortStringMax));
      break;
    case tkLString:
      SetStrProp(object, property, field);
      break;
    case tkSet:
      SetOrdProp(object, property, TextToSet(field, *property.type));
      break;
    case tkClass:
      ApplyClass(object, property, field);
      break;
    case tkMethod:
      ApplyMethod(object, property, field);
      break;
    default:
      break;
  }
}

}  // namespace

std::string PropertyToText(TObject* object, const TPropInfo* property) {
  if (object == nullptr) throw EPropertyError("No object to read properties of");
  if (IsStrings(*object)) {
    std::string text = ReplaceAll(static_cast<TStrings*>(object)->Text(), "\r\n", "|");
    DropLastSeparator(text);
    return text;
  }
  std::string result;
  const auto list = SharedPropList(object->ClassType());
  for (const TPropInfo* p : *list) {
    if (property != nullptr && !SameTextAscii(p->name, property->name)) continue;
    result += FieldText(*object, *p);
    result += kFieldSeparator;
  }
  DropLastSeparator(result);
  return result;
}

void TextToProperty(TObject* object, const TPropInfo* property, std::string_view text) {
  if (object == nullptr) return;
  if (IsStrings(*object)) {
    static_cast<TStrings*>(object)->SetText(ReplaceAll(text, "|", "\r\n"));
    return;
  }
  const auto list = SharedPropList(object->ClassType());
  FieldReader fields(text, kFieldSeparator);
  for (const TPropInfo* listed : *list) {
    const TPropInfo& p = *listed;
    std::string field;
    if (property == nullptr) {
      if (p.Kind() == tkClass || p.Kind() == tkMethod) return;
      field = fields.Next();  // field n of the text belongs to property n of the list
    } else {
      if (!SameTextAscii(p.name, property->name)) continue;
      field = text;
    }
    try {
      ApplyField(*object, p, field);
    } catch (...) {
      // Contained: this property is done with, and the next one is set.
    }
  }
}

std::string_view EnumValueName(std::int32_t value, const TTypeInfo& type) {
  if (type.kind != tkEnumeration) {
    throw EPropertyError("Type " + std::string(type.name) + " is not an enumeration");
  }
  if (value < type.min_value || value > type.max_value) value = type.min_value;
  return type.names[static_cast<std::size_t>(value)];
}

std::string SetToText(std::int32_t mask, const TTypeInfo& set_type) {
  const TTypeInfo& element = *set_type.element_type;
  const auto bits = static_cast<std::uint32_t>(mask);
  std::string text = "[";
  for (std::int32_t e = element.min_value; e <= element.max_value; ++e) {
    if ((bits >> e) & 1u) {
      text += EnumValueName(e, element);
      text += ',';
    }
  }
  if (text.back() == ',') text.pop_back();
  text += ']';
  return text;
}

std::int32_t TextToSet(std::string_view text, const TTypeInfo& set_type) {
  const TTypeInfo& element = *set_type.element_type;
  std::uint32_t bits = 0;
  for (std::int32_t e = element.min_value; e <= element.max_value; ++e) {
    if (text.find(EnumValueName(e, element)) != std::string_view::npos) bits |= 1u << e;
  }
  return static_cast<std::int32_t>(bits);
}

std::optional<std::string_view> ColorToIdent(std::int32_t value) {
  return ValueToIdent(kColorIdents, value);
}
std::optional<std::string_view> CursorToIdent(std::int32_t value) {
  return ValueToIdent(kCursorIdents, value);
}
std::optional<std::int32_t> IdentToColor(std::string_view ident) {
  return IdentToValue(kColorIdents, ident);
}
std::optional<std::int32_t> IdentToCursor(std::string_view ident) {
  return IdentToValue(kCursorIdents, ident);
}

}  // namespace wortwise
