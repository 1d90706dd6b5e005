// The window's remembered figures when the store's disk fills up, turns read-only, or is held by
// another program, and when a box holds a megabyte: the program goes on, and the figures saved
// before stay readable. The store's waits for a lock are counted on the faulty disk's clock,
// never waited out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "registry/Registry.h"
#include "tests/faults/FaultyDisk.h"
#include "tests/support/StoreFixture.h"

namespace wortwise::testing {
namespace {

namespace fs = std::filesystem;
// The remembered boxes' texts, by box name.
using Figures = BoxTexts;

// One figure per remembered box, different from box to box and from one set to the next.
Figures Set(int set) {
  Figures figures;
  int box = 0;
  for (const RememberedItem& item : RememberedItems()) {
    figures[item.box] = std::to_string(set * 100 + box++);
  }
  return figures;
}

// The store of the test's own (StoreFixture), on a small file system of its own where a test
// asks for one, and the error box's texts caught.
class StoreFault : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    SetErrorDisplay(
        [this](const std::string&, const std::string& text) { shown_.push_back(text); });
  }

  void TearDown() override {
    SetErrorDisplay(nullptr);
    if (mounted_) ::umount2(config_.c_str(), MNT_DETACH);
    StoreFixture::TearDown();
  }

  static TEdit* Box(TFormWortwiseMain& form, const std::string& name) {
    return dynamic_cast<TEdit*>(form.FindComponent(name));
  }
  // What the remembered boxes show.
  static Figures Shown(TFormWortwiseMain& form) {
    Figures figures;
    for (const RememberedItem& item : RememberedItems()) {
      figures[item.box] = Box(form, item.box)->Text();
    }
    return figures;
  }
  // Typed into the remembered boxes, in the order of the window's items.
  static void Type(TFormWortwiseMain& form, const Figures& figures) {
    for (const RememberedItem& item : RememberedItems()) {
      Box(form, item.box)->UserEdit(figures.at(item.box));
    }
  }

  // A run of the program: started, the figures typed, the window closed.
  static void Run(const Figures& typed) {
    std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
    Type(*form, typed);
    form->Close();
  }
  static Figures Restored() { return Shown(*CreateMainForm()); }

  bool IntegrityOk() const {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* check = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
         sqlite3_step(check) == SQLITE_ROW &&
         std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    sqlite3_close(db);
    return ok;
  }

  // The configuration folder on a file system of its own, `size` bytes large, in a private
  // mount namespace so that nothing outside this test sees it. False where mounting is not
  // allowed.
  bool MountSmallDisk(const char* size) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return false;
    }
    fs::create_directories(config_);
    const std::string options = std::string("size=") + size + ",mode=0700";
    if (::mount("wortwise-faults", config_.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounted_ = true;
    return true;
  }
  void Remount(unsigned long flags) {
    ASSERT_EQ(::mount(nullptr, config_.c_str(), nullptr, MS_REMOUNT | flags, nullptr), 0);
  }

  std::vector<std::string> shown_;  // the texts the error box showed

 private:
  bool mounted_ = false;
};

struct DiskFault {
  const char* what;
  TFaultyDisk::Fault fault;
};

TEST_F(StoreFault, ADiskFailingAtAnyWriteOrSyncOfASaveKeepsThePreviousFigures) {
  const Figures before = Set(1);
  const Figures after = Set(2);
  const DiskFault faults[] = {
      {"disk full from this write on", TFaultyDisk::Fault::kFull},
      {"this sync fails", TFaultyDisk::Fault::kSyncError},
  };
  for (const DiskFault& f : faults) {
    long failed_saves = 0;
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(f.what) + ": " + std::to_string(nth));
      fs::remove_all(folder_);
      Run(before);
      std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
      ASSERT_EQ(Shown(*form), before);
      Type(*form, after);
      bool struck = false;
      {
        TFaultyDisk disk;
        disk.Arm(f.fault, nth);
        form->Close();
        struck = disk.Struck();
      }
      form.reset();
      const Figures now = Restored();
      if (!struck) {
        // The save was done before its nth write or sync: every point has been tried.
        EXPECT_EQ(now, after);
        break;
      }
      ++failed_saves;
      ASSERT_EQ(now, before) << "the previous figures, all of them";
      EXPECT_TRUE(IntegrityOk());
      EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"});
      ASSERT_LT(nth, 1000) << "the save never ends";
    }
    EXPECT_GT(failed_saves, 0) << "no save reached the fault";
  }
  EXPECT_TRUE(shown_.empty()) << shown_.front();
  Run(after);
  EXPECT_EQ(Restored(), after) << "a later save on a sound disk";
}

