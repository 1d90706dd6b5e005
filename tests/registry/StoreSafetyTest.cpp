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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "registry/Registry.h"
#include "registry/RegistryStore.h"
#include "tests/registry/StoreFixture.h"

namespace wortwise::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Repeated(const std::string& text) {
  return std::vector<std::string>(std::size(kWortwiseItems), text);
}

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

TEST_F(StoreFiles, TheStoreLivesUnderHomeWithoutXdgConfigHome) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(DefaultRegistryStoreLocation(), root_ + "/.config/wortwise/registry.db");
  EXPECT_TRUE(SaveAll("home"));
  EXPECT_TRUE(PathExists(root_ + "/.config/wortwise/registry.db"));

  // With neither, there is no place: nothing is found and nothing can be saved.
  ::setenv("HOME", "", 1);
  EXPECT_EQ(DefaultRegistryStoreLocation(), "");
  EXPECT_EQ(LoadAll(), Repeated("<missing>"));
  EXPECT_FALSE(SaveAll("nowhere"));
  TRegistry registry;
  EXPECT_FALSE(registry.OpenKey("Software", true));

  ::setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(StoreFiles, AKillDuringASaveLeavesOneCompleteSet) {
  // Kills are spread over about three saves' time, however fast this disk syncs today.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(SaveAll("0"));
  const auto save_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<long> delay(0, 3 * save_time.count() + 2000);
  long last_round = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int kills = 0;
  for (; kills < 30 && std::chrono::steady_clock::now() < deadline; ++kills) {
    // Each child continues the rounds from what it finds, so rounds only grow.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      long round = std::atol(LoadAll()[0].c_str());
      while (true) SaveAll(std::to_string(++round));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::vector<std::string> texts = LoadAll();
    SCOPED_TRACE("after kill " + std::to_string(kills + 1));
    ASSERT_EQ(texts, Repeated(texts[0])) << "a save was cut in half";
    const long round = std::atol(texts[0].c_str());
    ASSERT_GE(round, last_round);
    last_round = round;
  }
  EXPECT_TRUE(IntegrityOk(db_));
  EXPECT_GT(last_round, 0) << "the children never finished a save; the test proves nothing";
  RecordProperty("kills", kills);
  RecordProperty("rounds", static_cast<int>(last_round));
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
      const std::vector<std::string> texts = LoadAll();
      if (texts != Repeated(texts[0])) ::_exit(1);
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

  const std::vector<std::string> texts = LoadAll();
  EXPECT_TRUE(texts == Repeated("A" + std::to_string(kRounds)) ||
              texts == Repeated("B" + std::to_string(kRounds)))
      << texts[0] << " ... " << texts[18];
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

void SetUserVersion(const std::string& db, const char* sql) {
  sqlite3* handle = nullptr;
  sqlite3_open(db.c_str(), &handle);
  sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
  sqlite3_close(handle);
}

void Newer(const std::string& db) { SetUserVersion(db, "PRAGMA user_version = 2"); }

void Foreign(const std::string& db) {
  std::filesystem::remove(db);
  SetUserVersion(db, "CREATE TABLE recipes (name TEXT)");
}

using UnreadableStore = StoreFixture;

TEST_F(UnreadableStore, IsReadAsEmptyLeftAloneAndMovedAsideAtTheFirstWrite) {
  const DamageCase cases[] = {
      {"not a database", Garbage},
      {"truncated", Truncated},
      {"from a newer program", Newer},
      {"another program's database", Foreign},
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
