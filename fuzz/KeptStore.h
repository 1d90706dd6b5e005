#pragma once

// The store harnesses keep the program's store in memory under one name, held open between
// inputs by a connection of their own, so that every session of the store code finds it; each
// input is written straight into its bytes.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "registry/SqliteStore.h"

namespace wortwise::fuzz {

class KeptStore {
 public:
  // Call from LLVMFuzzerInitialize, before anything else opens a database.
  explicit KeptStore(const char* name) {
    // Without lookaside memory every connection is cheap to open (a session opens one) and
    // each of SQLite's small allocations is one the sanitizer watches.
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    if (sqlite3_open_v2(SqliteStore::MemoryUri(name).c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK ||
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK ||
        file_ == nullptr || file_->pMethods == nullptr) {
      std::abort();
    }
  }
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;

  // The store's bytes become `data`, as a file of those bytes would be found.
  void Put(const std::uint8_t* data, std::size_t size) {
    const sqlite3_io_methods& io = *file_->pMethods;
    if (io.xTruncate(file_, 0) != SQLITE_OK ||
        (size > 0 && io.xWrite(file_, data, static_cast<int>(size), 0) != SQLITE_OK)) {
      std::abort();
    }
  }
  void Empty() { Put(nullptr, 0); }
  void Put(const std::string& bytes) {
    Put(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  // The store's bytes as they are now.
  std::string Bytes() const {
    const sqlite3_io_methods& io = *file_->pMethods;
    sqlite3_int64 size = 0;
    if (io.xFileSize(file_, &size) != SQLITE_OK) std::abort();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && io.xRead(file_, bytes.data(), static_cast<int>(size), 0) != SQLITE_OK) {
      std::abort();
    }
    return bytes;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_file* file_ = nullptr;
};

}  // namespace wortwise::fuzz
