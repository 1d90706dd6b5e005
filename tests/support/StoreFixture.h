#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "registry/Registry.h"
#include "tests/support/RememberedItems.h"

#ifdef _WIN32
#include "tests/support/ScratchRegistry.h"
#endif

namespace wortwise {
// Readable failure messages.
void PrintTo(const RegistryValue& value, std::ostream* out);
}  // namespace wortwise

namespace wortwise::testing {

// The SQLite store keeps the writes of one TRegistry object in a transaction: other readers see
// them all when the object is released (or commits), and Rollback drops them. The Windows
// registry has each write in place at once, and nothing to drop.
#ifdef _WIN32
inline constexpr bool kWritesWaitForRelease = false;
#else
inline constexpr bool kWritesWaitForRelease = true;
#endif

// Every key below the root (by full path, the root itself as "") with its values.
using Snapshot = std::map<std::string, std::vector<RegistryValue>>;
Snapshot TakeSnapshot(RegistryRoot root = RegistryRoot::CurrentUser);

// Every test gets a store of its own, empty, and a fresh temporary folder root_ for its files.
// On Linux the store is a throw-away XDG_CONFIG_HOME (not created yet) in that folder, so the
// store file starts absent; on Windows it is registry keys standing in for the roots.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Points this process at another store, empty until written.
  void UseFreshStore(const std::string& name);

  // What can be seen in the store; on Linux the file's bytes too, so that a change that leaves
  // every value as it was still shows.
  struct State {
    Snapshot snapshot;
    std::string file_bytes;
    friend bool operator==(const State&, const State&) = default;
  };
  State CaptureStore() const;

  std::string root_;
  // Linux: <root_>/config, <root_>/config/wortwise and <root_>/config/wortwise/registry.db.
  std::string config_;
  std::string folder_;
  std::string db_;
#ifdef _WIN32
  std::unique_ptr<ScratchRegistry> scratch_;
#endif

 private:
  std::string saved_xdg_;
  bool had_xdg_ = false;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// Names in a folder, sorted; empty when the folder is missing.
std::vector<std::string> FolderEntries(const std::string& folder);

#ifndef _WIN32
unsigned FileMode(const std::string& path);

// Runs the body in a forked child and returns its exit code (128 + signal when killed). The
// body must not use gtest assertions; it reports through its return value.
int RunInChild(const std::function<int()>& body);
#endif

// One save as the window makes it: every remembered box's value set to the text, in one TRegistry
// lifetime. False when the save failed.
bool SaveAll(const std::string& text);
// The remembered boxes' stored texts, by box name; "<missing>" for one that is not there.
BoxTexts LoadAll();
// Every remembered box with the same text: what LoadAll gives after SaveAll(text).
BoxTexts Repeated(const std::string& text);

}  // namespace wortwise::testing
