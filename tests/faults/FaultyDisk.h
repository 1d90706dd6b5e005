#pragma once

// A disk that fails on command, under SQLite: a file system layer that passes every call to the
// real one and, while armed, fails writes or syncs from a chosen point on. Installed as SQLite's
// default, it stands under every store file opened while it is installed.

#include <functional>

namespace wortwise::testing {

class TFaultyDisk {
 public:
  enum class Fault {
    kFull,       // the n-th write and every later one fail: SQLITE_FULL, as on a full disk
    kSyncError,  // the n-th sync fails with an I/O error, as when a disk drops off
  };

  TFaultyDisk();
  ~TFaultyDisk();
  TFaultyDisk(const TFaultyDisk&) = delete;
  TFaultyDisk& operator=(const TFaultyDisk&) = delete;

  // Counts from 1; writes and syncs before arming are not counted.
  void Arm(Fault fault, long nth);
  void Disarm();
  // Whether the armed fault was reached since Arm.
  bool Struck() const;

  // From now on SQLite's waits for a lock take no time: they are only added up, and the action,
  // when given, runs at each with the total so far. So a test sees how long the store would
  // have waited, and can let another program go once that is long enough, without waiting it.
  void StopTheClock(std::function<void(long long waited_us)> at_each_wait = {});
  // In microseconds, since StopTheClock.
  long long Waited() const;

  // Runs the action once, right after the next file closes: another program's turn, between
  // two steps of this one.
  void AtNextClose(std::function<void()> action);
};

}  // namespace wortwise::testing
