// The store file: where it lives, its modes, and that no crash, race, damaged file or full disk
// loses what a user saved.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "registry/Registry.h"
#include "registry/RegistryStore.h"
#include "tests/support/StoreFixture.h"

namespace wortwise::testing {
namespace {

// The store's own verdict on the file, independent of TRegistry.
bool IntegrityOk(const std::string& db) {
  sqlite3* handle = nullptr;
  bool ok = sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  sqlite3_stmt* stmt = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
       sqlite3_step(stmt) == SQLITE_ROW &&
       std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return ok;
}

using StoreFiles = StoreFixture;

TEST_F(StoreFiles, ReadingNeverCreatesTheFileOrItsFolder) {
  {
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
    EXPECT_TRUE(registry.OpenKey("", false)) << "the root is always there";
    EXPECT_FALSE(registry.ValueExists("OG"));
    EXPECT_EQ(registry.ReadString("OG"), "");
    EXPECT_TRUE(registry.SubKeyNames().empty());
    EXPECT_FALSE(registry.DeleteKey("Software"));
    EXPECT_FALSE(registry.DeleteValue("OG"));
  }
  EXPECT_EQ(LoadAll(), Repeated("<missing>"));
  EXPECT_FALSE(PathExists(config_));
}

TEST_F(StoreFiles, TheFirstWriteCreatesAPrivateFolderAndFile) {
  const mode_t old_mask = ::umask(0);  // the modes must not depend on the caller's umask
  const bool saved = SaveAll("1");
  ::umask(old_mask);
  ASSERT_TRUE(saved);
  EXPECT_EQ(FileMode(config_), 0700u);
  EXPECT_EQ(FileMode(folder_), 0700u);
  EXPECT_EQ(FileMode(db_), 0600u);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"})
      << "no journal is left behind";
  EXPECT_EQ(LoadAll(), Repeated("1"));
}

TEST_F(StoreFiles, ASaveTakesOthersAccessAwayFromTheFolderFileAndJournal) {
  ASSERT_TRUE(SaveAll("1"));
  // As a copy or a backup may leave them, or a user who shared them by mistake.
  ::chmod(folder_.c_str(), 0777);
  ::chmod(db_.c_str(), 0644);
  const mode_t old_mask = ::umask(0);
  {
    TRegistry registry;
    const RememberedItem& boil_time = RememberedItems().front();
    ASSERT_TRUE(registry.OpenKey(boil_time.key, true));
    registry.WriteString(boil_time.name, "2");
    // The save is under way: its journal holds the figures it replaces.
    EXPECT_EQ(FileMode(folder_), 0700u);
    EXPECT_EQ(FileMode(db_), 0600u);
    EXPECT_EQ(FileMode(db_ + "-journal"), 0600u);
  }
  ::umask(old_mask);
  EXPECT_EQ(FileMode(db_), 0600u);
  EXPECT_EQ(LoadAll().at(RememberedItems().front().box), "2");
}

TEST_F(StoreFiles, ALinkToAStoreElsewhereIsFollowedAndItsTargetLeftAsItIs) {
  // Settings kept in a synced folder, shared with the user's group on purpose.
  UseFreshStore("synced");
  ASSERT_TRUE(SaveAll("1"));
  const std::string target = db_;
  ::chmod(folder_.c_str(), 0750);
  ::chmod(target.c_str(), 0640);
  UseFreshStore("config");
  ASSERT_TRUE(std::filesystem::create_directories(folder_));
  ASSERT_EQ(::symlink(target.c_str(), db_.c_str()), 0);

  EXPECT_EQ(LoadAll(), Repeated("1"));
  EXPECT_TRUE(SaveAll("2"));
  EXPECT_EQ(LoadAll(), Repeated("2"));
  EXPECT_TRUE(std::filesystem::is_symlink(db_)) << "the link stays a link";
  EXPECT_EQ(FileMode(target), 0640u);
  EXPECT_EQ(FileMode(root_ + "/synced/wortwise"), 0750u);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"});
  EXPECT_EQ(TRegistry().StoreProblem(), "") << "nothing to say about it";
}

TEST_F(StoreFiles, APathThatIsNotAFileIsNeitherReadNorWrittenNorMoved) {
  const struct {
    const char* what;
    std::function<void(const std::string& db)> make;
  } cases[] = {
      {"a link to /dev/null",
       [](const std::string& db) { ASSERT_EQ(::symlink("/dev/null", db.c_str()), 0); }},
      {"a link to itself",
       [](const std::string& db) { ASSERT_EQ(::symlink("registry.db", db.c_str()), 0); }},
      {"a link to its own folder",
       [](const std::string& db) { ASSERT_EQ(::symlink(".", db.c_str()), 0); }},
      {"a folder", [](const std::string& db) { std::filesystem::create_directory(db); }},
  };
  const bool had_device_journal = PathExists("/dev/null-journal");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    c.make(db_);
    EXPECT_EQ(LoadAll(), Repeated("<missing>"));
    EXPECT_FALSE(SaveAll("1"));
    EXPECT_EQ(TRegistry().StoreProblem(),
              db_ + " is not a regular file; the figures are neither read from it nor saved to it");
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"})
        << "nothing made beside it, nothing moved aside";
    if (!had_device_journal) {
      EXPECT_FALSE(PathExists("/dev/null-journal")) << "nothing made beside its target";
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(db_)) << "left as it was";
}

struct PlaceCase {
  const char* what;
  const char* xdg_config_home;  // nullptr: unset
  const char* home;             // nullptr: unset; "<root>": the test's folder
  const char* store;            // below the test's folder; nullptr: no place
  const char* problem;          // why there is no place
};

TEST_F(StoreFiles, TheStoreLivesUnderAnAbsoluteXdgConfigHomeOrHomeOrNowhere) {
  const PlaceCase cases[] = {
      {"HOME alone", nullptr, "<root>", "/.config/wortwise/registry.db", ""},
      {"a relative XDG_CONFIG_HOME is ignored", "config", "<root>", "/.config/wortwise/registry.db",
       ""},
      {"a relative HOME is ignored too", nullptr, "brewing", nullptr,
       "the store has no place: HOME (brewing) is not an absolute path, and XDG_CONFIG_HOME does "
       "not name one either"},
      {"both relative", "config", ".", nullptr,
       "the store has no place: HOME (.) is not an absolute path, and XDG_CONFIG_HOME does not "
       "name one either"},
      {"neither", nullptr, "", nullptr,
       "the store has no place: neither XDG_CONFIG_HOME nor HOME is set to an absolute path"},
  };
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  const std::filesystem::path saved_folder = std::filesystem::current_path();
  // A relative path would be taken from here: nothing may appear in it.
  const std::string here = root_ + "/here";
  std::filesystem::create_directory(here);
  std::filesystem::current_path(here);
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_ + "/.config");
    if (c.xdg_config_home) {
      ::setenv("XDG_CONFIG_HOME", c.xdg_config_home, 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    const std::string home_value = std::string(c.home) == "<root>" ? root_ : c.home;
    ::setenv("HOME", home_value.c_str(), 1);
    if (c.store) {
      EXPECT_EQ(DefaultRegistryStoreLocation(), root_ + c.store);
      EXPECT_TRUE(SaveAll("home"));
      EXPECT_TRUE(PathExists(root_ + c.store));
      EXPECT_EQ(LoadAll(), Repeated("home"));
    } else {
      // No place: nothing is found and nothing can be saved, and the tool can say why.
      EXPECT_EQ(DefaultRegistryStoreLocation(), "");
      EXPECT_EQ(LoadAll(), Repeated("<missing>"));
      EXPECT_FALSE(SaveAll("nowhere"));
      TRegistry registry;
      EXPECT_FALSE(registry.OpenKey("Software", true));
      EXPECT_EQ(registry.StoreProblem(), c.problem);
    }
    EXPECT_EQ(FolderEntries(here), std::vector<std::string>{});
  }
  std::filesystem::current_path(saved_folder);
  ::setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(StoreFiles, AKillDuringASaveLeavesOneCompleteSet) {
  // Each child completes a save, then starts the next and stops after writing `written` of the
  // window's figures, where it is killed: at every point of a save, before its commit. With all
  // of them written it goes on to commit and is killed as soon as it says so, inside the commit
  // or just after it.
  ASSERT_TRUE(SaveAll("0"));
  std::mt19937 random(20240611);
  const std::vector<RememberedItem>& items = RememberedItems();
  const int count = static_cast<int>(items.size());
  std::uniform_int_distribution<int> point(0, count);
  long round = 0;
  for (int kill = 1; kill <= 40; ++kill) {
    const int written = point(random);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      ::close(report[0]);
      const long done = std::atol(LoadAll().begin()->second.c_str()) + 1;
      if (!SaveAll(std::to_string(done))) ::_exit(1);
      const std::string text = std::to_string(done + 1);
      TRegistry registry;
      for (int item = 0; item < count; ++item) {
        if (item == written) {
          (void)!::write(report[1], "k", 1);
          ::pause();
        }
        registry.CloseKey();
        if (registry.OpenKey(items[item].key, true)) {
          registry.WriteString(items[item].name, text);
        }
      }
      (void)!::write(report[1], "k", 1);
      registry.Commit();
      ::pause();
    }
    ::close(report[1]);
    char byte;
    const bool reached = ::read(report[0], &byte, 1) == 1;
    ::close(report[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(written) + " figures");
    ASSERT_TRUE(reached) << "the child ended before the point of its kill";
    ASSERT_TRUE(WIFSIGNALED(status));

    const BoxTexts texts = LoadAll();
    const std::string& first = texts.begin()->second;
    ASSERT_EQ(texts, Repeated(first)) << "a save was cut in half";
    const long now = std::atol(first.c_str());
    ++round;  // the save the child completed
    if (written == count && now == round + 1) {
      ++round;  // the kill came after the commit
    }
    ASSERT_EQ(now, round) << "the completed save, and nothing of the killed one before its commit";
  }
  EXPECT_TRUE(IntegrityOk(db_));
  ASSERT_TRUE(SaveAll("after"));
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"})
      << "a journal left by a kill goes with the next save";
}

TEST_F(StoreFiles, TwoInstancesSavingAtOnceBothLandAndLoadsSeeWholeSets) {
  ASSERT_TRUE(SaveAll("start"));
  int go[2], stop[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(stop), 0);
  constexpr int kRounds = 15;
  std::vector<pid_t> writers;
  for (const char* who : {"A", "B"}) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);  // a child that hangs must not hang the test run
      ::close(go[1]);
      ::close(stop[0]);
      ::close(stop[1]);
      char byte;
      (void)!::read(go[0], &byte, 1);  // both start when the pipe closes
      int failures = 0;
      for (int round = 1; round <= kRounds; ++round) {
        if (!SaveAll(std::string(who) + std::to_string(round))) ++failures;
      }
      ::_exit(failures);
    }
    writers.push_back(child);
  }
  // A third instance starting up meanwhile: every load it makes shows one save's figures.
  std::fflush(nullptr);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::alarm(60);
    ::close(go[0]);
    ::close(go[1]);
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char byte;
    while (::read(stop[0], &byte, 1) < 0) {
      const BoxTexts texts = LoadAll();
      if (texts != Repeated(texts.begin()->second)) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t child : writers) {
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
  }
  ::close(stop[0]);
  ::close(stop[1]);
  int status = 0;
  ::waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a load saw two saves mixed";