TEST_F(StoreFault, AFullFileSystemKeepsThePreviousFigures) {
  // Room for a store of a few figures and its journal, not for a megabyte more.
  if (!MountSmallDisk("192k")) GTEST_SKIP() << "mounting a small file system is not allowed here";
  const Figures before = Set(1);
  Run(before);
  Figures after = Set(2);
  after["EditOG"] = std::string(1 << 20, '7');
  Run(after);
  EXPECT_EQ(Restored(), before);
  EXPECT_TRUE(IntegrityOk());
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"registry.db"});
  after["EditOG"] = "1.052";
  Run(after);
  EXPECT_EQ(Restored(), after) << "a save that fits";
}

TEST_F(StoreFault, AReadOnlyFolderKeepsThePreviousFigures) {
  // Permission bits do not stop root; a read-only file system stops everybody.
  if (!MountSmallDisk("1m")) GTEST_SKIP() << "mounting a small file system is not allowed here";
  const Figures before = Set(1);
  Run(before);
  Remount(MS_RDONLY);
  TFaultyDisk disk;
  disk.StopTheClock();
  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  EXPECT_EQ(Shown(*form), before) << "the figures load from a read-only folder";
  Type(*form, Set(2));
  form->Close();
  form.reset();
  EXPECT_EQ(disk.Waited(), 0) << "nothing waits for a folder that cannot be written";
  EXPECT_EQ(Restored(), before);
  Remount(0);
  EXPECT_EQ(Restored(), before);
  EXPECT_TRUE(shown_.empty()) << shown_.front();
}

