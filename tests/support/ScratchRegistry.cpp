#include "tests/support/ScratchRegistry.h"

#ifdef _WIN32

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // RegDeleteTreeA
#endif
#include <windows.h>

#include <stdexcept>

namespace wortwise::testing {
namespace {

struct Root {
  HKEY key;
  const char* name;
};

const Root kRoots[] = {
    {HKEY_CLASSES_ROOT, "ClassesRoot"},     {HKEY_CURRENT_USER, "CurrentUser"},
    {HKEY_LOCAL_MACHINE, "LocalMachine"},   {HKEY_USERS, "Users"},
    {HKEY_CURRENT_CONFIG, "CurrentConfig"},
};

constexpr const char* kArea = "Software\\WortwiseTest";

ScratchRegistry* g_innermost = nullptr;

// Opened before any root is replaced, so the handle keeps naming the real key. The key itself
// stays: test programs running side by side create their keys in it at any moment.
HKEY Area() {
  static const HKEY area = [] {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kArea, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error(std::string("cannot create HKEY_CURRENT_USER\\") + kArea);
    }
    return key;
  }();
  return area;
}

}  // namespace

ScratchRegistry::ScratchRegistry() {
  static unsigned sequence = 0;
  // The process id keeps programs apart; keys left by a dead process of the same id go first.
  name_ = std::to_string(GetCurrentProcessId()) + "." + std::to_string(++sequence);
  const HKEY area = Area();
  RegDeleteTreeA(area, name_.c_str());
  for (const Root& root : kRoots) {
    HKEY key = nullptr;
    const std::string path = name_ + "\\" + root.name;
    if (RegCreateKeyExA(area, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      for (void* made : keys_) RegCloseKey(static_cast<HKEY>(made));
      RegDeleteTreeA(area, name_.c_str());
      throw std::runtime_error("cannot create HKEY_CURRENT_USER\\" + std::string(kArea) + "\\" +
                               path);
    }
    keys_.push_back(key);
  }
  current_user_path_ = std::string(kArea) + "\\" + name_ + "\\CurrentUser";
  outer_ = g_innermost;
  g_innermost = this;
  if (!StandIn()) {
    Release();
    throw std::runtime_error("cannot put keys of its own in place of the registry roots");
  }
}

ScratchRegistry::~ScratchRegistry() { Release(); }

void ScratchRegistry::Release() {
  g_innermost = outer_;
  if (outer_ != nullptr) {
    outer_->StandIn();
  } else {
    for (const Root& root : kRoots) RegOverridePredefKey(root.key, nullptr);
  }
  for (void* key : keys_) RegCloseKey(static_cast<HKEY>(key));
  RegDeleteTreeA(Area(), name_.c_str());
}

bool ScratchRegistry::StandIn() const {
  bool ok = true;
  for (std::size_t i = 0; i < std::size(kRoots); ++i) {
    ok = RegOverridePredefKey(kRoots[i].key, static_cast<HKEY>(keys_[i])) == ERROR_SUCCESS && ok;
  }
  return ok;
}

}  // namespace wortwise::testing

#endif  // _WIN32