  const BoxTexts texts = LoadAll();
  EXPECT_TRUE(texts == Repeated("A" + std::to_string(kRounds)) ||
              texts == Repeated("B" + std::to_string(kRounds)))
      << ::testing::PrintToString(texts);
  EXPECT_TRUE(IntegrityOk(db_));
}

struct DamageCase {
  const char* what;
  void (*damage)(const std::string& db);
};

void Garbage(const std::string& db) { WriteBytes(db, std::string(6000, 'x') + "not a store"); }

void Truncated(const std::string& db) {
  const std::string bytes = ReadBytes(db);
  WriteBytes(db, bytes.substr(0, bytes.size() / 2));
}

// Runs SQL on the store file with a connection of its own, as another tool would.
void RunSql(const std::string& db, const char* sql) {
  sqlite3* handle = nullptr;
  sqlite3_open(db.c_str(), &handle);
  sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
  sqlite3_close(handle);
}

void Newer(const std::string& db) { RunSql(db, "PRAGMA user_version = 2"); }

void Foreign(const std::string& db) {
  std::filesystem::remove(db);
  RunSql(db, "CREATE TABLE recipes (name TEXT)");
}

void LookAlike(const std::string& db) {
  std::filesystem::remove(db);
  RunSql(db,
         "CREATE TABLE reg_keys (id INTEGER PRIMARY KEY, parent INTEGER, label TEXT);"
         "CREATE TABLE reg_values (key_id INTEGER, name TEXT, value TEXT);"
         "PRAGMA user_version = 1");
}

