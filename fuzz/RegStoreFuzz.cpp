// .reg files applied to the program's store as wortwise-reg's import applies them, over a store
// that already holds keys and values: a file that imports leaves in the store every key and value
// the importing session saw, as a later session reads them back, and each value written reads
// back as the file gives it; a file whose import fails leaves the store as it was. (What the
// importer makes of the file's text is reg_import's part.)

#include <sqlite3.h>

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
std::string g_before;  // the store's bytes before each import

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

// wortwise-reg's import of the changes; each value written reads back at once as the file gives
// it, zeros and all, under its name in any case. A value refused says which.
bool Apply(TRegistry& registry, const std::vector<RegChange>& changes) {
  const std::optional<ImportStop> stop =
      ApplyRegChanges(registry, changes, [&registry](const RegChange& change) {
        if (change.kind != RegChange::Kind::SetValue) return;
        const std::optional<RegistryValue> read = registry.ReadValue(change.value.name);
        Require(read && read->type == change.value.type && read->data == change.value.data,
                "a value written reads back as the file gives it", change.value.name);
      });
  if (stop && stop->why == ImportStop::Why::ValueNotSet) {
    Require(stop->detail == "Failed to set data for '" + stop->change->value.name + "'",
            "a failed write says which value", stop->detail);
  }
  return !stop;
}

Snapshot g_before_read;  // what a session reads from those bytes

void RequireStoreKeepsWhatWasSeen(const std::vector<RegChange>& changes) {
  g_store->Put(g_before);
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
  // A session reads the same bytes the same way, so a store left byte for byte as it was is read
  // as it was read before; only a changed one is read again.
  Snapshot stored;
  if (g_store->Bytes() == g_before) {
    stored = g_before_read;
  } else {
    TRegistry registry(SqliteStore::InMemory(kStore));
    Collect(registry, stored);
  }
  if (!committed) {
    Require(stored == g_before_read, "a failed import leaves the store as it was");
    return;
  }
  Require(stored == seen, "the store holds what the importing session saw");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_store = new fuzz::KeptStore(kStore);
  // Keys and values of each kind, with a subkey, for a file to replace, delete and add to; the
  // figures of the program among them.
  {
    TRegistry registry(SqliteStore::InMemory(kStore));
    const auto put = [&](RegistryRoot root, const char* path, const char* name, RegistryType type,
                         std::string_view data) {
      registry.SetRootKey(root);
      registry.CloseKey();
      if (!registry.OpenKey(path, true)) std::abort();
      registry.WriteValue(name, type, data);
    };
    const RegistryRoot user = RegistryRoot::CurrentUser;
    put(user, "Software\\Quorvik\\Wortwise\\Wort", "OG", RegistryType::String, "1.050");
    put(user, "Software\\Quorvik\\Wortwise\\Wort", "TG", RegistryType::String, "1.010");
    put(user, "Software\\Base", "Text", RegistryType::String, std::string_view("base\0", 5));
    put(user, "Software\\Base", "Number", RegistryType::DWord, std::string_view("\1\0\0\0", 4));
    put(user, "Software\\Base", "", RegistryType::ExpandString, "%HOME%");
    put(user, "Software\\Base\\Child", "Data", RegistryType::Binary, std::string_view("\0\1", 2));
    put(user, "Software\\Base\\Child", "Empty", RegistryType::String, "");
    put(RegistryRoot::LocalMachine, "Software\\Base", "Lines", RegistryType::MultiString,
        std::string_view("a\0b\0\0", 5));
    if (!registry.Commit()) std::abort();
  }
  g_before = g_store->Bytes();
  TRegistry registry(SqliteStore::InMemory(kStore));
  Collect(registry, g_before_read);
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
