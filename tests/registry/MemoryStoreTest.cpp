// The store kept in memory, as the fuzz harnesses run it: the same store code over SQLite's memory
// VFS, shared by name within the process, with damaged content dropped where a file would be
// moved aside.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "registry/Registry.h"
#include "registry/RegistryStore.h"
#include "registry/SqliteStore.h"

namespace wortwise {
namespace {

// A connection of the test's own, which keeps a store alive between sessions and can write its
// bytes directly.
class Keeper {
 public:
  // The URI flag makes SQLite read the name as a URI, which the form given by MemoryUri needs.
  explicit Keeper(const std::string& name) {
    EXPECT_EQ(sqlite3_open_v2(SqliteStore::MemoryUri(name).c_str(), &db_,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr),
              SQLITE_OK);
    // SQLite hands out the connection's own file object for the main database, so file_ is valid
    // only while db_ is open and must not be freed here.
    EXPECT_EQ(sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file_), SQLITE_OK);
  }
  ~Keeper() { sqlite3_close_v2(db_); }
  // Writes below SQLite's page layer, with no transaction. Truncating first keeps a longer old
  // content from leaving its tail behind the new bytes.
  void Put(const std::string& bytes) {
    ASSERT_EQ(file_->pMethods->xTruncate(file_, 0), SQLITE_OK);
    ASSERT_EQ(file_->pMethods->xWrite(file_, bytes.data(), static_cast<int>(bytes.size()), 0),
              SQLITE_OK);
  }
  // The start value -1 can match no real size, so a call that sets nothing fails the comparison.
  sqlite3_int64 Size() {
    sqlite3_int64 size = -1;
    file_->pMethods->xFileSize(file_, &size);
    return size;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_file* file_ = nullptr;
};

// Opens a session of its own, so the result comes from the store and not from a writer's object.
// The marker tells a missing key from a missing value, which reads as empty text.
std::string Read(const std::string& store, const std::string& key, const std::string& name) {
  TRegistry registry(SqliteStore::InMemory(store));
  return registry.OpenKey(key, false) ? registry.ReadString(name) : "<no key>";
}

void Write(const std::string& store, const std::string& key, const std::string& name,
           const std::string& text) {
  TRegistry registry(SqliteStore::InMemory(store));
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteString(name, text);
}

TEST(MemoryStore, SessionsShareTheStoreByNameWhileAConnectionHoldsIt) {
  Keeper keeper("/memory-test/shared");
  Write("/memory-test/shared", "Software\\Brew", "OG", "1.048");
  EXPECT_EQ(Read("/memory-test/shared", "Software\\Brew", "OG"), "1.048");
  EXPECT_EQ(Read("/memory-test/other", "Software\\Brew", "OG"), "<no key>");
}

TEST(MemoryStore, DamagedContentReadsAsEmptyAndIsDroppedAtTheFirstWrite) {
  Keeper keeper("/memory-test/damaged");
  // A SQLite database begins with a fixed header text, so 600 letters x cannot pass for one.
  keeper.Put(std::string(600, 'x'));
  {
    // The block ends this session before the size is checked, so releasing the registry is covered
    // too.
    TRegistry registry(SqliteStore::InMemory("/memory-test/damaged"));
    EXPECT_FALSE(registry.OpenKey("Software\\Brew", false));
    EXPECT_EQ(registry.StoreProblem(),
              "/memory-test/damaged is damaged or was written by a newer program; the next change "
              "moves it aside");
  }
  EXPECT_EQ(keeper.Size(), 600) << "reading changes nothing";
  Write("/memory-test/damaged", "Software\\Brew", "TG", "1.010");
  EXPECT_EQ(Read("/memory-test/damaged", "Software\\Brew", "TG"), "1.010");
}

TEST(MemoryStore, NamesOutsideThePlainFormAreRefused) {
  // In a URI, ? starts the parameters, # the fragment and % an escape, so such a name could change
  // what is opened.
  for (const char* name :
       {"", "/", "relative", "/a?vfs=unix", "/a#b", "/a%2f", "/a b", "file:/a"}) {
    try {
      SqliteStore::InMemory(name);
      // This records the failure without throwing, so the loop goes on to the next name.
      ADD_FAILURE() << "accepted '" << name << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Invalid name for a store in memory: '") + name + "'");
    }
  }
}

TEST(MemoryStore, ASourceTakesThePlaceOfTheDefaultStoreUntilReset) {
  Keeper keeper("/memory-test/source");
  SetRegistryStoreSource([]() -> std::unique_ptr<RegistryStore> {
    return SqliteStore::InMemory("/memory-test/source");
  });
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Brew", true));
    registry.WriteString("Vol", "20");
  }
  SetRegistryStoreSource(nullptr);
  // Read names its store itself, so it reaches the value whether or not a source is set.
  EXPECT_EQ(Read("/memory-test/source", "Software\\Brew", "Vol"), "20");
  TRegistry file_store;
  EXPECT_FALSE(file_store.OpenKey("Software\\Brew", false)) << "back on the test's own file";
}

}  // namespace
}  // namespace wortwise
