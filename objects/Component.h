#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/Object.h"

namespace wortwise {

// A named object that may own others; publishes Name and Tag. Owned components are destroyed with
// their owner, last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }
  TComponent* Owner() const { return owner_; }
  // A number for the program's own use; nothing in the object model reads it.
  std::int32_t Tag() const { return tag_; }
  void SetTag(std::int32_t tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_[static_cast<std::size_t>(index)]; }
  // The first owned component whose name equals `name`, ASCII case ignored;
  // null for the empty name or when none matches.
  TComponent* FindComponent(std::string_view name) const;

 private:
  void Insert(TComponent* component) { components_.push_back(component); }
  void Remove(TComponent* component);

  std::string name_;
  TComponent* owner_;
  std::int32_t tag_ = 0;
  std::vector<TComponent*> components_;
};

}  // namespace wortwise