// One byte of the file's header: a bit gone wrong there, or another tool's doing.
void SetHeaderByte(const std::string& db, std::size_t offset, char value) {
  std::string bytes = ReadBytes(db);
  bytes.at(offset) = value;
  WriteBytes(db, bytes);
}

// Byte 18: the file format a writer must know. SQLite still reads the file, but writes nothing.
void WritableOnlyByANewerSqlite(const std::string& db) { SetHeaderByte(db, 18, 3); }

// Bytes 44-47: the schema format, 4 at most.
void NewerSchemaFormat(const std::string& db) { SetHeaderByte(db, 47, 5); }

// The schema's text names a collation SQLite does not know: every statement on the tables fails
// with a plain error.
void UnknownCollation(const std::string& db) {
  std::string bytes = ReadBytes(db);
  for (std::size_t at = bytes.find("NOCASE"); at != std::string::npos;
       at = bytes.find("NOCASE", at)) {
    bytes[at + 5] = 'X';
  }
  WriteBytes(db, bytes);
}

// Every value's name held as a blob, as another tool may write it: read by its letters, it is not
// the name the table's unique index finds.
void NamesAsBlobs(const std::string& db) {
  RunSql(db, "UPDATE reg_values SET name = CAST(name AS BLOB)");
}

// A type number beyond 32 bits, whose low bits say "text".
void TypeBeyond32Bits(const std::string& db) {
  RunSql(db, "UPDATE reg_values SET type = type + 4294967296");
}

