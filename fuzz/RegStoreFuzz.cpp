// .reg files applied to the program's store as wortwise-reg's import applies them: a file that
// imports leaves in the store every key and value the importing session saw, as a later session
// reads them back, and each value written reads back as the file gives it; a file whose import
// fails leaves nothing. (What the importer makes of the
// file's text is reg_import's part.)

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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

// Every key's values, by path. Each key is opened from its parent, so that a deep branch costs
// one step a key, not its whole path again; the parent is opened again only for its next subkey.
void Collect(TRegistry& registry, Snapshot& snapshot) {
  struct Level {
    std::string path;
    std::vector<std::string> subkeys;
    std::size_t next = 0;
  };
  for (RegistryRoot root : kRegistryRoots) {
    registry.SetRootKey(root);
    registry.CloseKey();
    std::vector<Level> levels;
    const auto visit = [&](std::string path) {
      snapshot[{root, path}] = registry.Values();
      levels.push_back({std::move(path), registry.SubKeyNames()});
    };
    if (!registry.OpenKey("\\", false)) Fail("a root opens");
    visit("");
    bool at_top = true;  // the open key is the last level's
    while (!levels.empty()) {
      Level& top = levels.back();
      if (top.next == top.subkeys.size()) {
        levels.pop_back();
        at_top = false;
        continue;
      }
      if (!at_top && !registry.OpenKey("\\" + top.path, false)) Fail("a key opens", top.path);
      const std::string& name = top.subkeys[top.next++];
      std::string path = top.path.empty() ? name : top.path + "\\" + name;
      if (!registry.OpenKey(name, false)) Fail("a listed key opens", path);
      visit(std::move(path));
      at_top = true;
    }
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
        if (!registry.KeyExists(change.key.path)) {
          if (!registry.StoreAvailable()) return false;
        } else if (!registry.DeleteKey(change.key.path)) {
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
        {
          // The value reads back as the file gives it, zeros and all, under its name in any case.
          const std::optional<RegistryValue> read = registry.ReadValue(change.value.name);
          Require(read && read->type == change.value.type && read->data == change.value.data,
                  "a value written reads back as the file gives it", change.value.name);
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
