#include <functional>
#include <optional>
#include <vector>

#include "registry/Registry.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace wortwise::reg {

std::optional<ImportStop> ApplyRegChanges(TRegistry& registry,
                                          const std::vector<RegChange>& changes,
                                          const std::function<void(const RegChange&)>& made) {
  using Why = ImportStop::Why;
  for (const RegChange& change : changes) {
    switch (change.kind) {
      case RegChange::Kind::OpenKey:
        registry.SetRootKey(change.key.root);
        registry.CloseKey();
        if (!registry.OpenKey(change.key.path, true)) {
          return ImportStop{&change, Why::KeyNotCreated, {}};
        }
        break;
      case RegChange::Kind::DeleteKey:
        registry.SetRootKey(change.key.root);
        registry.CloseKey();
        if (!registry.KeyExists(change.key.path)) {
          // Only what is not there is passed over, not what could not be looked at: before the
          // file's first key line takes the write lock, the store may be locked by another
          // program.
          if (!registry.StoreAvailable()) {
            return ImportStop{&change, Why::StoreUnavailable, registry.StoreProblem()};
          }
        } else if (!registry.DeleteKey(change.key.path)) {
          return ImportStop{&change, Why::KeyNotDeleted, {}};
        }
        break;
      case RegChange::Kind::SetValue:
        try {
          registry.WriteValue(change.value.name, change.value.type, change.value.data);
        } catch (const ERegistryException& error) {
          return ImportStop{&change, Why::ValueNotSet, error.what()};
        }
        break;
      case RegChange::Kind::DeleteValue:
        // Its key's line took the write lock and read the store under it.
        if (registry.ValueExists(change.value.name) && !registry.DeleteValue(change.value.name)) {
          return ImportStop{&change, Why::ValueNotDeleted, {}};
        }
        break;
    }
    if (made) made(change);
  }
  return std::nullopt;
}

}  // namespace wortwise::reg