// Our tables in a database whose text is UTF-16, as another tool may make it.
void InUtf16(const std::string& db) {
  std::filesystem::remove(db);
  RunSql(db,
         "PRAGMA encoding = 'UTF-16le';"
         "CREATE TABLE reg_keys (  id INTEGER PRIMARY KEY,  parent INTEGER REFERENCES "
         "reg_keys(id) ON DELETE CASCADE,  name TEXT NOT NULL COLLATE NOCASE,  UNIQUE "
         "(parent, name));"
         "CREATE TABLE reg_values (  key_id INTEGER NOT NULL REFERENCES reg_keys(id) ON "
         "DELETE CASCADE,  name TEXT NOT NULL COLLATE NOCASE,  type INTEGER NOT NULL,  "
         "data BLOB NOT NULL,  UNIQUE (key_id, name));"
         "PRAGMA user_version = 1");
}

using UnreadableStore = StoreFixture;

TEST_F(UnreadableStore, IsReadAsEmptyLeftAloneAndMovedAsideAtTheFirstWrite) {
  const DamageCase cases[] = {
      {"not a database", Garbage},
      {"truncated", Truncated},
      {"from a newer program", Newer},
      {"another program's database", Foreign},
      {"a database with our table names and other columns", LookAlike},
      {"a file format only a newer SQLite may write", WritableOnlyByANewerSqlite},
      {"a schema format newer than SQLite knows", NewerSchemaFormat},
      {"a collation in the schema that SQLite does not know", UnknownCollation},
      {"names held as blobs", NamesAsBlobs},
      {"a type number beyond 32 bits", TypeBeyond32Bits},
      {"a database in UTF-16", InUtf16},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    // A store with a few keys' worth of pages, so that cutting it in half damages a table.
    {
      TRegistry registry;
      for (int key = 0; key < 40; ++key) {
        ASSERT_TRUE(registry.OpenKey("\\Software\\Key " + std::to_string(key), true));
        registry.WriteString("Value", std::string(300, 'v'));
      }
    }
    ASSERT_TRUE(SaveAll("old"));
    c.damage(db_);
    const std::string damaged = ReadBytes(db_);

    EXPECT_EQ(LoadAll(), Repeated("<missing>"));
    {
      TRegistry registry;
      EXPECT_FALSE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
      EXPECT_EQ(registry.StoreProblem(),
                db_ +
                    " is damaged or was written by a newer program; the next change moves it "
                    "aside");
    }
    EXPECT_TRUE(ReadBytes(db_) == damaged) << "reading changed the file";
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"});

    ASSERT_TRUE(SaveAll("new"));
    const std::vector<std::string> entries = FolderEntries(folder_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "registry.db");
    // registry.db.unreadable-YYYYMMDDTHHMMSSZ
    EXPECT_EQ(entries[1].size(), std::string("registry.db.unreadable-20250101T000000Z").size());
    EXPECT_EQ(entries[1].rfind("registry.db.unreadable-", 0), 0u);
    EXPECT_EQ(entries[1][31], 'T');
    EXPECT_EQ(entries[1].back(), 'Z');
    EXPECT_TRUE(ReadBytes(folder_ + "/" + entries[1]) == damaged)
        << "the old file was kept as it was";
    EXPECT_EQ(LoadAll(), Repeated("new"));
    EXPECT_EQ(FileMode(db_), 0600u);
  }
}

