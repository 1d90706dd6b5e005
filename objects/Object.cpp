#include "objects/Object.h"

namespace wortwise {

const TMethodEntry* TClass::FindMethod(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const TClass* c = this; c != nullptr; c = c->parent_) {
    for (const TMethodEntry& m : c->methods_) {
      if (SameTextAscii(m.name, name)) return &m;
    }
  }
  return nullptr;
}

TMethodCode TClass::MethodAddress(std::string_view name) const {
  const TMethodEntry* m = FindMethod(name);
  return m != nullptr ? m->code : nullptr;
}

std::string_view TClass::MethodName(TMethodCode code) const {
  if (code == nullptr) return {};
  for (const TClass* c = this; c != nullptr; c = c->parent_) {
    for (const TMethodEntry& m : c->methods_) {
      if (m.code == code) return m.name;
    }
  }
  return {};
}

const TClass& TObject::StaticClass() {
  static const TClass kClass("TObject", nullptr);
  return kClass;
}

}  // namespace wortwise
