#include "objects/Object.h"

namespace wortwise {

namespace {
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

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
