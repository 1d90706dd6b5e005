// .reg files applied to the program's store as wortwise-reg's import applies them: a file that
// imports leaves in the store every key and value the importing session saw, as a later session
// reads them back; a file whose import fails leaves nothing. (What the importer makes of the
// file's text is reg_import's part.)

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/KeptStore.h"
#include "registry/Registry.h"
#include "registry/SqliteStore.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace {

using namespace wortwise;
using namespace wortwise::reg;
using fuzz::Fail;
using fuzz::Require;

// The store the changes are applied to, in memory; the harness's own connection keeps it there
// between the importing session and the one that reads it back.
constexpr const char* kStore = "/wortwise-fuzz/import.db";
fuzz::KeptStore* g_store = nullptr;

using Snapshot = std::map<std::pair<RegistryRoot, std::string>, std::vector<RegistryValue>>;

void Collect(TRegistry& registry, Snapshot& snapshot) {
  for (RegistryRoot root : kRegistryRoots) {
    registry.SetRootKey(root);
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
      if (!registry.OpenKey("\\" + path, false)) Fail("a listed key opens", path);
      snapshot[{root, path}] = registry.Values();
      for (const std::string& name : registry.SubKeyNames()) {
        walk(path.empty() ? name : path + "\\" + name);
      }
    };
    walk("");
    registry.CloseKey();
  }
}

// What wortwise-reg's import does with the changes: the first that fails ends the import, and
// nothing is kept.
bool Apply(TRegistry& registry, const std::vector<RegChange>& changes) {
  for (const RegChange& change : changes) {
    switch (change.kind) {
      case RegChange::Kind::OpenKey:
        registry.SetRootKey(change.key.root);
        registry.CloseKey();
        if (!registry.OpenKey(change.key.path, true)) return false;
        break;
      case RegChange::Kind::DeleteKey:
        registry.SetRootKey(change.key.root);
        registry.CloseKey();
        if (registry.KeyExists(change.key.path) && !registry.DeleteKey(change.key.path)) {
          return false;
        }
        break;
      case RegChange::Kind::SetValue:
        try {
          registry.WriteValue(change.value.name, change.value.type, change.value.data);
        } catch (const ERegistryException& e) {
          Require(std::string(e.what()) == "Failed to set data for '" + change.value.name + "'",
                  "a failed write says which value", e.what());
          return false;
        }
        break;
      case RegChange::Kind::DeleteValue:
        if (registry.ValueExists(change.value.name) && !registry.DeleteValue(change.value.name)) {
          return false;
        }
        break;
    }
  }
  return true;
}

void RequireStoreKeepsWhatWasSeen(const std::vector<RegChange>& changes) {
  g_store->Empty();
  Snapshot seen;
  bool committed = false;
  {
    TRegistry registry(SqliteStore::InMemory(kStore));
    if (Apply(registry, changes)) {
      Collect(registry, seen);
      committed = registry.Commit();
    } else {
      registry.Rollback();
    }
  }
  Snapshot stored;
  {
    TRegistry registry(SqliteStore::InMemory(kStore));
    Collect(registry, stored);
  }
  if (!committed) {
    const bool empty = stored.size() == std::size(kRegistryRoots) &&
                       std::all_of(stored.begin(), stored.end(),
                                   [](const auto& key) { return key.second.empty(); });
    Require(empty, "a failed import leaves nothing");
    return;
  }
  Require(stored == seen, "the store holds what the importing session saw");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_store = new fuzz::KeptStore(kStore);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<RegChange> changes;
  try {
    changes = ParseRegFile(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const RegParseError&) {
    return 0;  // a refused file changes nothing
  }
  RequireStoreKeepsWhatWasSeen(changes);
  return 0;
}
