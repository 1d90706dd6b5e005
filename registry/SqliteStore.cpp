// The key tree of the store: keys opened, created and deleted, values read, set and deleted,
// on the copy of the file held in memory and, for a write, in the file's transaction. The file
// itself (its place, creation, probing, schema, damage) is SqliteStoreFile.cpp's.
#include "registry/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "registry/SqliteStorePrivate.h"

namespace wortwise {

using sqlite_store::Fold;
using sqlite_store::RootId;
using sqlite_store::Use;

// The handle comes from the root alone, with no look at the file, so a root can serve as a base
// before anything has been read or created.
RegistryStore::Key SqliteStore::RootKey(RegistryRoot root) { return RootId(root); }

// Handles are row ids of reg_keys, not open resources, so there is nothing to release and a handle
// may be used again after this call.
void SqliteStore::CloseKey(Key) {}

// Looks only in the mirror, so the caller must have had it loaded. Folding the name makes
// "Software" and "SOFTWARE" find the same child.
std::optional<RegistryStore::Key> SqliteStore::FindChild(Key parent, std::string_view name) const {
  const auto it = children_.find(std::make_pair(parent, Fold(name)));
  if (it == children_.end()) return std::nullopt;
  return it->second;
}

// Follows the path one component at a time from base and returns the last key's id, or base itself
// for an empty path. Callers go through Readable first, or BeginWrite when creating, since the
// inserts belong to the open transaction.
std::optional<RegistryStore::Key> SqliteStore::Walk(Key base, std::string_view path, bool create) {
  if (create) {
    // Refused whole, before any key of the path is made.
    std::size_t depth = 1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
    // Adds the levels of base itself by climbing its parents; a root ends the climb and adds
    // nothing. For a base one level below its root and the path "A\B", depth starts at 2 and ends
    // at 3. Exactly kMaxKeyDepth is still accepted.
    for (auto row = keys_.find(base); row != keys_.end() && row->second.parent != 0;
         row = keys_.find(row->second.parent)) {
      ++depth;
    }
    if (depth > kMaxKeyDepth) return std::nullopt;
  }
  Key key = base;
  while (!path.empty()) {
    const std::size_t slash = path.find('\\');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (std::optional<Key> child = FindChild(key, name)) {
      key = *child;
      continue;
    }
    if (!create) return std::nullopt;
    Use insert(Statement("INSERT INTO reg_keys (parent, name) VALUES (?1, ?2)"));
    if (!insert) return std::nullopt;
    insert.Int(1, static_cast<std::int64_t>(key)).Text(2, name);
    if (insert.Step() != SQLITE_DONE) {
      NoteFailure();
      return std::nullopt;
    }
    // Must be read before another insert runs on this connection. The row id becomes the key's
    // handle and the parent of the next component.
    const auto id = static_cast<Key>(sqlite3_last_insert_rowid(db_));
    // Both maps have to change together: children_ finds a key by its folded name, while keys_
    // holds its parent and its spelling as given.
    children_.emplace(std::make_pair(key, Fold(name)), id);
    keys_.emplace(id, KeyRow{key, std::string(name)});
    key = id;
  }
  return key;
}

// The pointer leads into the mirror's own list node, so SetValue can change the value in place. It
// holds only until that value is deleted or the mirror is replaced.
RegistryValue* SqliteStore::FindValue(Key key, std::string_view name) {
  const auto list = values_.find(key);
  if (list == values_.end()) return nullptr;
  const auto it = list->second.by_name.find(Fold(name));
  return it == list->second.by_name.end() ? nullptr : &*it->second;
}

std::optional<RegistryStore::Key> SqliteStore::OpenKey(Key base, std::string_view path) {
  // A root is there whether or not the file is.
  if (path.empty()) return base;
  if (!Readable()) return std::nullopt;
  return Walk(base, path, false);
}

std::optional<RegistryStore::Key> SqliteStore::CreateKey(Key base, std::string_view path) {
  // Comes before the walk because starting a write reads the store again under the lock; the walk
  // then sees keys that another program has committed.
  if (!BeginWrite()) return std::nullopt;
  return Walk(base, path, true);
}

std::optional<RegistryStore::ValueInfo> SqliteStore::QueryValueInfo(Key key,
                                                                    std::string_view name) {
  if (!Readable()) return std::nullopt;
  const RegistryValue* value = FindValue(key, name);
  if (!value) return std::nullopt;
  return ValueInfo{value->type, static_cast<std::uint32_t>(value->data.size())};
}

std::optional<RegistryValue> SqliteStore::QueryValue(Key key, std::string_view name) {
  if (!Readable()) return std::nullopt;
  const RegistryValue* value = FindValue(key, name);
  if (!value) return std::nullopt;
  return *value;
}

bool SqliteStore::SetValue(Key key, std::string_view name, RegistryType type,
                           std::string_view data) {
  if (!BeginWrite()) return false;
  // The name keeps its first spelling: only the type and the data are replaced.
  Use upsert(Statement(
      "INSERT INTO reg_values (key_id, name, type, data) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (key_id, name) DO UPDATE SET type = excluded.type, data = excluded.data"));
  if (!upsert) return false;
  upsert.Int(1, static_cast<std::int64_t>(key))
      .Text(2, name)
      .Int(3, static_cast<std::int64_t>(type))
      .Blob(4, data);
  // The mirror is changed only after the database has accepted the row, so a failed write never
  // shows up in later reads.
  if (upsert.Step() != SQLITE_DONE) {
    NoteFailure();
    return false;
  }
  if (RegistryValue* value = FindValue(key, name)) {
    value->type = type;
    value->data.assign(data);
  } else {
    // The first value of a key creates its list here. The stored iterator stays good while other
    // values come and go, because std::list does not move its nodes.
    ValueList& list = values_[key];
    list.listed.push_back({std::string(name), type, std::string(data)});
    list.by_name.emplace(Fold(name), std::prev(list.listed.end()));
  }
  return true;
}

bool SqliteStore::DeleteValue(Key key, std::string_view name) {
  // The lookup comes first so that deleting a missing value takes no write lock.
  if (!QueryValueInfo(key, name) || !BeginWrite()) return false;
  Use remove(Statement("DELETE FROM reg_values WHERE key_id = ?1 AND name = ?2"));
  if (!remove) return false;
  remove.Int(1, static_cast<std::int64_t>(key)).Text(2, name);
  if (remove.Step() != SQLITE_DONE) {
    NoteFailure();
    return false;
  }
  // The value may have gone between the lookup and the write lock; no row changed then means there
  // was nothing to delete.
  if (sqlite3_changes(db_) == 0) return false;
  ValueList& list = values_[key];
  const auto it = list.by_name.find(Fold(name));
  if (it != list.by_name.end()) {
    // The list node goes first, as its iterator is held in the by_name entry erased next.
    list.listed.erase(it->second);
    list.by_name.erase(it);
  }
  return true;
}

std::vector<RegistryValue> SqliteStore::Values(Key key) {
  if (!Readable()) return {};
  const auto it = values_.find(key);
  if (it == values_.end()) return {};
  return {it->second.listed.begin(), it->second.listed.end()};
}

std::vector<std::string> SqliteStore::SubKeyNames(Key key) {
  std::vector<std::string> names;
  if (!Readable()) return names;
  // The empty name sorts before any other, so the scan starts at the key's first child and stops
  // at the first entry with another parent. The order is that of the folded names, but the
  // spelling returned comes from keys_.
  for (auto it = children_.lower_bound(std::make_pair(key, std::string()));
       it != children_.end() && it->first.first == key; ++it) {
    names.push_back(keys_.at(it->second).name);
  }
  return names;
}

bool SqliteStore::DeleteTree(Key base, std::string_view path) {
  // Looked up before the write lock is taken, so deleting what is not there writes nothing.
  if (path.empty() || !Readable() || !Walk(base, path, false) || !BeginWrite()) return false;
  // Walked again because BeginWrite may have reloaded the mirror, in which the key may be missing
  // or have another id.
  const std::optional<Key> key = Walk(base, path, false);
  if (!key) return false;
  // Values must go before keys: both statements find the subtree through reg_keys, which the
  // second one empties of it. If key 5 holds 8 and 8 holds 9, tree is 5, 8 and 9.
  for (const char* sql : {"WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
                          "SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
                          "DELETE FROM reg_values WHERE key_id IN tree",
                          "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
                          "SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
                          "DELETE FROM reg_keys WHERE id IN tree"}) {
    Use remove(Statement(sql));
    if (!remove) return false;
    remove.Int(1, static_cast<std::int64_t>(*key));
    if (remove.Step() != SQLITE_DONE) {
      NoteFailure();
      return false;
    }
  }
  // The same subtree out of the mirror.
  std::vector<Key> pending{*key};
  // A list of pending ids replaces recursion, so a deep tree cannot exhaust the stack.
  while (!pending.empty()) {
    const Key id = pending.back();
    pending.pop_back();
    for (auto it = children_.lower_bound(std::make_pair(id, std::string()));
         it != children_.end() && it->first.first == id;) {
      pending.push_back(it->second);
      it = children_.erase(it);
    }
    values_.erase(id);
    const auto row = keys_.find(id);
    if (row != keys_.end()) {
      // Matters for the top key, whose entry under its surviving parent is still there; those of
      // the keys below went when their parents were handled. It needs the row's parent and name,
      // so it precedes the erasing of the row.
      children_.erase(std::make_pair(row->second.parent, Fold(row->second.name)));
      keys_.erase(row);
    }
  }
  return true;
}

}  // namespace wortwise