TEST_F(UnreadableStore, OneReplacedSinceItWasFoundDamagedIsWrittenNotMovedAside) {
  ASSERT_TRUE(SaveAll("old"));
  Garbage(db_);
  TRegistry window;  // a session that started on the damaged file
  EXPECT_FALSE(window.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
  ASSERT_FALSE(window.StoreProblem().empty());
  // Meanwhile another instance's save moves the damaged file aside and writes a new store.
  ASSERT_TRUE(SaveAll("other"));
  ASSERT_EQ(FolderEntries(folder_).size(), 2u);

  ASSERT_TRUE(window.OpenKey("Software\\Quorvik\\Wortwise\\Later", true));
  window.WriteString("Note", "kept");
  ASSERT_TRUE(window.Commit());
  EXPECT_EQ(FolderEntries(folder_).size(), 2u) << "the new store was moved aside as damaged";
  EXPECT_EQ(LoadAll(), Repeated("other"));
  TRegistry reader;
  ASSERT_TRUE(reader.OpenKey("Software\\Quorvik\\Wortwise\\Later", false));
  EXPECT_EQ(reader.ReadString("Note"), "kept");
}

TEST_F(UnreadableStore, ItsJournalGoesAsideWithItByteForByte) {
  ASSERT_TRUE(SaveAll("old"));
  Garbage(db_);
  // A journal whose first byte is zero is no hot journal: reads leave it alone, but a new store
  // beside it would delete it at the first save.
  const std::string journal = std::string(1, '\0') + std::string(700, 'j') + "kept";
  WriteBytes(db_ + "-journal", journal);
  EXPECT_EQ(LoadAll(), Repeated("<missing>"));

  ASSERT_TRUE(SaveAll("new"));
  const std::vector<std::string> entries = FolderEntries(folder_);
  ASSERT_EQ(entries.size(), 3u) << ::testing::PrintToString(entries);
  EXPECT_EQ(entries[0], "registry.db") << "no journal beside the new store";
  EXPECT_EQ(entries[1].rfind("registry.db.unreadable-", 0), 0u);
  EXPECT_EQ(entries[2], entries[1] + "-journal");
  EXPECT_TRUE(ReadBytes(folder_ + "/" + entries[2]) == journal);
  EXPECT_EQ(LoadAll(), Repeated("new"));
}

// A symbolic link in the journal's place, its target missing, goes aside with the damaged store
// too: left there, it would fail every save into the new store, SQLite making no journal there.
TEST_F(UnreadableStore, ADanglingLinkInPlaceOfItsJournalGoesAsideWithIt) {
  ASSERT_TRUE(SaveAll("old"));
  Garbage(db_);
  const std::string elsewhere = root_ + "/elsewhere-journal";
  ASSERT_EQ(::symlink(elsewhere.c_str(), (db_ + "-journal").c_str()), 0);

  ASSERT_TRUE(SaveAll("new"));
  const std::vector<std::string> entries = FolderEntries(folder_);
  ASSERT_EQ(entries.size(), 3u) << ::testing::PrintToString(entries);
  EXPECT_EQ(entries[0], "registry.db");
  EXPECT_EQ(entries[2], entries[1] + "-journal");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "/" + entries[2]));
  EXPECT_FALSE(PathExists(elsewhere));
  EXPECT_EQ(LoadAll(), Repeated("new"));
}

