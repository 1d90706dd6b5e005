// The store file's life: where it lives, its folder and its creation, the connection, probing
// and reading it whole, its schema, the write transaction, and a damaged file moved aside. The
// key tree kept in it is SqliteStore.cpp's.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

#include "registry/SqliteStore.h"
#include "registry/SqliteStorePrivate.h"

namespace wortwise {

using sqlite_store::Fold;
using sqlite_store::RootId;
using sqlite_store::Use;

namespace {

// How long a read waits for a lock another program holds: long enough for another instance to
// finish its save (a few milliseconds, or a slow disk's fsync), short enough that a start does
// not keep the user waiting; a start that gives up shows the defaults, and its close keeps the
// stored figures.
constexpr int kReadBusyTimeoutMs = 5000;
// How long a write waits, the save at close above all: well beyond any write of ours (an import
// of many thousand values holds the store for about a second), so that a close while
// `wortwise-reg` imports still saves; a store held longer than this is held by something stuck.
constexpr int kWriteBusyTimeoutMs = 30000;

}  // namespace

// ---- Where the store lives.

namespace {

// The store's file, or why it has none. The XDG base directory rules ignore a relative
// XDG_CONFIG_HOME; a relative HOME is ignored the same way, or the store would move with the
// folder the program was started in.
struct Place {
  std::string file;
  std::string problem;
};

Place DefaultPlace() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (config && config[0] == '/') {
    folder = config;
  } else if (home && home[0] == '/') {
    folder = std::string(home) + "/.config";
  } else if (home && *home) {
    return {{},
            "the store has no place: HOME (" + std::string(home) +
                ") is not an absolute path, and XDG_CONFIG_HOME does not name one either"};
  } else {
    return {{},
            "the store has no place: neither XDG_CONFIG_HOME nor HOME is set to an absolute path"};
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return {folder + "/wortwise/registry.db", {}};
}

}  // namespace

std::string DefaultRegistryStoreLocation() { return DefaultPlace().file; }

std::unique_ptr<RegistryStore> OpenDefaultRegistryStore() {
  Place place = DefaultPlace();
  return std::make_unique<SqliteStore>(std::move(place.file), std::move(place.problem));
}

// ---- Its folder and its file: links followed, both made and kept private.

namespace {

// Whether the path's own entry exists, not followed: a symbolic link counts whether or not its
// target does. A name that is taken, where nothing may be moved.
bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether there is a store file to look at, the links at the path's end followed: a symbolic
// link whose target does not exist names a store not made yet (or one moved aside a moment ago),
// as a missing file does. A link that cannot be followed (a loop, a folder not ours to search)
// leads to something that is there.
bool TargetExists(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return !S_ISLNK(st.st_mode) || ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The folder a path's last name is in.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Links followed at the end of a path before it counts as a loop: as many as Linux follows in
// one lookup.
constexpr int kMaxLinks = 40;

// The file a path names once the symbolic links at its end are followed, each target read from
// its link's own folder; the path itself when it is no link. The file need not exist: the target
// of a link that dangles is where a new store is made. False for a loop (or a chain longer than
// kMaxLinks) and a link or path that cannot be read. Folders on the way are left to the system.
bool FollowLinks(const std::string& path, std::string& file) {
  file = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (links == kMaxLinks) return false;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(file.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return false;
    const std::string_view text(target, static_cast<std::size_t>(length));
    // Joined as text, never shortened: ".." after a folder that is itself a link is the system's
    // to take, as it does when it follows the link.
    if (text.front() == '/' || file.find('/') == std::string::npos) {
      file.assign(text);
    } else {
      const std::string folder = FolderOf(file);
      file = folder + (folder == "/" ? "" : "/") + std::string(text);
    }
  }
}

// Creates the folder and any missing folder above it, each private to the user as the XDG base
// directory rules of freedesktop.org ask of the configuration folders.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) == 0) {
      ::chmod(prefix.c_str(), 0700);  // whatever the umask took away
    } else if (errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The store is its owner's alone, whatever mode a folder or file was found with (made by hand,
// copied, restored from a backup): others' bits are taken away, the owner's kept (a file its
// owner made read-only stays so). Only what this user owns and reaches without a symbolic link:
// a link's target may be shared on purpose, or not ours to change.
void KeepPrivate(const std::string& path, mode_t allowed, bool folder) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return;
  const mode_t mode = st.st_mode & 07777;
  if ((mode & ~allowed) == 0) return;
  // Never through a link that took the entry's place meanwhile.
  ::fchmodat(AT_FDCWD, path.c_str(), mode & allowed, AT_SYMLINK_NOFOLLOW);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateFilePrivately(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
  }
  return errno == EEXIST;  // another instance was first
}

}  // namespace

// ---- The connection.

SqliteStore::SqliteStore(std::string file, std::string no_place)
    : file_(std::move(file)), no_place_(std::move(no_place)) {}

std::string SqliteStore::MemoryUri(const std::string& name) {
  const bool valid =
      name.size() > 1 && name[0] == '/' && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '/' || c == '-';
      });
  if (!valid) throw std::invalid_argument("Invalid name for a store in memory: '" + name + "'");
  return "file:" + name + "?vfs=memdb";
}

