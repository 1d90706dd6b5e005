// The store file with its bytes damaged, as another tool, a full disk or a bad sector may leave
// it. Starting the program over it shows in each remembered box its default, its layout text
// (a value of another type is passed over), or a text the file holds for that box, under its
// key and value name; closing the program then saves, and the next start shows exactly what
// this one showed. The store is the program's own store code over a database in memory; the
// fault tests cover the file, its syncs and locks. The window is built once; each start puts
// its boxes back as built and runs its creation handler again, as a new window would.

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/WortwiseForm.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/KeptStore.h"
#include "numeric/AsciiCase.h"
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
std::int64_t g_root = 0;             // the key number of the items' root in the store
std::vector<Item> g_items;
std::vector<std::string> g_layout;  // each box's text before anything is restored
TFormWortwiseMain* g_form = nullptr;
std::vector<TEdit*> g_boxes;                             // by item
std::vector<std::pair<TEdit*, std::string>> g_as_built;  // every box of the window, its text

std::vector<std::string> Shown() {
  std::vector<std::string> texts;
  texts.reserve(g_boxes.size());
  for (const TEdit* box : g_boxes) texts.push_back(box->Text());
  return texts;
}

// A start of the program: every box as the window was built, then its creation handler, whose
// error would be shown and passed over. Each input starts from the same window, so that what it
// finds it finds again on its own. Putting a box back runs no calculation, as building the
// window runs none.
void Start() {
  for (auto& [box, text] : g_as_built) {
    if (box->Text() == text) continue;
    const TMethod on_change = std::exchange(box->OnChange, TMethod{});
    box->SetText(text);
    box->OnChange = on_change;
  }
  try {
    g_form->FormCreate(g_form);
  } catch (...) {
  }
}

// For each remembered box, the texts the file holds under the box's key and value name as text
// values, found the way the store finds them but without it: key and value names in any ASCII
// case, the roots at the store's own key numbers. Whatever cannot be read is left out.
std::vector<std::set<std::string>> TextsInFile() {
  std::vector<std::set<std::string>> texts(g_items.size());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(SqliteStore::MemoryUri(kStore).c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    std::multimap<std::int64_t, std::pair<std::string, std::int64_t>> children;  // by parent
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, parent, name FROM reg_keys", -1, &query, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query, 2));
        children.emplace(
            sqlite3_column_int64(query, 1),
            std::make_pair(AsciiLowerCopy(name ? name : ""), sqlite3_column_int64(query, 0)));
      }
    }
    sqlite3_finalize(query);
    std::vector<std::set<std::int64_t>> keys(g_items.size());
    for (std::size_t i = 0; i < g_items.size(); ++i) {
      std::set<std::int64_t> at = {g_root};
      std::string_view path = g_items[i].key;
      while (!path.empty() && !at.empty()) {
        const std::size_t cut = std::min(path.find('\\'), path.size());
        const std::string part = AsciiLowerCopy(path.substr(0, cut));
        path.remove_prefix(std::min(cut + 1, path.size()));
        std::set<std::int64_t> next;
        for (const std::int64_t key : at) {
          const auto [first, last] = children.equal_range(key);
          for (auto it = first; it != last; ++it) {
            if (it->second.first == part) next.insert(it->second.second);
          }
        }
        at = std::move(next);
      }
      keys[i] = std::move(at);
    }
    if (sqlite3_prepare_v2(db, "SELECT key_id, name, type, data FROM reg_values", -1, &query,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW) {
        const std::int64_t type = sqlite3_column_int64(query, 2);
        const void* bytes = sqlite3_column_blob(query, 3);
        const int size = sqlite3_column_bytes(query, 3);
        // An empty value reads as the empty text whatever its type; others only as text.
        if (size > 0 && type != static_cast<std::int64_t>(RegistryType::String) &&
            type != static_cast<std::int64_t>(RegistryType::ExpandString)) {
          continue;
        }
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
        std::string data(bytes ? static_cast<const char*>(bytes) : "", bytes ? size : 0);
        data.resize(std::min(data.find('\0'), data.size()));
        for (std::size_t i = 0; i < g_items.size(); ++i) {
          if (keys[i].count(sqlite3_column_int64(query, 0)) != 0 &&
              AsciiLowerCopy(name ? name : "") == AsciiLowerCopy(g_items[i].value)) {
            texts[i].insert(data);
          }
        }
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
  g_root =
      static_cast<std::int64_t>(SqliteStore::InMemory(kStore)->RootKey(RegistryRoot::CurrentUser));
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
  for (const Item& item : g_items) {
    g_boxes.push_back(static_cast<TEdit*>(form->FindComponent(item.box)));
  }
  g_layout = Shown();
  for (int i = 0; i < form->ComponentCount(); ++i) {
    if (auto* box = dynamic_cast<TEdit*>(form->Component(i)))
      g_as_built.emplace_back(box, box->Text());
  }
  g_form = form.release();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_store->Put(data, size);
  const std::vector<std::set<std::string>> stored = TextsInFile();

  Start();
  const std::vector<std::string> shown = Shown();
  for (std::size_t i = 0; i < g_items.size(); ++i) {
    Require(shown[i] == g_items[i].default_text || shown[i] == g_layout[i] ||
                stored[i].count(shown[i]) != 0,
            "a box shows its default, its layout text or the text the file holds for it",
            g_items[i].box + ": " + shown[i]);
  }
  g_form->Close();

  Start();
  Require(Shown() == shown, "the next start shows what this one showed at close");
  return 0;
}
