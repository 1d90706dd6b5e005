// The real registry, for the Windows build: figures stay where Windows users already have them.
#ifdef _WIN32

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // RegDeleteTreeA
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

#include "numeric/AsciiCase.h"
#include "registry/RegistryStore.h"

namespace wortwise {
namespace {

// The predefined handles are the root numbers sign-extended to a pointer, as the system
// headers define them.
HKEY RootHandle(RegistryRoot root) {
  return reinterpret_cast<HKEY>(
      static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<std::uint32_t>(root))));
}

bool IsRootHandle(HKEY key) {
  for (RegistryRoot root : kRegistryRoots) {
    if (RootHandle(root) == key) return true;
  }
  return false;
}

HKEY AsHandle(RegistryStore::Key key) { return reinterpret_cast<HKEY>(key); }
RegistryStore::Key AsKey(HKEY key) { return reinterpret_cast<RegistryStore::Key>(key); }

class WindowsStore final : public RegistryStore {
 public:
  Key RootKey(RegistryRoot root) override { return AsKey(RootHandle(root)); }

  std::optional<Key> OpenKey(Key base, std::string_view path) override {
    const std::string sub(path);
    HKEY key = nullptr;
    last_open_ = RegOpenKeyExA(AsHandle(base), sub.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (last_open_ != ERROR_SUCCESS) return std::nullopt;
    return AsKey(key);
  }

  std::optional<Key> CreateKey(Key base, std::string_view path) override {
    const std::string sub(path);
    HKEY key = nullptr;
    if (RegCreateKeyExA(AsHandle(base), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return AsKey(key);
  }

  void CloseKey(Key key) override {
    if (!IsRootHandle(AsHandle(key))) RegCloseKey(AsHandle(key));
  }

  std::optional<ValueInfo> QueryValueInfo(Key key, std::string_view name) override {
    const std::string value_name(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(AsHandle(key), value_name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return ValueInfo{static_cast<RegistryType>(type), static_cast<std::uint32_t>(size)};
  }

  std::optional<RegistryValue> QueryValue(Key key, std::string_view name) override {
    const std::string value_name(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(AsHandle(key), value_name.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    RegistryValue value{StoredName(key, value_name), RegistryType::None, {}};
    // Another program may make the value longer between the two calls; measure again then.
    for (int attempt = 0; attempt < 8; ++attempt) {
      value.data.resize(size);
      DWORD got = size;
      const LONG rc =
          RegQueryValueExA(AsHandle(key), value_name.c_str(), nullptr, &type,
                           size == 0 ? nullptr : reinterpret_cast<BYTE*>(value.data.data()), &got);
      if (rc == ERROR_SUCCESS && (size != 0 || got == 0)) {
        value.data.resize(got);
        value.type = static_cast<RegistryType>(type);
        return value;
      }
      if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return std::nullopt;
      size = got;
    }
    return std::nullopt;
  }

  bool SetValue(Key key, std::string_view name, RegistryType type, std::string_view data) override {
    const std::string value_name(name);
    // For text types RegSetValueExA stores one byte more than it is given when the given bytes
    // do not end in a zero and the byte after them is one: it takes that for a terminating zero
    // the caller forgot to count. The value must hold the given bytes alone, so the byte after
    // them is made one that is not zero.
    std::string bytes(data);
    bytes.push_back('\x01');
    return RegSetValueExA(AsHandle(key), value_name.c_str(), 0, static_cast<DWORD>(type),
                          reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }

  // A value is found whatever the case of the name asked for, but it keeps the spelling it was
  // first written with; that is the name a read gives back.
  std::string StoredName(Key key, const std::string& asked) {
    DWORD max_name = 0;
    if (RegQueryInfoKeyA(AsHandle(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &max_name, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return asked;
    }
    std::string name(max_name + 1, '\0');
    for (DWORD index = 0;; ++index) {
      DWORD name_size = static_cast<DWORD>(name.size());
      if (RegEnumValueA(AsHandle(key), index, name.data(), &name_size, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS) {
        return asked;
      }
      if (SameTextAscii(std::string_view(name.data(), name_size), asked)) {
        return name.substr(0, name_size);
      }
    }
  }

  bool DeleteValue(Key key, std::string_view name) override {
    const std::string value_name(name);
    return RegDeleteValueA(AsHandle(key), value_name.c_str()) == ERROR_SUCCESS;
  }

  std::vector<RegistryValue> Values(Key key) override {
    std::vector<RegistryValue> values;
    DWORD count = 0, max_name = 0, max_data = 0;
    if (RegQueryInfoKeyA(AsHandle(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &count, &max_name, &max_data, nullptr, nullptr) != ERROR_SUCCESS) {
      return values;
    }
    std::string name(max_name + 1, '\0');
    std::string data(max_data, '\0');
    for (DWORD index = 0;; ++index) {
      DWORD name_size = static_cast<DWORD>(name.size());
      DWORD data_size = static_cast<DWORD>(data.size());
      DWORD type = 0;
      const LONG rc =
          RegEnumValueA(AsHandle(key), index, name.data(), &name_size, nullptr, &type,
                        data.empty() ? nullptr : reinterpret_cast<BYTE*>(data.data()), &data_size);
      if (rc == ERROR_MORE_DATA) {
        // Another writer made a name or a value longer since the count; measure again.
        name.resize(name.size() * 2 + 256);
        data.resize(data.size() * 2 + 256);
        --index;
        continue;
      }
      if (rc != ERROR_SUCCESS) break;
      values.push_back(
          {name.substr(0, name_size), static_cast<RegistryType>(type), data.substr(0, data_size)});
    }
    return values;
  }

  std::vector<std::string> SubKeyNames(Key key) override {
    std::vector<std::string> names;
    DWORD count = 0, max_name = 0;
    if (RegQueryInfoKeyA(AsHandle(key), nullptr, nullptr, nullptr, &count, &max_name, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return names;
    }
    std::string name(max_name + 1, '\0');
    for (DWORD index = 0;; ++index) {
      DWORD name_size = static_cast<DWORD>(name.size());
      const LONG rc = RegEnumKeyExA(AsHandle(key), index, name.data(), &name_size, nullptr, nullptr,
                                    nullptr, nullptr);
      if (rc == ERROR_MORE_DATA) {
        name.resize(name.size() * 2 + 256);
        --index;
        continue;
      }
      if (rc != ERROR_SUCCESS) break;
      names.push_back(name.substr(0, name_size));
    }
    return names;
  }

  bool DeleteTree(Key base, std::string_view path) override {
    const std::string sub(path);
    return !sub.empty() && RegDeleteTreeA(AsHandle(base), sub.c_str()) == ERROR_SUCCESS;
  }

  // Lazy writing: the system writes keys back in its own time; nothing to commit or undo.
  bool Commit() override { return true; }
  void Rollback() override {}

  // A key the last look-up could not open is missing only when the registry says so: one the
  // user may not open (another user's, or the machine's without administrator rights) is there.
  bool Available() override {
    return last_open_ == ERROR_SUCCESS || last_open_ == ERROR_FILE_NOT_FOUND;
  }
  std::string Problem() override {
    if (Available()) return {};
    if (last_open_ == ERROR_ACCESS_DENIED) return "access to it is denied";
    return "the registry would not open it (error " + std::to_string(last_open_) + ")";
  }

 private:
  LONG last_open_ = ERROR_SUCCESS;
};

}  // namespace

std::unique_ptr<RegistryStore> OpenDefaultRegistryStore() {
  return std::make_unique<WindowsStore>();
}

std::string DefaultRegistryStoreLocation() { return "the Windows registry"; }

}  // namespace wortwise

#endif  // _WIN32
