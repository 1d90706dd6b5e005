#include "registry/Registry.h"

#include <algorithm>
#include <utility>

#include "numeric/AsciiCase.h"
#include "registry/RegistryStore.h"

namespace wortwise {
namespace {

// The Windows registry refuses longer key names; holding the SQLite store to the same limit
// keeps what one platform accepts loadable on the other.
constexpr std::size_t kMaxKeyNameLength = 255;

std::string Quoted(std::string_view format_head, std::string_view name) {
  std::string message(format_head);
  message += " '";
  message += name;
  message += "'";
  return message;
}

// The registry's functions take names and paths as zero-terminated texts, so nothing after a zero
// byte belongs to them. Every store is given them so cut: the SQLite store would otherwise keep
// two names that its own comparison, which stops at a zero byte, takes for one.
std::string_view UpToZero(std::string_view name) { return name.substr(0, name.find('\0')); }

RegistryStoreSource g_store_source = nullptr;

// The store a session opens: the default one, or the one a harness put in its place.
std::unique_ptr<RegistryStore> SessionStore() {
  return g_store_source ? g_store_source() : OpenDefaultRegistryStore();
}

}  // namespace

void SetRegistryStoreSource(RegistryStoreSource source) { g_store_source = source; }

std::string_view RegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users:
      return "HKEY_USERS";
    case RegistryRoot::PerformanceData:
      return "HKEY_PERFORMANCE_DATA";
    case RegistryRoot::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
    case RegistryRoot::DynData:
      return "HKEY_DYN_DATA";
  }
  return {};
}

TRegistry::TRegistry() : store_(SessionStore()) {}

TRegistry::TRegistry(std::unique_ptr<RegistryStore> store) : store_(std::move(store)) {}

TRegistry::~TRegistry() {
  try {
    CloseKey();
    store_->Commit();
  } catch (...) {
    // A destructor has nowhere to report to; the store has rolled back what it could not save.
  }
}

void TRegistry::SetRootKey(RegistryRoot root) {
  if (root == root_) return;
  CloseKey();
  root_ = root;
}

void TRegistry::CloseKey() {
  if (!current_) return;
  store_->CloseKey(*current_);
  current_.reset();
  current_path_.clear();
}

bool TRegistry::Resolve(std::string_view path, std::uintptr_t& base, std::string& relative,
                        std::string& full_path) const {
  path = UpToZero(path);
  const bool from_root = !path.empty() && path.front() == '\\';
  if (from_root) path.remove_prefix(1);
  // One trailing separator is harmless ("Software\"), but "\" alone after the root's is not a
  // key name.
  if (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);

  relative.clear();
  if (!path.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t end = path.find('\\', start);
      const std::string_view part =
          path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (part.empty() || part.size() > kMaxKeyNameLength) return false;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    relative.assign(path);
  }

  const bool at_root = from_root || !current_;
  base = at_root ? store_->RootKey(root_) : *current_;
  full_path = at_root ? std::string() : current_path_;
  if (!relative.empty()) {
    if (!full_path.empty()) full_path += '\\';
    full_path += relative;
  }
  return true;
}

bool TRegistry::OpenKey(std::string_view path, bool can_create) {
  try {
    std::uintptr_t base = 0;
    std::string relative, full_path;
    if (!Resolve(path, base, relative, full_path)) return false;
    if (can_create && !relative.empty() &&
        static_cast<std::size_t>(std::count(full_path.begin(), full_path.end(), '\\')) >=
            kMaxKeyDepth) {
      return false;
    }
    const std::optional<std::uintptr_t> key = can_create && !relative.empty()
                                                  ? store_->CreateKey(base, relative)
                                                  : store_->OpenKey(base, relative);
    if (!key) return false;
    CloseKey();
    current_ = key;
    current_path_ = std::move(full_path);
    return true;
  } catch (...) {
    return false;
  }
}

bool TRegistry::KeyExists(std::string_view path) {
  std::uintptr_t base = 0;
  std::string relative, full_path;
  if (!Resolve(path, base, relative, full_path)) return false;
  const std::optional<std::uintptr_t> key = store_->OpenKey(base, relative);
  if (!key) return false;
  store_->CloseKey(*key);
  return true;
}

bool TRegistry::ValueExists(std::string_view name) {
  name = UpToZero(name);
  return current_ && store_->QueryValueInfo(*current_, name).has_value();
}

