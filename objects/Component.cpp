/*
 * Maintains the ownership tree: a component joins its owner's list when constructed and leaves it
 * when destroyed, and an owner deletes whatever its list still holds. The property table at the
 * end publishes Name and Tag through the class record.
 */
#include "objects/Component.h"

#include <algorithm>

#include "objects/TypeInfo.h"

namespace wortwise {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->Insert(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // With the owner cleared, the child's destructor does not call back into Remove. Owned
    // components must come from new.
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_ != nullptr) owner_->Remove(this);
}

void TComponent::Remove(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Without this test an empty name would match the first unnamed component.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_) {
    if (SameTextAscii(c->Name(), name)) return c;
  }
  return nullptr;
}

namespace {

constexpr TTypeInfo kTypeTComponentName = PlainType(tkLString, "TComponentName");

constexpr TPropInfo kName =
    StrProp<&TComponent::Name, &TComponent::SetName>("Name", kTypeTComponentName);
constexpr TPropInfo kTag = OrdProp<&TComponent::Tag, &TComponent::SetTag>("Tag", kTypeInteger);
constexpr const TPropInfo* kProperties[] = {&kName, &kTag};

}  // namespace

const TClass& TComponent::StaticClass() {
  static const TClass kClass("TComponent", &TObject::StaticClass(), kProperties);
  return kClass;
}

}  // namespace wortwise