// Settings kept in a folder of their own, the store linked into place from there: a damaged
// target goes aside in its own folder, and the new store is made where the link leads, as it is
// where the target was missing.
TEST_F(StoreFiles, ALinkStaysAndLeadsToTheNewStoreWhenItsTargetIsDamagedOrMissing) {
  const struct {
    const char* what;
    bool damaged;  // else there is no target
  } cases[] = {{"a damaged target", true}, {"no target", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_ + "/dotfiles");
    std::filesystem::remove_all(root_ + "/config");
    UseFreshStore("dotfiles");
    const std::string target_folder = folder_;
    const std::string target = db_;
    ASSERT_TRUE(SaveAll("old"));
    const std::string journal = std::string(1, '\0') + "the damaged store's journal";
    if (c.damaged) {
      Garbage(target);
      WriteBytes(target + "-journal", journal);
    } else {
      std::filesystem::remove(target);
    }
    const std::string damaged = c.damaged ? ReadBytes(target) : "";
    UseFreshStore("config");
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
    // Relative, as tools that manage such folders make them: read from the link's own folder.
    const std::string link = "../../dotfiles/wortwise/registry.db";
    ASSERT_EQ(::symlink(link.c_str(), db_.c_str()), 0);

    EXPECT_EQ(LoadAll(), Repeated("<missing>"));
    EXPECT_EQ(TRegistry().StoreProblem(),
              c.damaged ? db_ +
                              " is damaged or was written by a newer program; the next change "
                              "moves it aside"
                        : "");
    ASSERT_TRUE(SaveAll("new"));
    EXPECT_EQ(LoadAll(), Repeated("new"));
    EXPECT_TRUE(std::filesystem::is_symlink(db_));
    std::error_code no_link;
    EXPECT_EQ(std::filesystem::read_symlink(db_, no_link).string(), link) << "the link as it was";
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"});
    EXPECT_EQ(FileMode(target), 0600u);
    const std::vector<std::string> entries = FolderEntries(target_folder);
    if (!c.damaged) {
      EXPECT_EQ(entries, std::vector<std::string>{"registry.db"});
      continue;
    }
    ASSERT_EQ(entries.size(), 3u) << ::testing::PrintToString(entries);
    EXPECT_EQ(entries[0], "registry.db");
    EXPECT_EQ(entries[1].rfind("registry.db.unreadable-", 0), 0u);
    EXPECT_EQ(entries[2], entries[1] + "-journal");
    EXPECT_TRUE(ReadBytes(target_folder + "/" + entries[1]) == damaged);
    EXPECT_TRUE(ReadBytes(target_folder + "/" + entries[2]) == journal);
  }
}

// A link that leads on to another link, as a folder of settings linked in from elsewhere may hold
// one: each relative target is read from its own link's folder, and the chain is followed as far
// as the system follows one path (40 links), no further.
TEST_F(StoreFiles, AChainOfLinksIsFollowedLinkByLinkUpToTheSystemsLimit) {
  struct Link {
    std::string path;    // below the test's folder
    std::string target;  // as the link holds it
  };
  // db_ and then `more` (at least one) links in chain/, the last leading to dotfiles/registry.db.
  const auto chain = [](int more) {
    std::vector<Link> links{{"config/wortwise/registry.db", "../../chain/1"}};
    for (int i = 1; i <= more; ++i) {
      links.push_back({"chain/" + std::to_string(i), std::to_string(i + 1)});
    }
    links.back().target = "../dotfiles/registry.db";
    return links;
  };
  const struct {
    const char* what;
    std::vector<Link> links;
    bool followed;  // else the path names no file: nothing is read, written or made
  } cases[] = {
      {"two relative links in different folders",
       {{"config/wortwise/registry.db", "../../mid/link.db"},
        {"mid/link.db", "../dotfiles/registry.db"}},
       true},
      {"40 links, as many as the system follows", chain(39), true},
      {"41 links, one more than the system follows", chain(40), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"config", "mid", "chain", "dotfiles"}) {
      std::filesystem::remove_all(root_ + "/" + folder);
      ASSERT_TRUE(std::filesystem::create_directories(root_ + "/" + folder));
    }
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
    for (const Link& link : c.links) {
      ASSERT_EQ(::symlink(link.target.c_str(), (root_ + "/" + link.path).c_str()), 0);
    }
    const std::string store = root_ + "/dotfiles/registry.db";

    EXPECT_EQ(LoadAll(), Repeated("<missing>"));
    EXPECT_EQ(SaveAll("new"), c.followed);
    EXPECT_EQ(LoadAll(), Repeated(c.followed ? "new" : "<missing>"));
    EXPECT_EQ(FolderEntries(root_ + "/dotfiles"),
              c.followed ? std::vector<std::string>{"registry.db"} : std::vector<std::string>{});
    if (c.followed) {
      EXPECT_EQ(FileMode(store), 0600u);
    }
    EXPECT_EQ(TRegistry().StoreProblem(),
              c.followed ? ""
                         : db_ +
                               " is not a regular file; the figures are neither read from it "
                               "nor saved to it");
    for (const Link& link : c.links) {
      std::error_code no_link;
      EXPECT_EQ(std::filesystem::read_symlink(root_ + "/" + link.path, no_link).string(),
                link.target)
          << link.path << " as it was";
    }
  }
}

