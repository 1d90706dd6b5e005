#pragma once

// Windows only: the tests' store is the registry itself, so each test program, and each test
// that wants a store of its own, gets fresh keys in place of the predefined roots.

#ifdef _WIN32

#include <string>
#include <vector>

namespace wortwise::testing {

// While the object lives, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS
// and HKEY_CURRENT_CONFIG name fresh, empty keys in this process (RegOverridePredefKey), so
// nothing a test writes reaches a user's figures and nothing stored there changes a test. The
// keys live under the real HKEY_CURRENT_USER\Software\WortwiseTest and are deleted with all
// they hold when the object goes. Objects nest: when an inner one goes, the outer one's keys
// stand in again. Throws std::runtime_error when the keys cannot be made.
class ScratchRegistry {
 public:
  ScratchRegistry();
  ~ScratchRegistry();

  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;

  // The stand-in for HKEY_CURRENT_USER as a path below the real one
  // ("Software\WortwiseTest\...\CurrentUser"): other programs see the real roots only.
  const std::string& CurrentUserPath() const { return current_user_path_; }

 private:
  // Gives the roots back to the outer object, or to the system, and deletes the keys.
  void Release();
  // Whether every root now names this object's key.
  bool StandIn() const;

  std::string name_;
  std::string current_user_path_;
  std::vector<void*> keys_;  // HKEY, one per root in the table of the .cpp file
  ScratchRegistry* outer_ = nullptr;
};

}  // namespace wortwise::testing

#endif  // _WIN32
