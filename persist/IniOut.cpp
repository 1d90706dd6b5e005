#include "persist/IniOut.h"

#include <array>
#include <utility>

#include "controls/Controls.h"
#include "numeric/AsciiCase.h"
#include "objects/TypeInfo.h"
#include "persist/Fields.h"
#include "persist/PropertyText.h"
#include "registry/Registry.h"

namespace wortwise {
namespace {

constexpr char kItemSeparator = ';';

enum ItemField {
  kTarget = 0,
  kProperty = 1,
  kDefault = 2,
  kKeyPath = 3,
  kValueName = 4,
  kNoSave = 6
};

// The fields of an item line up to kNoSave, the last a load or save reads, in one walk over the
// line.
using ItemFields = std::array<std::string, kNoSave + 1>;

ItemFields ReadItemFields(std::string_view line) {
  ItemFields fields;
  FieldReader reader(line, kItemSeparator);
  for (std::string& field : fields) field = reader.Next();
  return fields;
}

// A line names something when it names a target, a property, a key or a value; `field` gives
// a field of the line, and the first that is not empty ends the look.
template <typename FieldOf>
bool NamesSomething(FieldOf&& field) {
  for (ItemField f : {kTarget, kProperty, kKeyPath, kValueName}) {
    if (!field(f).empty()) return true;
  }
  return false;
}

TForm& OwnerForm(const TIniOut& component) {
  auto* form = dynamic_cast<TForm*>(component.Owner());
  if (form == nullptr) throw EInvalidCast();
  return *form;
}

RegistryRoot RootOf(TRegRoots root) {
  return static_cast<RegistryRoot>(static_cast<std::uint32_t>(RegistryRoot::ClassesRoot) + root);
}

struct Resolved {
  TObject* target = nullptr;
  const TPropInfo* property = nullptr;
};

// The form itself when the name is the form's own, spelled the same;
// otherwise the form's component of that name, case ignored.
Resolved Resolve(TForm& form, const std::string& target_name, const std::string& property_name) {
  Resolved r;
  if (target_name == form.Name()) {
    r.target = &form;
  } else {
    r.target = form.FindComponent(target_name);
  }
  if (r.target != nullptr) r.property = GetPropInfo(r.target, property_name);
  return r;
}

// ---- Published properties

constexpr TPropInfo kFileName =
    StrProp<&TIniOut::FileName, &TIniOut::SetFileName>("FileName", kTypeString);

constexpr TTypeInfo kTypeTStrings = ClassTypeInfo("TStrings", &TStrings::StaticClass);
constexpr TPropInfo kItems{
    .name = "Items",
    .type = &kTypeTStrings,
    .get_object = [](TObject& o) -> TObject* { return &static_cast<TIniOut&>(o).Items(); },
    .set_object =
        [](TObject& o, TObject* items) {
          if (items == nullptr) throw EPropertyError("Property Items cannot be emptied");
          static_cast<TIniOut&>(o).SetItems(static_cast<const TStrings&>(*items));
        },
};

constexpr TPropInfo kRegistryRoot =
    OrdProp<&TIniOut::RegistryRoot, &TIniOut::SetRegistryRoot>("RegistryRoot", kTypeTRegRoots);

constexpr const TPropInfo* kProperties[] = {&kFileName, &kItems, &kRegistryRoot};

}  // namespace

const TClass& TIniOut::StaticClass() {
  static const TClass kClass("TIniOut", &TComponent::StaticClass(), kProperties);
  return kClass;
}

TIniOut::TIniOut(TComponent* owner) : TComponent(owner), items_(std::make_unique<TStringList>()) {}

TIniOut::~TIniOut() = default;

void TIniOut::SetFileName(std::string_view name) {
  std::string result(name);
  const std::size_t last = result.find_last_of(".:\\");
  if (last != std::string::npos && result[last] == '.') result.resize(last);
  result += ".INI";
  file_name_ = AsciiUpperCopy(result);
}

void TIniOut::SetItems(const TStrings& items) {
  if (&items != items_.get()) items_->Assign(items);
}

bool IsValidItem(std::string_view line) {
  return NamesSomething([line](ItemField f) { return ExtractField(line, f, kItemSeparator); });
}

namespace {

// One line that names a property to keep, with its fields read.
struct Item {
  int line;
  TObject* target;
  const TPropInfo* property;
  std::string default_text, key_path, value_name;
};

std::vector<std::string> ItemLines(const TStringList& items) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(items.Count()));
  for (int i = 0; i < items.Count(); ++i) lines.push_back(items[i]);
  return lines;
}

