#include "tests/faults/FaultyDisk.h"

#include <sqlite3.h>

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace wortwise::testing {
namespace {

struct State {
  bool armed = false;
  TFaultyDisk::Fault fault = TFaultyDisk::Fault::kFull;
  long nth = 0;
  long seen = 0;
  bool struck = false;
};
State g_state;

struct Clock {
  bool stopped = false;
  long long waited = 0;
  std::function<void(long long)> at_each_wait;
};
Clock g_clock;

std::function<void()> g_at_next_close;

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_faulty;
sqlite3_io_methods g_methods;

// Our part of an open file, followed by the real layer's part.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
};

constexpr std::size_t kRealOffset = (sizeof(File) + 15) / 16 * 16;

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

// Whether this call of the given kind is one that fails.
bool Strikes(TFaultyDisk::Fault kind) {
  if (!g_state.armed || g_state.fault != kind) return false;
  ++g_state.seen;
  const bool strikes =
      kind == TFaultyDisk::Fault::kFull ? g_state.seen >= g_state.nth : g_state.seen == g_state.nth;
  if (strikes) g_state.struck = true;
  return strikes;
}

int Close(sqlite3_file* f) {
  const int rc = Real(f)->pMethods->xClose(Real(f));
  if (g_at_next_close) std::exchange(g_at_next_close, nullptr)();
  return rc;
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (Strikes(TFaultyDisk::Fault::kFull)) return SQLITE_FULL;
  return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (Strikes(TFaultyDisk::Fault::kSyncError)) return SQLITE_IOERR_FSYNC;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}

int Sleep(sqlite3_vfs*, int microseconds) {
  if (!g_clock.stopped) return g_real->xSleep(g_real, microseconds);
  g_clock.waited += microseconds;
  if (g_clock.at_each_wait) g_clock.at_each_wait(g_clock.waited);
  return microseconds;
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = reinterpret_cast<File*>(file);
  ours->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  ours->base.pMethods = nullptr;
  const int rc = g_real->xOpen(g_real, name, ours->real, flags, out_flags);
  // Version 1 of the methods: no shared memory and no memory mapping, so every byte goes
  // through Write. The store keeps a rollback journal, which needs neither.
  if (ours->real->pMethods != nullptr) ours->base.pMethods = &g_methods;
  return rc;
}

}  // namespace

TFaultyDisk::TFaultyDisk() {
  if (g_real != nullptr) throw std::logic_error("one faulty disk at a time");
  g_real = sqlite3_vfs_find(nullptr);
  g_faulty = *g_real;
  g_faulty.iVersion = 1;
  g_faulty.zName = "wortwise-faulty-disk";
  g_faulty.szOsFile = static_cast<int>(kRealOffset) + g_real->szOsFile;
  g_faulty.xOpen = Open;
  g_faulty.xSleep = Sleep;
  g_faulty.pNext = nullptr;
  g_methods = {};
  g_methods.iVersion = 1;
  g_methods.xClose = Close;
  g_methods.xRead = Read;
  g_methods.xWrite = Write;
  g_methods.xTruncate = Truncate;
  g_methods.xSync = Sync;
  g_methods.xFileSize = FileSize;
  g_methods.xLock = Lock;
  g_methods.xUnlock = Unlock;
  g_methods.xCheckReservedLock = CheckReservedLock;
  g_methods.xFileControl = FileControl;
  g_methods.xSectorSize = SectorSize;
  g_methods.xDeviceCharacteristics = DeviceCharacteristics;
  g_state = {};
  sqlite3_vfs_register(&g_faulty, 1);
}

TFaultyDisk::~TFaultyDisk() {
  sqlite3_vfs_unregister(&g_faulty);
  sqlite3_vfs_register(g_real, 1);
  g_real = nullptr;
  g_state = {};
  g_clock = {};
  g_at_next_close = nullptr;
}

void TFaultyDisk::Arm(Fault fault, long nth) { g_state = {true, fault, nth, 0, false}; }

void TFaultyDisk::Disarm() { g_state.armed = false; }

bool TFaultyDisk::Struck() const { return g_state.struck; }

void TFaultyDisk::StopTheClock(std::function<void(long long waited_us)> at_each_wait) {
  g_clock = {true, 0, std::move(at_each_wait)};
}

long long TFaultyDisk::Waited() const { return g_clock.waited; }

void TFaultyDisk::AtNextClose(std::function<void()> action) { g_at_next_close = std::move(action); }

}  // namespace wortwise::testing
