#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "registry/Registry.h"

namespace wortwise {
// Readable failure messages.
void PrintTo(const RegistryValue& value, std::ostream* out);
}  // namespace wortwise

namespace wortwise::testing {

// Every test gets its own throw-away XDG_CONFIG_HOME (not created yet) under a fresh temporary
// folder, so the store file starts absent and nothing leaks between tests.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // <tmp>/config, <tmp>/config/wortwise and <tmp>/config/wortwise/registry.db.
  std::string root_;
  std::string config_;
  std::string folder_;
  std::string db_;

 private:
  std::string saved_xdg_;
  bool had_xdg_ = false;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// Names in a folder, sorted; empty when the folder is missing.
std::vector<std::string> FolderEntries(const std::string& folder);
unsigned FileMode(const std::string& path);

// Every key below the root (by full path, the root itself as "") with its values.
using Snapshot = std::map<std::string, std::vector<RegistryValue>>;
Snapshot TakeSnapshot(RegistryRoot root = RegistryRoot::CurrentUser);

// Runs the body in a forked child and returns its exit code (128 + signal when killed). The
// body must not use gtest assertions; it reports through its return value.
int RunInChild(const std::function<int()>& body);

// The 19 values Wortwise keeps, spread over 6 keys as the main window keeps them.
struct StoredItem {
  const char* key;
  const char* name;
};
extern const StoredItem kWortwiseItems[19];
// One save: every item set to the text, in one TRegistry lifetime. False when the save failed.
bool SaveAll(const std::string& text);
// The items' texts; "<missing>" for an item that is not there.
std::vector<std::string> LoadAll();

}  // namespace wortwise::testing
