// The store file with its bytes damaged, as another tool, a full disk or a bad sector may leave
// it. Starting the program over it shows in each remembered box its default, its layout text
// (a value of another type is passed over), or a text that the file holds; closing the program
// then saves, and the next start shows exactly what this one showed.

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/WortwiseForm.h"
#include "fuzz/FuzzCheck.h"
#include "persist/Fields.h"
#include "registry/Registry.h"

namespace {

using namespace wortwise;
using fuzz::Require;

struct Item {
  std::string box;
  std::string default_text;
  std::string key;
  std::string value;
};

std::string g_config;  // XDG_CONFIG_HOME of this process
std::string g_folder;  // the program's folder in it
std::string g_store;   // and the store file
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
  if (sqlite3_open_v2(g_store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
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

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed where there is such a folder: the store syncs at every save.
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  g_config = (base / "wortwise-fuzz-XXXXXX").string();
  if (::mkdtemp(g_config.data()) == nullptr) std::abort();
  ::setenv("XDG_CONFIG_HOME", g_config.c_str(), 1);
  g_folder = g_config + "/wortwise";
  g_store = g_folder + "/registry.db";
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_config, ignored);
  });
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
  RemoveFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RemoveFolder();
  ::mkdir(g_folder.c_str(), 0700);
  {
    std::ofstream out(g_store, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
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
  RemoveFolder();
  return 0;
}