// What load and save share: the owner must be a form, which becomes
// CurrentForm; one registry object serves every line and is released however
// the walk ends; lines that name nothing, or a target or property that does
// not exist, are passed over without touching the registry; each remaining
// line runs under a guard that discards whatever it raises. Gives why the
// store could not be read, if it could not.
template <typename Handle>
std::string ForEachItem(TIniOut& component, bool saving, Handle&& handle) {
  TForm& form = OwnerForm(component);
  CurrentForm = &form;
  TRegistry registry;
  registry.SetRootKey(RootOf(component.RegistryRoot()));
  const TStringList& items = component.Items();
  const int count = items.Count();
  // The count is taken once; a handler that shortens the list ends the walk early.
  for (int i = 0; i < count && i < items.Count(); ++i) {
    ItemFields fields = ReadItemFields(items[i]);
    if (!NamesSomething([&fields](ItemField f) -> const std::string& { return fields[f]; })) {
      continue;
    }
    if (saving && fields[kNoSave] == "1") continue;
    const Resolved resolved = Resolve(form, fields[kTarget], fields[kProperty]);
    if (resolved.target == nullptr || resolved.property == nullptr) continue;
    const Item item{i,
                    resolved.target,
                    resolved.property,
                    saving ? "" : std::move(fields[kDefault]),
                    std::move(fields[kKeyPath]),
                    std::move(fields[kValueName])};
    try {
      registry.CloseKey();
      handle(registry, item);
    } catch (...) {
      // A line that fails keeps whatever it had, and the next one goes on;
      // nothing is shown.
    }
  }
  return saving ? std::string() : registry.StoreProblem();
}

}  // namespace

void TIniOut::LoadFromRegistry() {
  std::map<int, std::string> restored;
  std::set<int> taken;  // the lines whose stored text was taken
  int lines = 0;        // the lines looked at
  const std::string problem = ForEachItem(*this, false, [&](TRegistry& registry, const Item& item) {
    ++lines;
    const bool stored =
        registry.OpenKey(item.key_path, false) && registry.ValueExists(item.value_name);
    TextToProperty(item.target, item.property,
                   stored ? registry.ReadString(item.value_name) : item.default_text);
    restored[item.line] = PropertyToText(item.target, item.property);
    if (stored) taken.insert(item.line);
  });
  unread_.clear();
  read_.reset();
  if (!problem.empty()) {
    unread_ = std::move(restored);
  } else if (lines > 0) {
    read_ = Read{registry_root_, ItemLines(*items_), std::move(restored), std::move(taken)};
  }
}

void TIniOut::SaveToRegistry() {
  // Nothing changed since the load: writing the texts it read back would only undo what another
  // window of the program saved in the meantime, and so would the defaults of the figures it
  // did not find, where the other window saved those since. Such a save writes only those
  // figures, and only where the store still has none, looked at under the save's lock: a window
  // saving at the same moment either has written its figure already, and it stays, or waits,
  // and writes over this.
  bool unchanged = false;
  if (read_ && read_->root == registry_root_ && read_->lines == ItemLines(*items_)) {
    unchanged = true;
    ForEachItem(*this, true, [this, &unchanged](TRegistry&, const Item& item) {
      const bool so_far = std::exchange(unchanged, false);  // stays false if this line fails
      const auto read = read_->texts.find(item.line);
      unchanged = so_far && read != read_->texts.end() &&
                  PropertyToText(item.target, item.property) == read->second;
    });
    if (unchanged && read_->taken.size() == read_->texts.size()) return;
  }
  ForEachItem(*this, true, [this, unchanged](TRegistry& registry, const Item& item) {
    if (unchanged && read_->taken.count(item.line) != 0) return;
    const auto unread = unread_.find(item.line);
    if (unread != unread_.end() && PropertyToText(item.target, item.property) == unread->second) {
      return;
    }
    if (!registry.OpenKey(item.key_path, true)) return;
    if (unchanged && registry.ValueExists(item.value_name)) return;
    registry.WriteString(item.value_name, PropertyToText(item.target, item.property));
  });
  // Otherwise the store holds this save's texts now, or not the ones read.
  if (!unchanged) read_.reset();
}

}  // namespace wortwise
