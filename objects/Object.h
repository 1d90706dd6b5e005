#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "numeric/AsciiCase.h"
#include "numeric/Errors.h"

namespace wortwise {

class TObject;
class TClass;
struct TPropInfo;
struct TTypeInfo;

// The code of a published method, in the one shape every published method
// has: a plain function that calls the member function on `self`. Event
// kinds with more arguments store their own function type and convert back
// before the call (function pointer conversions round-trip exactly).
using TMethodCode = void (*)();

// An event value: the handler's code and the object it is bound to.
struct TMethod {
  TMethodCode code = nullptr;
  TObject* data = nullptr;
  bool Assigned() const { return code != nullptr; }
  friend bool operator==(const TMethod&, const TMethod&) = default;
};

// One published method of a class. `type` is the event type whose shape
// `code` has, so that a method is only ever bound to an event of that shape.
struct TMethodEntry {
  std::string_view name;
  TMethodCode code;
  const TTypeInfo* type;
};

// What the object model knows of a class: its name, its parent, its
// published properties and its published methods. One constant per class,
// beside the class in its .cpp file.
class TClass {
 public:
  constexpr TClass(std::string_view name, const TClass* parent,
                   std::span<const TPropInfo* const> properties = {},
                   std::span<const TMethodEntry> methods = {})
      : name_(name), parent_(parent), properties_(properties), methods_(methods) {}

  std::string_view ClassName() const { return name_; }
  const TClass* ClassParent() const { return parent_; }
  // Published properties declared by this class itself (not its ancestors).
  std::span<const TPropInfo* const> OwnProperties() const { return properties_; }
  std::span<const TMethodEntry> OwnMethods() const { return methods_; }

  bool InheritsFrom(const TClass& other) const {
    for (const TClass* c = this; c != nullptr; c = c->parent_) {
      if (c == &other) return true;
    }
    return false;
  }

  // The published method of that name (ASCII case ignored), searched here
  // and then in each ancestor; null when none.
  const TMethodEntry* FindMethod(std::string_view name) const;
  // The code of that method; null when none.
  TMethodCode MethodAddress(std::string_view name) const;
  // The name under which `code` is published here or in an ancestor; empty
  // when it is not a published method.
  std::string_view MethodName(TMethodCode code) const;

 private:
  std::string_view name_;
  const TClass* parent_;
  std::span<const TPropInfo* const> properties_;
  std::span<const TMethodEntry> methods_;
};

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TClass& StaticClass();
  virtual const TClass& ClassType() const { return StaticClass(); }
  bool InheritsFrom(const TClass& c) const { return ClassType().InheritsFrom(c); }
};

// An object is not of the class it is taken for.
class EInvalidCast : public Exception {
 public:
  EInvalidCast() : Exception("Invalid class typecast") {}
};

}  // namespace wortwise
