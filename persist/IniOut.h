#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "objects/Component.h"
#include "objects/Strings.h"
#include "objects/TypeInfo.h"

namespace wortwise {

// The registry roots a persistence component can keep its values under.
enum TRegRoots : std::uint8_t {
  CLASSES_ROOT,
  CURRENT_USER,
  LOCAL_MACHINE,
  USERS,
  PERFORMANCE_DATA,
  CURRENT_CONFIG,
  DYN_DATA,
};
inline constexpr std::string_view kRegRootNames[] = {
    "CLASSES_ROOT",     "CURRENT_USER",   "LOCAL_MACHINE", "USERS",
    "PERFORMANCE_DATA", "CURRENT_CONFIG", "DYN_DATA"};
inline constexpr TTypeInfo kTypeTRegRoots = EnumType("TRegRoots", kRegRootNames);

// Keeps chosen properties of a form's controls in the registry between runs.
// Each line of Items names one: "component;property;default;key path;value
// name;reserved;no-save flag". LoadFromRegistry sets every listed property
// from its stored value, or from the line's default when nothing is stored;
// SaveToRegistry writes them back. A failure while handling one line is
// contained in that line and never shown.
class TIniOut : public TComponent {
 public:
  explicit TIniOut(TComponent* owner);
  ~TIniOut() override;

  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  const std::string& FileName() const { return file_name_; }
  // Stores the name with its extension replaced by ".INI", letters a-z upper-cased.
  void SetFileName(std::string_view name);

  TStringList& Items() { return *items_; }
  const TStringList& Items() const { return *items_; }
  // Copies the lines; the list object itself stays the component's own.
  void SetItems(const TStrings& items);

  TRegRoots RegistryRoot() const { return registry_root_; }
  void SetRegistryRoot(TRegRoots root) { registry_root_ = root; }

  // Raise EInvalidCast ("Invalid class typecast") when the owner is not a form.
  void LoadFromRegistry();
  void SaveToRegistry();

 private:
  std::string file_name_;
  std::unique_ptr<TStringList> items_;
  TRegRoots registry_root_ = CURRENT_USER;
  // By line: the text each property held after a load that could not read the store (another
  // program held it past the busy timeout, or it is damaged) and so gave defaults. A save
  // passes over a property that still holds that text: it would write over figures that were
  // never read.
  std::map<int, std::string> unread_;
  // After a load that could read the store: the root and the item lines it read with, by line
  // the text each property held then, and the lines whose text came from the store. A save with
  // the same root and lines while every property still holds that text writes only the lines
  // whose load found no value, and only where the store still has none: another window may
  // have saved the figures since, and what it saved stays.
  struct Read {
    TRegRoots root;
    std::vector<std::string> lines;
    std::map<int, std::string> texts;
    std::set<int> taken;
  };
  std::optional<Read> read_;
};

// Whether load and save look at an item line at all: any of its target,
// property, key path and value name fields is non-empty.
bool IsValidItem(std::string_view line);

}  // namespace wortwise
