// The window's remembered figures when the store's disk fills up, turns read-only, or is held by
// another program past the busy timeout, and when a box holds a megabyte: the program goes on,
// and the figures saved before stay readable.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "persist/Fields.h"
#include "tests/faults/FaultyDisk.h"

namespace wortwise::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Figures = std::vector<std::string>;

// One figure per remembered box, different from box to box and from one set to the next.
Figures Set(int set) {
  Figures figures;
  for (int box = 0; box < 19; ++box) figures.push_back(std::to_string(set * 100 + box));
  return figures;
}

class StoreFault : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wortwise-faults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    config_ = root_ + "/config";
    folder_ = config_ + "/wortwise";
    db_ = folder_ + "/registry.db";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) saved_xdg_ = xdg;
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    SetErrorDisplay(
        [this](const std::string&, const std::string& text) { shown_.push_back(text); });
  }

  void TearDown() override {
    SetErrorDisplay(nullptr);
    if (mounted_) ::umount2(config_.c_str(), MNT_DETACH);
    ::setenv("XDG_CONFIG_HOME", saved_xdg_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The nineteen boxes the window remembers, in the order of its items.
  static std::vector<TEdit*> Remembered(TFormWortwiseMain& form) {
    std::vector<TEdit*> boxes;
    const TStringList& items = form.IniOut1->Items();
    for (int i = 0; i < items.Count(); ++i) {
      boxes.push_back(dynamic_cast<TEdit*>(form.FindComponent(ExtractField(items[i], 0, ';'))));
    }
    return boxes;
  }
  static Figures Shown(TFormWortwiseMain& form) {
    Figures figures;
    for (TEdit* box : Remembered(form)) figures.push_back(box->Text());
    return figures;
  }
  static void Type(TFormWortwiseMain& form, const Figures& figures) {
    const std::vector<TEdit*> boxes = Remembered(form);
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->UserEdit(figures[i]);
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

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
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

  std::string root_, config_, folder_, db_;
  std::vector<std::string> shown_;  // the texts the error box showed

 private:
  std::string saved_xdg_;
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
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.db"});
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
  after[16] = std::string(1 << 20, '7');
  Run(after);
  EXPECT_EQ(Restored(), before);
  EXPECT_TRUE(IntegrityOk());
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.db"});
  after[16] = "1.052";
  Run(after);
  EXPECT_EQ(Restored(), after) << "a save that fits";
}

TEST_F(StoreFault, AReadOnlyFolderKeepsThePreviousFigures) {
  // Permission bits do not stop root; a read-only file system stops everybody.
  if (!MountSmallDisk("1m")) GTEST_SKIP() << "mounting a small file system is not allowed here";
  const Figures before = Set(1);
  Run(before);
  Remount(MS_RDONLY);
  const auto start = Clock::now();
  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  EXPECT_EQ(Shown(*form), before) << "the figures load from a read-only folder";
  Type(*form, Set(2));
  form->Close();
  form.reset();
  EXPECT_LT(Clock::now() - start, 2s) << "nothing waits for a folder that cannot be written";
  EXPECT_EQ(Restored(), before);
  Remount(0);
  EXPECT_EQ(Restored(), before);
  EXPECT_TRUE(shown_.empty()) << shown_.front();
}

// Another program holding the store's lock for `hold`: started before the window is, and
// released on its own. The store waits 5 s for a lock before it gives up.
class LockHolder {
 public:
  LockHolder(const std::string& db, const char* lock, std::chrono::milliseconds hold) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      sqlite3* handle = nullptr;
      const bool held = sqlite3_open(db.c_str(), &handle) == SQLITE_OK &&
                        sqlite3_exec(handle, lock, nullptr, nullptr, nullptr) == SQLITE_OK;
      const char answer = held ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
      ::usleep(static_cast<useconds_t>(hold.count() * 1000));
      sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(handle);
      ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 'n';
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() { Wait(); }
  bool Held() const { return held_; }
  void Wait() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST_F(StoreFault, ASaveWhileAnotherProgramWritesPastTheBusyTimeoutKeepsThePreviousFigures) {
  const Figures before = Set(1);
  Run(before);
  std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
  Type(*form, Set(2));
  // Longer than two busy timeouts: a save that waited once per box would see it go away and
  // write the boxes after that one.
  LockHolder other(db_, "BEGIN IMMEDIATE; CREATE TABLE other_program (x)", 11s);
  ASSERT_TRUE(other.Held());
  const auto start = Clock::now();
  form->Close();
  const auto took = Clock::now() - start;
  form.reset();
  EXPECT_GT(took, 4s) << "the save waited for the lock";
  EXPECT_LT(took, 9s) << "the save waited out the busy timeout once, not once per box";
  EXPECT_EQ(Restored(), before) << "readable while the other program writes";
  other.Wait();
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
    // Long enough to outlast the start's wait, and gone by the close.
    LockHolder other(db_, "BEGIN EXCLUSIVE", 6500ms);
    ASSERT_TRUE(other.Held());
    std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
    shown = Shown(*form);
    other.Wait();
    form->Close();
  }
  EXPECT_NE(shown, before) << "the start could not read the figures";
  EXPECT_EQ(Restored(), before) << "the close wrote what the start could not read";
}

TEST_F(StoreFault, AMegabyteInABoxIsSavedAndRestoredWhole) {
  Figures figures = Set(1);
  figures[16] = std::string(1 << 20, '1');  // the original gravity
  Run(figures);
  EXPECT_EQ(Restored(), figures);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(), "Format result longer than 4096 characters.");
  EXPECT_TRUE(IntegrityOk());
}

}  // namespace
}  // namespace wortwise::testing
