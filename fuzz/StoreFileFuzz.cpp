// The store file with its bytes damaged, as another tool, a full disk or a bad sector may leave
// it. Starting the program over it shows in each remembered box its default, its layout text
// (a value of another type is passed over), or a text the file holds for that box, under its
// key and value name. Where the store can be read and the file holds one value for the box, or
// none, the box shows that value's text, its layout text or its default, as the value is.
// The input may then type a figure into one box (picked by the input's length). Closing the
// program saves, over a damaged store too, and the next start shows exactly what this one
// showed at close. The store is the program's own store code over a database in memory; the
// fault tests cover the file, its syncs and locks. The window is built once; each start puts
// its boxes back as built and runs its creation handler again, as a new window would.

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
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

// What the file holds for one remembered box: under its key path and value name, compared as
// the store compares names (whole bytes, ASCII letters in any case) with the roots at the
// store's own key numbers, each value's text as the program reads it, or none for a value of
// another type. `unique` when no step of the path matches more than one key.
struct InFile {
  std::vector<std::optional<std::string>> values;
  bool unique = true;
};

std::string Bytes(sqlite3_stmt* query, int column) {
  const void* bytes = sqlite3_column_blob(query, column);
  const int size = sqlite3_column_bytes(query, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
               : std::string();
}

// Found without the store, by reading the tables straight. Whatever cannot be read is left out.
std::vector<InFile> ReadFile() {
  std::vector<InFile> found(g_items.size());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(SqliteStore::MemoryUri(kStore).c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    std::multimap<std::int64_t, std::pair<std::string, std::int64_t>> children;  // by parent
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, parent, name FROM reg_keys", -1, &query, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW) {
        children.emplace(
            sqlite3_column_int64(query, 1),
            std::make_pair(AsciiLowerCopy(Bytes(query, 2)), sqlite3_column_int64(query, 0)));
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
        if (next.size() > 1) found[i].unique = false;
        at = std::move(next);
      }
      keys[i] = std::move(at);
    }
    if (sqlite3_prepare_v2(db, "SELECT key_id, name, type, data FROM reg_values", -1, &query,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(query) == SQLITE_ROW) {
        const std::string name = AsciiLowerCopy(Bytes(query, 1));
        const std::int64_t type = sqlite3_column_int64(query, 2);
        std::string data = Bytes(query, 3);
        // An empty value reads as the empty text whatever its type; others only as text, up to
        // a zero.
        std::optional<std::string> text;
        if (data.empty() || type == static_cast<std::int64_t>(RegistryType::String) ||
            type == static_cast<std::int64_t>(RegistryType::ExpandString)) {
          data.resize(std::min(data.find('\0'), data.size()));
          text = std::move(data);
        }
        for (std::size_t i = 0; i < g_items.size(); ++i) {
          if (keys[i].count(sqlite3_column_int64(query, 0)) != 0 &&
              name == AsciiLowerCopy(g_items[i].value)) {
            found[i].values.push_back(text);
          }
        }
      }
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every session of the program opens the store in memory, through the store's own code.
  g_store = new fuzz::KeptStore(kStore);
  g_root =
      static_cast<std::int64_t>(SqliteStore::InMemory(kStore)->RootKey(RegistryRoot::CurrentUser));
  SetErrorDisplay([](const std::string&, const std::string&) {});

  // The window as built: its creation handler stops at a store that cannot be had.
  SetRegistryStoreSource([]() -> std::unique_ptr<RegistryStore> { throw std::bad_alloc(); });
  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  SetRegistryStoreSource(
      []() -> std::unique_ptr<RegistryStore> { return SqliteStore::InMemory(kStore); });
  const TStringList& lines = form->IniOut1->Items();
  for (int i = 0; i < lines.Count(); ++i) {
    g_items.push_back({ExtractField(lines[i], 0, ';'), ExtractField(lines[i], 2, ';'),
                       ExtractField(lines[i], 3, ';'), ExtractField(lines[i], 4, ';')});
    g_boxes.push_back(static_cast<TEdit*>(form->FindComponent(g_items.back().box)));
  }
  g_layout = Shown();
  for (int i = 0; i < form->ComponentCount(); ++i) {
    if (auto* box = dynamic_cast<TEdit*>(form->Component(i))) {
      g_as_built.emplace_back(box, box->Text());
    }
  }
  g_form = form.release();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_store->Put(data, size);
  const std::vector<InFile> in_file = ReadFile();
  const bool readable = TRegistry().StoreProblem().empty();

  Start();
  std::vector<std::string> shown = Shown();
  for (std::size_t i = 0; i < g_items.size(); ++i) {
    const Item& item = g_items[i];
    const std::vector<std::optional<std::string>>& values = in_file[i].values;
    if (readable && in_file[i].unique && values.size() <= 1) {
      const std::string& expected = values.empty() ? item.default_text
                                    : values[0]    ? *values[0]
                                                   : g_layout[i];
      Require(shown[i] == expected,
              "a store that can be read gives the box its value's text, its default where it "
              "has none, its layout text where the value is of another type",
              item.box + ": " + shown[i] + ", not " + expected);
    } else {
      Require(shown[i] == item.default_text || shown[i] == g_layout[i] ||
                  std::find(values.begin(), values.end(), shown[i]) != values.end(),
              "a box shows its default, its layout text or a text the file holds for it",
              item.box + ": " + shown[i]);
    }
  }
  // The user types a figure into one box, or into none.
  if (const std::size_t typed = size % (g_boxes.size() + 1); typed < g_boxes.size()) {
    g_boxes[typed]->UserEdit("7");
    shown[typed] = "7";
  }
  g_form->Close();

  Start();
  const std::vector<std::string> next = Shown();
  for (std::size_t i = 0; i < g_items.size(); ++i) {
    Require(next[i] == shown[i], "the next start shows what this one showed at close",
            g_items[i].box + ": " + next[i] + ", not " + shown[i]);
  }
  return 0;
}
