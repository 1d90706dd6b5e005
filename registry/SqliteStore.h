#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "registry/RegistryStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wortwise {

// The registry of Linux and other Unix systems: one SQLite file holding every root.
//
// Reading never creates the file or its folder. The first read takes the whole store into memory
// in one read transaction: a load then sees one committed state even while another instance
// saves, holds no lock afterwards, and costs two queries instead of one per key and value. The
// first write creates the folder (0700) and the file (0600), or takes others' access away from
// those it finds, takes the write lock, reads the store again under it and opens the one
// transaction that Commit ends. A file that is not a store this
// program can read is never written to: reads see an empty store, and the first write moves it
// aside as "<file>.unreadable-<UTC time>" before it starts a new one. A store path that is a
// symbolic link keeps its link: a damaged target goes aside in its own folder, and the new store
// is made where the link leads, as it is where the link's target is missing.
class SqliteStore final : public RegistryStore {
 public:
  // The database file; empty for a store that has no place (reads see nothing, writes fail),
  // and then why, for Problem.
  explicit SqliteStore(std::string file, std::string no_place = {});
  ~SqliteStore() override;

  // A store in SQLite's memory VFS instead of a file, named "/" and then letters, digits and
  // "._/-" (anything else throws std::invalid_argument): every store and connection of this
  // process that opens the name shares one database, which lives while one of them is open.
  // Everything else is as above, except that nothing is synced, no folder or file is made, and
  // damaged content is dropped where a file would be moved aside. For harnesses, which run the
  // store's code at the speed of its parsing.
  static std::unique_ptr<SqliteStore> InMemory(const std::string& name);
  // The URI under which SQLite opens that store, for a connection of the harness's own.
  static std::string MemoryUri(const std::string& name);

  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  Key RootKey(RegistryRoot root) override;
  std::optional<Key> OpenKey(Key base, std::string_view path) override;
  std::optional<Key> CreateKey(Key base, std::string_view path) override;
  void CloseKey(Key key) override;
  std::optional<ValueInfo> QueryValueInfo(Key key, std::string_view name) override;
  std::optional<RegistryValue> QueryValue(Key key, std::string_view name) override;
  bool SetValue(Key key, std::string_view name, RegistryType type, std::string_view data) override;
  bool DeleteValue(Key key, std::string_view name) override;
  std::vector<RegistryValue> Values(Key key) override;
  std::vector<std::string> SubKeyNames(Key key) override;
  bool DeleteTree(Key base, std::string_view path) override;
  bool Commit() override;
  void Rollback() override;
  std::string Problem() override;
  bool Available() override;

  // The schema this program reads and writes; a file with a higher number came from a newer
  // program and is left alone.
  static constexpr int kSchemaVersion = 1;

 private:
  enum class State {
    Unprobed,     // not looked at yet
    Absent,       // no file (or no place for one)
    Empty,        // a database without our tables yet: reads see nothing
    Ready,        // our tables are there
    Unreadable,   // not a database, damaged, or of another schema: to be moved aside
    Unavailable,  // could not be looked at just now (locked, no permission): left alone
  };
  enum class Check { Ok, NoSchema, Unreadable, Error };

  struct KeyRow {
    Key parent;
    std::string name;
  };
  // A key's values in the order they are listed, found by their folded name: setting or deleting
  // one costs the same however many the key holds, so an import grows with its size.
  struct ValueList {
    std::list<RegistryValue> listed;
    std::unordered_map<std::string, std::list<RegistryValue>::iterator> by_name;
  };

  bool Readable();
  void Probe();
  // Reads every key and value into memory; inside a transaction when there is one.
  Check LoadMirror();
  // The checks of the open connection's file, then its whole content, in one read.
  Check CheckAndLoad();
  // Opens the file that is there; never creates one.
  bool OpenConnection();
  void CloseConnection();
  Check CheckSchema();
  // What a failed check's result code makes of the file: damaged (moved aside at the next write)
  // or only unavailable for now. `reading_schema`: the statement is the first to read the file's
  // schema.
  Check Failed(int rc, bool reading_schema = false) const;
  bool CreateSchema();
  bool BeginWrite();
  bool StartWrite();
  // Whether the file now at the store's place is damaged (not merely locked or missing).
  bool StillDamaged();
  // Moves the damaged file aside, with its journal, under a turn that no other program moving
  // it aside holds; true when the place is free for a new store or holds a sound one again.
  // `file`: the store's path with the links at its end followed, where the damaged file is.
  bool MoveAside(const std::string& file);
  bool DropMemory();
  // After a failed statement inside the transaction: whether SQLite abandoned the transaction.
  void NoteFailure();

  sqlite3_stmt* Statement(const char* sql);
  bool Exec(const char* sql);
  std::optional<Key> FindChild(Key parent, std::string_view name) const;
  std::optional<Key> Walk(Key base, std::string_view path, bool create);
  RegistryValue* FindValue(Key key, std::string_view name);

  std::string file_;
  std::string no_place_;
  // The path names something other than a file (a device, a folder): never opened, never moved.
  bool not_a_file_ = false;
  bool memory_ = false;  // file_ names a store in memory
  sqlite3* db_ = nullptr;
  State state_ = State::Unprobed;
  bool in_transaction_ = false;
  // A write of this transaction was lost with it: later writes must not land on their own.
  bool broken_ = false;
  std::map<const char*, sqlite3_stmt*> statements_;

  // The store as this object sees it: what the file held when it was read, plus this object's
  // writes. Children are found by (parent, name folded to lower case), as the file's NOCASE
  // index finds them, and listed in that order.
  bool mirrored_ = false;
  std::map<Key, KeyRow> keys_;
  std::map<std::pair<Key, std::string>, Key> children_;
  std::map<Key, ValueList> values_;
};

}  // namespace wortwise
