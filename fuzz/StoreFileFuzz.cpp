// The store file with its bytes damaged, as another tool, a full disk or a bad sector may leave
// it. Starting the program over it shows in each remembered box its default, its layout text
// (a value of another type is passed over), or a text that the file holds; closing the program
// then saves, and the next start shows exactly what this one showed. The store is the program's
// own store code over a database in memory; the fault tests cover the file, its syncs and locks.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/WortwiseForm.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/KeptStore.h"
#include "persist/Fields.h"
#include "registry/Registry.h"
#include "registry/RegistryStore.h"
#include "registry/SqliteStore.h"

namespace {

using namespace wortwise;
using fuzz::Require;

struct Item {
  std::string box;
  std::string default_text;
  std::string key;
  std::string value;
};

// The program's store, kept in memory: every session the form opens finds it under this name.
constexpr const char* kStore = "/wortwise-fuzz/registry.db";
fuzz::KeptStore* g_store = nullptr;  // written with the damaged file's bytes
std::vector<Item> g_items;
std::vector<std::string> g_layout;  // each box's text before anything is restored

std::vector<std::string> Shown(TFormWortwiseMain& form) {
  std::vector<std::string> texts;
  for (const Item& item : g_items) {
    texts.push_back(static_cast<TEdit*>(form.FindComponent(item.box))->Text());
  }
  return texts;
}

// Every text the file holds as a value's data, read the way the store reads it but without it;
// whatever cannot be read is left out.
std::set<std::string> TextsInFile() {
  std::set<std::string> texts;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(SqliteStore::MemoryUri(kStore).c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT key_id, name, type, data FROM reg_values ORDER BY key_id, rowid",
                           -1, &query, nullptr) == SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW) {
        const void* bytes = sqlite3_column_blob(query, 3);
        const int size = sqlite3_column_bytes(query, 3);
        std::string data(bytes ? static_cast<const char*>(bytes) : "", bytes ? size : 0);
        texts.insert(data.substr(0, data.find('\0')));
      }
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every session of the program opens the store in memory, through the store's own code.
  g_store = new fuzz::KeptStore(kStore);
  SetRegistryStoreSource(
      []() -> std::unique_ptr<RegistryStore> { return SqliteStore::InMemory(kStore); });
  SetErrorDisplay([](const std::string&, const std::string&) {});

  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  const TStringList& lines = form->IniOut1->Items();
  for (int i = 0; i < lines.Count(); ++i) {
    g_items.push_back({ExtractField(lines[i], 0, ';'), ExtractField(lines[i], 2, ';'),
                       ExtractField(lines[i], 3, ';'), ExtractField(lines[i], 4, ';')});
  }
  form.reset();
  // A number value under every name: the restore passes each over, and the layout stays.
  {
    TRegistry registry;
    for (const Item& item : g_items) {
      registry.CloseKey();
      if (!registry.OpenKey(item.key, true)) std::abort();
      registry.WriteValue(item.value, RegistryType::DWord, std::string(4, '\0'));
    }
  }
  form = CreateMainForm();
  g_layout = Shown(*form);
  form.reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_store->Put(data, size);
  const std::set<std::string> stored = TextsInFile();

  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  const std::vector<std::string> shown = Shown(*form);
  for (std::size_t i = 0; i < g_items.size(); ++i) {
    Require(shown[i] == g_items[i].default_text || shown[i] == g_layout[i] ||
                stored.count(shown[i]) != 0,
            "a box shows its default, its layout text or a text the file holds", shown[i]);
  }
  form->Close();
  form.reset();

  form = CreateMainForm();
  Require(Shown(*form) == shown, "the next start shows what this one showed at close");
  form.reset();
  return 0;
}