std::unique_ptr<SqliteStore> SqliteStore::InMemory(const std::string& name) {
  MemoryUri(name);  // checks the name
  auto store = std::make_unique<SqliteStore>(name);
  store->memory_ = true;
  return store;
}

SqliteStore::~SqliteStore() {
  if (in_transaction_) Exec("ROLLBACK");
  CloseConnection();
}

sqlite3_stmt* SqliteStore::Statement(const char* sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

bool SqliteStore::Exec(const char* sql) {
  return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteStore::OpenConnection() {
  // SQLite would take a device (a link to /dev/null, say) for an empty database and create its
  // journal beside the device; a symbolic link to a store elsewhere is followed, and a loop of
  // links names no file at all.
  struct stat st;
  if (!memory_ && (::stat(file_.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno == ELOOP)) {
    not_a_file_ = true;
    return false;
  }
  // Never SQLITE_OPEN_CREATE: the file is made above, with its mode, or not at all.
  const int opened = memory_ ? sqlite3_open_v2(MemoryUri(file_).c_str(), &db_,
                                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr)
                             : sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (opened != SQLITE_OK) {
    CloseConnection();
    return false;
  }
  sqlite3_busy_timeout(db_, kReadBusyTimeoutMs);
  Exec("PRAGMA foreign_keys = ON");
  return true;
}

void SqliteStore::CloseConnection() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// ---- Probing and reading it whole.

SqliteStore::Check SqliteStore::LoadMirror() {
  mirrored_ = false;
  keys_.clear();
  children_.clear();
  values_.clear();
  {
    Use query(Statement("SELECT id, parent, name FROM reg_keys"));
    if (!query) return Failed(sqlite3_errcode(db_));
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) {
      // Each column as we write it. A name held as a blob, say, would be found here under its
      // letters while the table's unique index tells it from the same name as text: a save would
      // add a second row, and the next start read the old one.
      if (query.ColumnType(0) != SQLITE_INTEGER ||
          (query.ColumnType(1) != SQLITE_INTEGER && query.ColumnType(1) != SQLITE_NULL) ||
          query.ColumnType(2) != SQLITE_TEXT) {
        return Check::Unreadable;
      }
      const auto id = static_cast<Key>(query.ColumnInt(0));
      const auto parent = static_cast<Key>(query.ColumnInt(1));  // 0 for a root
      std::string name = query.ColumnBytes(2);
      if (parent != 0) children_.emplace(std::make_pair(parent, Fold(name)), id);
      keys_.emplace(id, KeyRow{parent, std::move(name)});
    }
    if (rc != SQLITE_DONE) return Failed(rc);
  }
  Use query(Statement("SELECT key_id, name, type, data FROM reg_values ORDER BY key_id, rowid"));
  if (!query) return Failed(sqlite3_errcode(db_));
  int rc;
  while ((rc = query.Step()) == SQLITE_ROW) {
    if (query.ColumnType(0) != SQLITE_INTEGER || query.ColumnType(1) != SQLITE_TEXT ||
        query.ColumnType(2) != SQLITE_INTEGER || query.ColumnInt(2) < 0 ||
        query.ColumnInt(2) > 0xFFFFFFFF) {
      return Check::Unreadable;
    }
    ValueList& list = values_[static_cast<Key>(query.ColumnInt(0))];
    list.listed.push_back({query.ColumnBytes(1), static_cast<RegistryType>(query.ColumnInt(2)),
                           query.ColumnBytes(3)});
    list.by_name.emplace(Fold(list.listed.back().name), std::prev(list.listed.end()));
  }
  if (rc != SQLITE_DONE) return Failed(rc);
  mirrored_ = true;
  return Check::Ok;
}

SqliteStore::Check SqliteStore::CheckAndLoad() {
  // One read transaction for the checks and the whole content: one lock, one consistent state.
  Check check = Exec("BEGIN") ? CheckSchema() : Check::Error;
  if (check == Check::Ok) check = LoadMirror();
  if (!sqlite3_get_autocommit(db_)) Exec("COMMIT");
  return check;
}

void SqliteStore::Probe() {
  if (file_.empty()) {
    state_ = State::Absent;
    return;
  }
  if (!OpenConnection()) {
    state_ = TargetExists(file_) ? State::Unavailable : State::Absent;
    return;
  }
  switch (CheckAndLoad()) {
    case Check::Ok:
      state_ = State::Ready;
      break;
    case Check::NoSchema:
      state_ = State::Empty;
      break;
    case Check::Unreadable:
      state_ = State::Unreadable;
      CloseConnection();
      break;
    case Check::Error:
      state_ = State::Unavailable;
      CloseConnection();
      break;
  }
}

bool SqliteStore::Readable() {
  if (state_ == State::Unprobed) Probe();
  if (state_ != State::Ready) return false;
  if (!mirrored_) {
    // Dropped with a rolled-back transaction: read again what the file holds now.
    const bool own = !in_transaction_ && Exec("BEGIN");
    const Check check = LoadMirror();
    if (own) Exec("COMMIT");
    if (check != Check::Ok) return false;
  }
  return true;
}

bool SqliteStore::Available() {
  if (state_ == State::Unprobed) Probe();
  return state_ != State::Unavailable;
}

std::string SqliteStore::Problem() {
  if (file_.empty()) return no_place_;
  if (state_ == State::Unprobed) Probe();
  if (not_a_file_) {
    return file_ + " is not a regular file; the figures are neither read from it nor saved to it";
  }
  if (state_ == State::Unreadable) {
    return file_ + " is damaged or was written by a newer program; the next change moves it aside";
  }
  if (state_ == State::Unavailable) return file_ + " cannot be read (permissions, or locked)";
  return {};
}

// ---- The schema.

namespace {

// The tables of schema 1, as CREATE TABLE gives them and sqlite_master keeps them, word for word.
// Names compare as the Windows registry compares them (ASCII letters without regard to case) and
// keep the spelling they were first given. Value rows keep their insertion order, which is the
// order in which they are listed.
constexpr const char* kKeysTable =
    "CREATE TABLE reg_keys ("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE (parent, name))";
constexpr const char* kValuesTable =
    "CREATE TABLE reg_values ("
    "  key_id INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE (key_id, name))";

// The file header's byte 18: the oldest file format a program must know to write the file (1 for
// a rollback journal, 2 for WAL). SQLite reads a file with a higher number but takes it as
// read-only, so that no save would ever land in it. Zero where the file is too short to hold it,
// as SQLite reads it.
unsigned WriteVersion(sqlite3* db) {
  sqlite3_file* file = nullptr;
  unsigned char version = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr ||
      file->pMethods->xRead(file, &version, 1, 18) != SQLITE_OK) {
    return 0;
  }
  return version;
}

}  // namespace