std::string TRegistry::ReadString(std::string_view name) {
  name = UpToZero(name);
  const std::optional<RegistryStore::ValueInfo> info =
      current_ ? store_->QueryValueInfo(*current_, name) : std::nullopt;
  // A missing value reads as size -1 and an empty one as 0: both are the empty text, whatever
  // the type.
  if (!info || info->size == 0) return {};
  std::optional<RegistryValue> value = store_->QueryValue(*current_, name);
  if (!value) throw ERegistryException(Quoted("Failed to get data for", name));
  if (value->type != RegistryType::String && value->type != RegistryType::ExpandString) {
    throw ERegistryException(Quoted("Invalid data type for", name));
  }
  const std::size_t zero = value->data.find('\0');
  if (zero != std::string::npos) value->data.resize(zero);
  return std::move(value->data);
}

void TRegistry::WriteString(std::string_view name, std::string_view text) {
  WriteValue(name, RegistryType::String, text);
}

std::optional<RegistryValue> TRegistry::ReadValue(std::string_view name) {
  name = UpToZero(name);
  if (!current_) return std::nullopt;
  return store_->QueryValue(*current_, name);
}

void TRegistry::WriteValue(std::string_view name, RegistryType type, std::string_view data) {
  name = UpToZero(name);
  if (!current_ || !store_->SetValue(*current_, name, type, data)) {
    throw ERegistryException(Quoted("Failed to set data for", name));
  }
}

std::vector<RegistryValue> TRegistry::Values() {
  if (!current_) return {};
  return store_->Values(*current_);
}

std::vector<std::string> TRegistry::SubKeyNames() {
  if (!current_) return {};
  return store_->SubKeyNames(*current_);
}

bool TRegistry::DeleteValue(std::string_view name) {
  name = UpToZero(name);
  return current_ && store_->DeleteValue(*current_, name);
}

bool TRegistry::DeleteKey(std::string_view path) {
  std::uintptr_t base = 0;
  std::string relative, full_path;
  if (!Resolve(path, base, relative, full_path) || relative.empty()) return false;
  // The open key must not outlive its own deletion, nor that of a key above it.
  if (current_ &&
      (SameTextAscii(current_path_, full_path) ||
       (current_path_.size() > full_path.size() && current_path_[full_path.size()] == '\\' &&
        SameTextAscii(current_path_.substr(0, full_path.size()), full_path)))) {
    CloseKey();
  }
  return store_->DeleteTree(base, relative);
}

std::string TRegistry::StoreProblem() { return store_->Problem(); }

bool TRegistry::StoreAvailable() { return store_->Available(); }

bool TRegistry::Commit() { return store_->Commit(); }

void TRegistry::Rollback() { store_->Rollback(); }

TRegistryBranch::TRegistryBranch(RegistryRoot root, std::string_view path)
    : store_(SessionStore()), key_(store_->OpenKey(store_->RootKey(root), path)) {}

TRegistryBranch::~TRegistryBranch() {
  if (key_) store_->CloseKey(*key_);
}

std::string TRegistryBranch::StoreProblem() { return store_->Problem(); }

std::vector<RegistryValue> TRegistryBranch::Values() {
  if (!key_) return {};
  return store_->Values(*key_);
}

std::vector<std::string> TRegistryBranch::SubKeyNames() {
  if (!key_) return {};
  return store_->SubKeyNames(*key_);
}

void TRegistryBranch::Walk(const Visit& visit) {
  if (!key_) return;
  struct Level {
    std::uintptr_t key;
    std::size_t path_length;  // of the path up to this key
    std::vector<std::string> subkeys;
    std::size_t next = 0;
  };
  std::string path;
  std::vector<Level> levels;
  visit(path, store_->Values(*key_));
  levels.push_back({*key_, 0, store_->SubKeyNames(*key_)});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.subkeys.size()) {
      // This branch's own key stays open until the branch goes.
      if (levels.size() > 1) store_->CloseKey(level.key);
      levels.pop_back();
      continue;
    }
    const std::string& part = level.subkeys[level.next++];
    const std::optional<std::uintptr_t> child = store_->OpenKey(level.key, part);
    if (!child) continue;  // deleted meanwhile by another program
    path.resize(level.path_length);
    path += '\\';
    path += part;
    visit(path, store_->Values(*child));
    levels.push_back({*child, path.size(), store_->SubKeyNames(*child)});
  }
}

}  // namespace wortwise
