#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"

namespace wortwise {

// What TRegistry needs of the place values live. Key handles are opaque numbers; a root's
// handle stays valid for the store's life and is never closed. Paths given here are relative to
// the base handle, components joined by single "\", no empty component; the empty path names
// the base key. No operation throws: failure is an empty result or false.
class RegistryStore {
 public:
  using Key = std::uintptr_t;

  struct ValueInfo {
    RegistryType type;
    std::uint32_t size;
  };

  virtual ~RegistryStore() = default;

  virtual Key RootKey(RegistryRoot root) = 0;
  virtual std::optional<Key> OpenKey(Key base, std::string_view path) = 0;
  // Opens the key, creating it and every missing key above it.
  virtual std::optional<Key> CreateKey(Key base, std::string_view path) = 0;
  virtual void CloseKey(Key key) = 0;

  virtual std::optional<ValueInfo> QueryValueInfo(Key key, std::string_view name) = 0;
  virtual std::optional<RegistryValue> QueryValue(Key key, std::string_view name) = 0;
  virtual bool SetValue(Key key, std::string_view name, RegistryType type,
                        std::string_view data) = 0;
  virtual bool DeleteValue(Key key, std::string_view name) = 0;
  virtual std::vector<RegistryValue> Values(Key key) = 0;
  virtual std::vector<std::string> SubKeyNames(Key key) = 0;
  // Deletes the key below base named by the non-empty path, with all it holds.
  virtual bool DeleteTree(Key base, std::string_view path) = 0;

  virtual bool Commit() = 0;
  virtual void Rollback() = 0;

  // Why reads find nothing although something may be stored, for messages; empty when the store
  // was read, or was not there to read.
  virtual std::string Problem() { return {}; }
  // False when the store could not be looked at just now (locked by another program, no
  // permission): a key or value that reads did not find may still be there. A store that is
  // not there, or is damaged, was looked at.
  virtual bool Available() { return true; }
};

// The store this platform uses: the Windows registry on Windows, the SQLite file elsewhere.
std::unique_ptr<RegistryStore> OpenDefaultRegistryStore();

// Makes every TRegistry() from now on take its store from the source instead of
// OpenDefaultRegistryStore; nullptr goes back to it. For harnesses that run the program's own
// code over a store in memory; the program itself never calls it.
using RegistryStoreSource = std::unique_ptr<RegistryStore> (*)();
void SetRegistryStoreSource(RegistryStoreSource source);

}  // namespace wortwise