SqliteStore::Check SqliteStore::Failed(int rc, bool reading_schema) const {
  // Damage is what SQLite finds again at every look, for what the file holds: damaged pages or
  // no database at all; a size written in the file beyond what SQLite will allocate or hold
  // ("out of memory", "too big"); where a statement first reads the file's schema, a plain error
  // (a schema format newer than this SQLite knows, a collation or other name in the schema that
  // it does not know; elsewhere a plain error is our own SQL's). A store in memory has no access
  // rights to refuse it either: "unable to open" there comes from its content (a header cut
  // short). A lock, the disk or access rights may pass: the file is left where it is.
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
      return Check::Unreadable;
    case SQLITE_ERROR:
      return reading_schema ? Check::Unreadable : Check::Error;
    case SQLITE_CANTOPEN:
      return memory_ ? Check::Unreadable : Check::Error;
    default:
      return Check::Error;
  }
}

SqliteStore::Check SqliteStore::CheckSchema() {
  {
    // Cheap on a store of a few pages, and it finds a truncated file before anything trusts it.
    // The full check, not the quick one: an index out of step with its table lets a save add a
    // second row under a name instead of replacing the first, and the next start reads the old.
    Use check(Statement("PRAGMA integrity_check(1)"));
    if (!check) return Failed(sqlite3_errcode(db_), true);
    const int rc = check.Step();
    if (rc != SQLITE_ROW) return Failed(rc, true);
    // In a database whose text is UTF-16 (another tool's) the answer comes in UTF-16 as well, and
    // is not "ok": names are kept and compared as UTF-8 bytes, so that is no store of ours.
    if (check.ColumnBytes(0) != "ok") return Check::Unreadable;
  }
  // Read under the check's lock: a file that reads well but takes no write is no store of ours.
  if (WriteVersion(db_) > 2) return Check::Unreadable;
  std::int64_t version = 0;
  {
    Use pragma(Statement("PRAGMA user_version"));
    if (!pragma) return Failed(sqlite3_errcode(db_));
    const int rc = pragma.Step();
    if (rc != SQLITE_ROW) return Failed(rc);
    version = pragma.ColumnInt(0);
  }
  // Ours only when it holds our two tables exactly as we make them, their two unique indexes,
  // and nothing else but SQLite's statistics: a database with our table names and other
  // columns, constraints or triggers would fail every read or write later on.
  Use tables(Statement(
      "SELECT count(*),"
      " coalesce(sum(type = 'table' AND ((name = 'reg_keys' AND sql = ?1) OR"
      "                                  (name = 'reg_values' AND sql = ?2))), 0),"
      " coalesce(sum(type = 'index' AND sql IS NULL AND tbl_name IN ('reg_keys', 'reg_values')),"
      "          0),"
      " coalesce(sum(type = 'table' AND name LIKE 'sqlite\\_stat_' ESCAPE '\\'), 0) "
      "FROM sqlite_master"));
  if (!tables) return Failed(sqlite3_errcode(db_));
  tables.Text(1, kKeysTable).Text(2, kValuesTable);
  const int rc = tables.Step();
  if (rc != SQLITE_ROW) return Failed(rc);
  const std::int64_t objects = tables.ColumnInt(0);
  const std::int64_t tables_ours = tables.ColumnInt(1);
  const std::int64_t indexes_ours = tables.ColumnInt(2);
  const std::int64_t statistics = tables.ColumnInt(3);
  if (version == 0 && objects == 0) return Check::NoSchema;
  if (version == kSchemaVersion && tables_ours == 2 && indexes_ours == 2 &&
      objects == tables_ours + indexes_ours + statistics) {
    return Check::Ok;
  }
  // A newer schema, or somebody else's database.
  return Check::Unreadable;
}

