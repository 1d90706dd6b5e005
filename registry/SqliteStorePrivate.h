// What the two halves of SqliteStore share: the store file's life (SqliteStoreFile.cpp) and its
// key tree (SqliteStore.cpp). Private to registry/.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/AsciiCase.h"
#include "registry/RegistryStore.h"

namespace wortwise::sqlite_store {

// Root rows have fixed ids, so a root's handle is known before the file exists.
inline RegistryStore::Key RootId(RegistryRoot root) {
  return static_cast<std::uint32_t>(root) - static_cast<std::uint32_t>(RegistryRoot::ClassesRoot) +
         1;
}

// sqlite3_bind_text and _blob bind NULL for a null pointer, which an empty string_view may
// carry; the schema wants an empty text there.
inline const char* NonNull(std::string_view s) { return s.data() ? s.data() : ""; }

// Resets a cached statement when the caller is done with it, so it holds no lock.
class Use {
 public:
  explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Use() {
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  Use& Int(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Use& Text(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, NonNull(text), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Use& Blob(int index, std::string_view data) {
    sqlite3_bind_blob(stmt_, index, NonNull(data), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return sqlite3_step(stmt_); }

  std::string ColumnBytes(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
  }
  std::int64_t ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_BLOB, SQLITE_FLOAT or SQLITE_NULL: what the file holds,
  // whatever the column's declared type.
  int ColumnType(int column) const { return sqlite3_column_type(stmt_, column); }

 private:
  sqlite3_stmt* stmt_;
};

// Names compare as SQLite's NOCASE compares them: ASCII letters without regard to case.
inline std::string Fold(std::string_view name) { return AsciiLowerCopy(name); }

}  // namespace wortwise::sqlite_store