// Saving into a store that cannot be written must fail, as a failed save, and keep the old file.
struct LockedCase {
  const char* what;
  unsigned folder_mode;
  unsigned file_mode;
  long file_size_limit;  // RLIMIT_FSIZE in bytes, 0 for none: a disk that is full
};

using UnwritableStore = StoreFixture;

TEST_F(UnwritableStore, FailsTheSaveAndKeepsTheOldFile) {
  const LockedCase cases[] = {
      {"read-only folder", 0500, 0600, 0},
      {"read-only folder and file", 0500, 0400, 0},
      {"full disk", 0700, 0600, 64 * 1024},
  };
  constexpr int kSkip = 77;
  for (const LockedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(SaveAll("old"));
    const std::string before = ReadBytes(db_);
    // Root ignores permission bits: the attempt runs as an ordinary user.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(config_.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chown(db_.c_str(), 65534, 65534), 0);
    }
    ::chmod(db_.c_str(), c.file_mode);
    ::chmod(folder_.c_str(), c.folder_mode);

    const int code = RunInChild([&] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return kSkip;
      // A temporary folder under a private home cannot be reached by that user at all.
      if (::access(folder_.c_str(), X_OK) != 0) return kSkip;
      if (LoadAll() != Repeated("old")) return 2;  // the old figures must still load
      if (c.file_size_limit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(c.file_size_limit),
                           static_cast<rlim_t>(c.file_size_limit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kSkip;
      }
      TRegistry registry;
      bool failed = false;
      for (int key = 0; key < 6; ++key) {
        registry.CloseKey();
        if (!registry.OpenKey("Software\\Quorvik\\Wortwise\\Big " + std::to_string(key), true)) {
          failed = true;
          continue;
        }
        for (int value = 0; value < 4; ++value) {
          try {
            registry.WriteString("Value " + std::to_string(value), std::string(20000, 'n'));
          } catch (const ERegistryException& e) {
            if (std::string(e.what()) !=
                "Failed to set data for 'Value " + std::to_string(value) + "'") {
              return 3;
            }
            failed = true;
          }
        }
      }
      if (!registry.Commit()) failed = true;
      return failed ? 0 : 4;
    });
    if (code == kSkip) {
      GTEST_SKIP() << "cannot act as an unprivileged user (uid 65534) on " << folder_
                   << " here; set TMPDIR to a folder that user can reach";
    }
    EXPECT_EQ(code, 0) << "2: old figures unreadable, 3: wrong message, 4: the save succeeded";

    ::chmod(folder_.c_str(), 0700);
    ::chmod(db_.c_str(), 0600);
    EXPECT_TRUE(ReadBytes(db_) == before) << "the old file changed";
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"});
    EXPECT_EQ(LoadAll(), Repeated("old"));
    EXPECT_TRUE(IntegrityOk(db_));
  }
}

}  // namespace
}  // namespace wortwise::testing
