#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/Errors.h"

namespace wortwise {

// The predefined root keys, numbered as the Windows registry numbers their handles so that a
// root converts to its handle and back without a table.
enum class RegistryRoot : std::uint32_t {
  ClassesRoot = 0x80000000,
  CurrentUser,
  LocalMachine,
  Users,
  PerformanceData,
  CurrentConfig,
  DynData,
};

inline constexpr RegistryRoot kRegistryRoots[] = {
    RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser,     RegistryRoot::LocalMachine,
    RegistryRoot::Users,       RegistryRoot::PerformanceData, RegistryRoot::CurrentConfig,
    RegistryRoot::DynData,
};

// "HKEY_CURRENT_USER" and so on.
std::string_view RegistryRootName(RegistryRoot root);

// Value types, numbered as the registry numbers them (REG_SZ = 1 ...), because those numbers are
// what the store keeps and what .reg files carry in hex(N).
enum class RegistryType : std::uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  DWord = 4,
  DWordBigEndian = 5,
  Link = 6,
  MultiString = 7,
  ResourceList = 8,
  FullResourceDescriptor = 9,
  ResourceRequirementsList = 10,
  QWord = 11,
};

// How deep a key may lie below its root, the root being level 0: the Windows registry's limit,
// which every store keeps so that what one accepts the other can hold. Reading is not limited.
inline constexpr std::size_t kMaxKeyDepth = 512;

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// One stored value. The data are raw bytes: texts are kept without any terminating zero byte
// unless whoever wrote them included one.
struct RegistryValue {
  std::string name;
  RegistryType type = RegistryType::None;
  std::string data;

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

class RegistryStore;

// Where this platform's store lives, for messages: the store file, or "the Windows registry";
// empty when it has no place.
std::string DefaultRegistryStoreLocation();

// A session with the per-user key/value store. An object holds at most one open key. On the
// SQLite store every write made through one object belongs to one transaction that becomes
// durable when the object is released (or at Commit), so a save interrupted by a crash leaves
// all of the previous values or all of the new ones.
class TRegistry {
 public:
  // Root CurrentUser, no key open; writes are lazy.
  TRegistry();
  // For tests and tools that bring their own store.
  explicit TRegistry(std::unique_ptr<RegistryStore> store);
  // Closes the open key and commits the writes; never throws.
  ~TRegistry();

  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  RegistryRoot RootKey() const { return root_; }
  // A different root closes the open key; the same root changes nothing.
  void SetRootKey(RegistryRoot root);

  void CloseKey();

  // A path starting with "\" is taken from the root (that one "\" removed), any other from the
  // open key, or from the root when none is open. Without creation, or with an empty path, only
  // an existing key opens (the empty path opens the base key itself); with creation the key is
  // created with every missing key above it, unless it would lie deeper than kMaxKeyDepth.
  // Returns whether a key is now open; never throws.
  bool OpenKey(std::string_view path, bool can_create);

  bool HasCurrentKey() const { return current_.has_value(); }
  // The open key's path below the root, without a leading "\"; empty when none is open.
  std::string CurrentPath() const { return current_path_; }

  bool ValueExists(std::string_view name);

  // The value as text: empty when it is missing or has no data; raises "Invalid data type for
  // '%s'" for a value that is not a (expandable) string and "Failed to get data for '%s'" when
  // it cannot be read. The text ends at the first zero byte.
  std::string ReadString(std::string_view name);

  // Stores the text as REG_SZ without a terminating zero, replacing a value of any type.
  // Raises "Failed to set data for '%s'".
  void WriteString(std::string_view name, std::string_view text);

  // Lower-level access for tools.
  std::optional<RegistryValue> ReadValue(std::string_view name);
  // Raises "Failed to set data for '%s'".
  void WriteValue(std::string_view name, RegistryType type, std::string_view data);
  // Values of the open key in the store's order; empty when no key is open.
  std::vector<RegistryValue> Values();
  // Names of the open key's subkeys, ordered without regard to case.
  std::vector<std::string> SubKeyNames();
  // Whether a value was there to delete.
  bool DeleteValue(std::string_view name);
  // Deletes the key named by the path (rules of OpenKey) with everything below it. The root
  // itself cannot be deleted. Returns whether the key existed and was deleted.
  bool DeleteKey(std::string_view path);
  bool KeyExists(std::string_view path);

  // Why the store could not be read, for messages ("" when it could, or holds nothing yet).
  std::string StoreProblem();
  // False when the store could not be looked at just now (locked, no permission), so that a key
  // or value found missing may still be there.
  bool StoreAvailable();

  // Makes the writes so far durable. False when they could not be saved; they are then dropped
  // and the store keeps what it held before them.
  bool Commit();
  // Drops the writes made since the last commit where the store can (the SQLite store can; the
  // Windows registry has written them already).
  void Rollback();

 private:
  // Resolves a path as OpenKey does: the base key's handle and the path below it with no empty
  // components. False for a malformed path.
  bool Resolve(std::string_view path, std::uintptr_t& base, std::string& relative,
               std::string& full_path) const;

  std::unique_ptr<RegistryStore> store_;
  RegistryRoot root_ = RegistryRoot::CurrentUser;
  std::optional<std::uintptr_t> current_;
  std::string current_path_;
};

// A key and the keys below it, read for tools that list or export a whole branch. The key is
// opened as named, and each key below it from its parent, so that a walk costs in proportion to
// what it visits, whatever the depth.
class TRegistryBranch {
 public:
  // The key `path` below `root` (parts joined by single "\", none empty; "" for the root
  // itself) in a store of its own, the one a TRegistry() would use.
  TRegistryBranch(RegistryRoot root, std::string_view path);
  ~TRegistryBranch();

  TRegistryBranch(const TRegistryBranch&) = delete;
  TRegistryBranch& operator=(const TRegistryBranch&) = delete;

  // Whether the key was there.
  bool Found() const { return key_.has_value(); }
  // Why the store could not be read, for messages ("" when it could, or holds nothing yet).
  std::string StoreProblem();

  // The key's own values in the store's order, and its subkeys' names as SubKeyNames of
  // TRegistry orders them; empty when the key was not found.
  std::vector<RegistryValue> Values();
  std::vector<std::string> SubKeyNames();

  // Visits the key and every key below it, depth first, each key's subkeys in SubKeyNames'
  // order: visit(path, values), the path being what follows this key's name in the key's
  // ("" for this key, "\Sub\Key" for one below it). Without recursion, so that no depth of
  // keys exhausts the stack. A key another program deletes meanwhile is left out.
  using Visit = std::function<void(std::string_view path, const std::vector<RegistryValue>&)>;
  void Walk(const Visit& visit);

 private:
  std::unique_ptr<RegistryStore> store_;
  std::optional<std::uintptr_t> key_;
};

}  // namespace wortwise