// Another program holding the store's lock from before the window starts until it is let go.
class LockHolder {
 public:
  LockHolder(const std::string& db, const char* lock) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::alarm(120);  // a test that forgets to let go must not leave it behind
      ::close(ready[0]);
      ::close(release_[1]);
      sqlite3* handle = nullptr;
      const bool held = sqlite3_open(db.c_str(), &handle) == SQLITE_OK &&
                        sqlite3_exec(handle, lock, nullptr, nullptr, nullptr) == SQLITE_OK;
      const char answer = held ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
      char byte;
      (void)!::read(release_[0], &byte, 1);  // until let go, or the test is gone
      sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(handle);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char answer = 'n';
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() { Release(); }
  bool Held() const { return held_; }
  // Returns once the lock is free.
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_[1]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

constexpr long long kSecond = 1000000;  // microseconds, as the disk's clock counts

TEST_F(StoreFault, TheSaveAtCloseOutwaitsAnotherWriterThatTheStartWouldNot) {
  Run(Set(1));
  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  Type(*form, Set(2));
  // Longer than the start waits (5 s), as an import of many values may take on a slow disk.
  LockHolder other(db_, "BEGIN IMMEDIATE; CREATE TABLE other_program (x)");
  ASSERT_TRUE(other.Held());
  TFaultyDisk disk;
  disk.StopTheClock([&](long long waited) {
    if (waited >= 8 * kSecond) other.Release();
  });
  form->Close();
  form.reset();
  EXPECT_GE(disk.Waited(), 8 * kSecond) << "the save had the store only once it was let go";
  EXPECT_EQ(Restored(), Set(2)) << "the figures typed were saved";
  EXPECT_TRUE(shown_.empty()) << shown_.front();
}

TEST_F(StoreFault, ASaveWhileAnotherProgramHoldsTheStorePastTheCloseWaitKeepsThePreviousFigures) {
  const Figures before = Set(1);
  Run(before);
  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  Type(*form, Set(2));
  LockHolder other(db_, "BEGIN IMMEDIATE; CREATE TABLE other_program (x)");
  ASSERT_TRUE(other.Held());
  {
    TFaultyDisk disk;
    disk.StopTheClock();
    form->Close();
    // A save that waited once per box would take 19 times as long, and write the boxes after
    // the other program went away: a mix of two sets.
    EXPECT_GE(disk.Waited(), 30 * kSecond) << "the close waited its whole wait";
    EXPECT_LT(disk.Waited(), 2 * 30 * kSecond) << "the close waited once, not once per box";
  }
  form.reset();
  EXPECT_EQ(Restored(), before) << "readable while the other program writes";
  other.Release();
  EXPECT_EQ(Restored(), before) << "none of the figures of the failed save";
  EXPECT_TRUE(shown_.empty()) << shown_.front();
  Run(Set(3));
  EXPECT_EQ(Restored(), Set(3)) << "the next save, with the store free again";
}

TEST_F(StoreFault, AStartWhileAnotherProgramHoldsTheStoreDoesNotOverwriteTheFiguresAtClose) {
  const Figures before = Set(1);
  Run(before);
  Figures shown;
  {
    LockHolder other(db_, "BEGIN EXCLUSIVE");
    ASSERT_TRUE(other.Held());
    TFaultyDisk disk;
    disk.StopTheClock();
    std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
    EXPECT_GE(disk.Waited(), 5 * kSecond) << "the start waited for the store";
    EXPECT_LT(disk.Waited(), 10 * kSecond) << "the start keeps its shorter wait";
    shown = Shown(*form);
    other.Release();
    form->Close();
  }
  EXPECT_NE(shown, before) << "the start could not read the figures";
  EXPECT_EQ(Restored(), before) << "the close wrote what the start could not read";
}

TEST_F(StoreFault, AFailedCommitLeavesTheSessionAndTheNextWithThePreviousFigures) {
  Run(Set(1));
  const std::string key = "Software\\Quorvik\\Wortwise\\Wort";
  const std::string before = Set(1).at("EditOG");
  TFaultyDisk disk;
  disk.StopTheClock();
  TRegistry session;
  {
    // A reader in the middle of its read: the commit cannot have the file to itself.
    LockHolder reader(db_, "BEGIN; SELECT count(*) FROM reg_values");
    ASSERT_TRUE(reader.Held());
    ASSERT_TRUE(session.OpenKey(key, false));
    session.WriteString("OG", "1.099");
    EXPECT_FALSE(session.Commit());
  }
  // The store dropped the failed writes; had they stayed pending, this session would read them
  // back and hold the write lock, so that no other session could save.
  EXPECT_EQ(session.ReadString("OG"), before) << "the session reads what the store holds";
  {
    TRegistry next;
    ASSERT_TRUE(next.OpenKey(key, false));
    EXPECT_EQ(next.ReadString("OG"), before);
    next.WriteString("OG", "1.061");
    EXPECT_TRUE(next.Commit()) << "the next session saves";
  }
  TRegistry reader;
  ASSERT_TRUE(reader.OpenKey(key, false));
  EXPECT_EQ(reader.ReadString("OG"), "1.061");
}

// Two programs saving into a damaged store at the same moment: the second found it damaged
// before the first moved it aside and saved a new store in its place, which the second then
// saves into instead of moving it aside too.
TEST_F(StoreFault, TwoSavesIntoADamagedStoreAtOnceBothStay) {
  fs::create_directories(fs::path(db_).parent_path());
  {
    std::ofstream damaged(db_, std::ios::binary);
    damaged << std::string(8192, '\x5a');
  }
  const auto save = [](const char* value) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", true));
    registry.WriteString(value, value);
    EXPECT_TRUE(registry.Commit());
  };
  {
    TFaultyDisk disk;
    // The second's first close is that of the damaged file, found damaged just before.
    disk.AtNextClose([&] { save("first"); });
    save("second");
  }
  TRegistry reader;
  ASSERT_TRUE(reader.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
  EXPECT_EQ(reader.ReadString("first"), "first");
  EXPECT_EQ(reader.ReadString("second"), "second");
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(db_).parent_path())) {
    if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
      ++aside;
      EXPECT_EQ(fs::file_size(entry.path()), 8192U) << "only the damaged file was moved aside";
    }
  }
  EXPECT_EQ(aside, 1);
  EXPECT_TRUE(IntegrityOk());
}

TEST_F(StoreFault, AMegabyteInABoxIsSavedAndRestoredWhole) {
  Figures figures = Set(1);
  figures["EditOG"] = std::string(1 << 20, '1');
  Run(figures);
  EXPECT_EQ(Restored(), figures);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(), "Format result longer than 4096 characters.");
  EXPECT_TRUE(IntegrityOk());
}

}  // namespace
}  // namespace wortwise::testing