bool SqliteStore::CreateSchema() {
  const std::string schema =
      std::string(kKeysTable) + ";" + kValuesTable + ";PRAGMA user_version = 1;";
  static_assert(kSchemaVersion == 1, "the schema text sets user_version");
  if (!Exec(schema.c_str())) return false;
  for (RegistryRoot root : kRegistryRoots) {
    Use insert(Statement("INSERT INTO reg_keys (id, parent, name) VALUES (?1, NULL, ?2)"));
    if (!insert) return false;
    insert.Int(1, static_cast<std::int64_t>(RootId(root))).Text(2, RegistryRootName(root));
    if (insert.Step() != SQLITE_DONE) return false;
  }
  return true;
}

// ---- The write transaction.

bool SqliteStore::BeginWrite() {
  if (in_transaction_) return true;
  if (broken_ || file_.empty()) return false;
  if (StartWrite()) return true;
  // The write is lost, so later ones must not land on their own: a save would otherwise keep
  // part of its figures (those written once a lock held elsewhere went away), and every later
  // write would wait out the busy timeout again.
  broken_ = true;
  return false;
}

bool SqliteStore::StartWrite() {
  // Found damaged when this session read it, the file may have been replaced since by another
  // instance or an import, which moved it aside and wrote a new store: it is moved aside only
  // once it is found damaged again, now.
  if (state_ == State::Unreadable) {
    CloseConnection();
    state_ = State::Unprobed;
  }
  // A save need not look at the file before it holds the lock: everything is checked under it.
  if (state_ == State::Unprobed && !db_ && !OpenConnection()) {
    state_ = TargetExists(file_) ? State::Unavailable : State::Absent;
  }

  // Twice at most: a file found damaged only once the lock is ours is moved aside and replaced.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (state_ == State::Unreadable) CloseConnection();
    // Where a symbolic link leads, looked up once for both the move and the creation: a damaged
    // target goes aside in its own folder, the new store is made in its place, and the link the
    // user keeps (into a folder of settings kept elsewhere, say) still leads to the store.
    std::string file = file_;
    if (!db_ && !memory_ && !FollowLinks(file_, file)) return false;
    if (state_ == State::Unreadable) {
      if (!MoveAside(file)) return false;
      state_ = State::Absent;
    }
    if (!db_) {
      const std::size_t slash = file_.rfind('/');
      if (!memory_ && slash != std::string::npos && slash > 0 &&
          !MakeFolders(file_.substr(0, slash))) {
        return false;
      }
      if (!memory_ && !CreateFilePrivately(file)) return false;
      if (!OpenConnection()) return false;
    }
    if (sqlite3_db_readonly(db_, "main") == 1) return false;
    sqlite3_busy_timeout(db_, kWriteBusyTimeoutMs);
    // The folder first: once it is private, nobody else can put a link in place of the file.
    // The journal SQLite makes takes the file's mode; one left by a crash is narrowed too.
    if (const std::size_t slash = file_.rfind('/');
        !memory_ && slash != std::string::npos && slash > 0) {
      KeepPrivate(file_.substr(0, slash), 0700, true);
    }
    if (!memory_ && !IsLink(file_)) {
      KeepPrivate(file_, 0600, false);
      KeepPrivate(file_ + "-journal", 0600, false);
    }
    // A rollback journal rather than WAL: a reader then never leaves -wal/-shm files behind, and
    // FULL syncs the journal before the file is touched, so a power cut keeps the old or the new.
    // Set for writing only: the pragma reads the schema, which while another program holds the
    // file waits out the busy timeout, and a start that only reads would wait twice.
    // IMMEDIATE takes the write lock now: a second instance saving at the same moment waits
    // here for the first to commit, instead of both reading and then failing to upgrade.
    if (!Exec("PRAGMA synchronous = FULL") ||
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      if (Failed(sqlite3_errcode(db_), true) == Check::Unreadable) {
        state_ = State::Unreadable;
        continue;
      }
      return false;
    }
    // Looked at again under the lock: another instance may have created, changed or replaced
    // the file since it was read.
    Check check = CheckSchema();
    if (check == Check::NoSchema) check = CreateSchema() ? Check::Ok : Check::Error;
    if (check == Check::Ok) check = LoadMirror();
    if (check == Check::Ok) {
      state_ = State::Ready;
      in_transaction_ = true;
      return true;
    }
    Exec("ROLLBACK");
    mirrored_ = false;
    if (check == Check::Error) return false;
    state_ = State::Unreadable;
  }
  return false;
}

void SqliteStore::NoteFailure() {
  if (in_transaction_ && sqlite3_get_autocommit(db_)) {
    in_transaction_ = false;
    broken_ = true;
    mirrored_ = false;
  }
}

bool SqliteStore::Commit() {
  if (!in_transaction_) {
    const bool ok = !broken_;
    broken_ = false;
    return ok;
  }
  in_transaction_ = false;
  if (Exec("COMMIT")) return true;
  // The journal still holds the old pages; rolling back leaves the file as it was.
  if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
  mirrored_ = false;
  return false;
}

void SqliteStore::Rollback() {
  if (in_transaction_) {
    Exec("ROLLBACK");
    mirrored_ = false;
  }
  in_transaction_ = false;
  broken_ = false;
}

// ---- A damaged file moved aside.

namespace {

// The turn to move a damaged store aside: a lock on its folder, held while the file there is
// looked at and moved. Two programs that found the store damaged at the same moment would
// otherwise both move "it" aside, the second the new store the first had just written.
class AsideTurn {
 public:
  explicit AsideTurn(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    // As long as a save waits for the store's lock: nobody holds this one for more than a move.
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteBusyTimeoutMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return;  // a file system without such locks
      if (std::chrono::steady_clock::now() > give_up) {
        timed_out_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~AsideTurn() {
    if (fd_ >= 0) ::close(fd_);  // and with it the lock
  }
  AsideTurn(const AsideTurn&) = delete;
  AsideTurn& operator=(const AsideTurn&) = delete;

  // Another program held the turn past the wait. A folder this user may write to but not read
  // (mode 0300), or one on a file system without such locks, gives no turn: the move goes on
  // without it, as it did before there were turns.
  bool TimedOut() const { return timed_out_; }

 private:
  int fd_;
  bool timed_out_ = false;
};

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace

// A store in memory has no place to keep damaged content aside: it is dropped, once no other
// connection reads or writes it.
bool SqliteStore::DropMemory() {
  sqlite3* db = nullptr;
  sqlite3_file* file = nullptr;
  bool dropped = false;
  if (sqlite3_open_v2(MemoryUri(file_).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                      nullptr) == SQLITE_OK &&
      sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
      file->pMethods && file->pMethods->xLock(file, SQLITE_LOCK_SHARED) == SQLITE_OK) {
    dropped = file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK &&
              file->pMethods->xTruncate(file, 0) == SQLITE_OK;
    file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
  }
  sqlite3_close_v2(db);
  return dropped;
}

bool SqliteStore::StillDamaged() {
  if (!OpenConnection()) return false;
  const Check check = CheckAndLoad();
  CloseConnection();
  mirrored_ = false;
  return check == Check::Unreadable;
}

bool SqliteStore::MoveAside(const std::string& file) {
  if (memory_) return DropMemory();
  const AsideTurn turn(FolderOf(file));
  if (turn.TimedOut()) return false;
  // Found damaged before this turn came: another program may have moved it aside since and
  // written a new store in its place, which stays. Nothing to move then: the write opens what
  // is there now.
  if (!StillDamaged()) return true;
  const std::string stamp = file + ".unreadable-" + UtcStamp();
  std::string target = stamp;
  for (int n = 2; EntryExists(target); ++n) {
    if (n > 99) return false;
    target = stamp + "-" + std::to_string(n);
  }
  if (std::rename(file.c_str(), target.c_str()) != 0 && errno != ENOENT) return false;
  // A journal or WAL beside the file belongs to it; left here it would be played into the new
  // store. SQLite keeps them beside the file a link leads to, not beside the link.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string companion = file + suffix;
    if (EntryExists(companion) && std::rename(companion.c_str(), (target + suffix).c_str()) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace wortwise
