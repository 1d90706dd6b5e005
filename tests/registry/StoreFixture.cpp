/*
 * Redirects the registry store into a throw-away folder for each test and supplies the helpers
 * that fill it, read it back and inspect its files. SetUp points XDG_CONFIG_HOME at that folder,
 * so the process environment is the link between the fixture and the TRegistry objects made by
 * SaveAll, LoadAll and TakeSnapshot. These take no path and rely on SetUp having run first. The
 * file helpers go by path straight to the file system, so a test can check the store without
 * TRegistry.
 */
#include "tests/registry/StoreFixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wortwise {

void PrintTo(const RegistryValue& value, std::ostream* out) {
  *out << "{\"" << value.name << "\", type " << static_cast<unsigned>(value.type) << ", ";
  // A backslash is escaped too, so one in the printed data always starts an escape. A newline (10)
  // has high digit 0 and low digit 10 and prints as \x0a. The unsigned type keeps c >> 4 within 0
  // to 15 for bytes from 128 up.
  for (unsigned char c : value.data) {
    if (c >= 32 && c < 127 && c != '\\') {
      *out << c;
    } else {
      static const char kDigits[] = "0123456789abcdef";
      *out << "\\x" << kDigits[c >> 4] << kDigits[c & 15];
    }
  }
  *out << "}";
}

}  // namespace wortwise

namespace wortwise::testing {

namespace fs = std::filesystem;

void StoreFixture::SetUp() {
  // mkdtemp overwrites the six X's in place, so this string must be writable and afterwards holds
  // the real path.
  std::string pattern = (fs::temp_directory_path() / "wortwise-registry-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  config_ = root_ + "/config";
  folder_ = config_ + "/wortwise";
  db_ = folder_ + "/registry.db";
  // Copied before setenv replaces it; the flag tells a variable that was unset from one set to an
  // empty string.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
    had_xdg_ = true;
    saved_xdg_ = xdg;
  }
  ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
}

void StoreFixture::TearDown() {
  if (had_xdg_) {
    ::setenv("XDG_CONFIG_HOME", saved_xdg_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // Still empty when mkdtemp failed, since the assertion left SetUp early and gtest runs TearDown
  // even then.
  if (root_.empty()) return;
  // Tests take permissions away; give them back so the folder can go.
  std::error_code error;
  // A folder gets its permissions back before the increment that descends into it; otherwise a
  // locked one could not be listed.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
  }
  ::chmod(root_.c_str(), 0700);
  fs::remove_all(root_, error);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Looks at the path itself and not through a link, so a dangling symbolic link counts as present.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Follows links, unlike PathExists. The mask drops the file type: 0100600 gives 0600. A failed
// stat gives 0.
unsigned FileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

Snapshot TakeSnapshot(RegistryRoot root) {
  Snapshot snapshot;
  TRegistry registry;
  registry.SetRootKey(root);
  // Depth first, with full paths, because walking a child leaves the shared registry open on
  // another key. A key that does not open is left out along with all below it.
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    if (!registry.OpenKey("\\" + path, false)) return;
    snapshot[path] = registry.Values();
    for (const std::string& name : registry.SubKeyNames()) {
      walk(path.empty() ? name : path + "\\" + name);
    }
  };
  walk("");
  return snapshot;
}

int RunInChild(const std::function<int()>& body) {
  // Output still buffered here would be copied into the child, which could then print it a second
  // time.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);  // a child that hangs must not hang the test run
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by SIGKILL (9) gives 137; -1 means the fork or the wait failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const StoredItem kWortwiseItems[19] = {
    {"Software\\Quorvik\\Wortwise\\Hop Addition 1", "Boil Time"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 1", "Quantity"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 1", "Alpha Acid"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 2", "Boil Time"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 2", "Quantity"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 2", "Alpha Acid"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 3", "Boil Time"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 3", "Quantity"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 3", "Alpha Acid"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 4", "Boil Time"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 4", "Quantity"},
    {"Software\\Quorvik\\Wortwise\\Hop Addition 4", "Alpha Acid"},
    {"Software\\Quorvik\\Wortwise\\Grain", "Grain 1"},
    {"Software\\Quorvik\\Wortwise\\Grain", "Grain 2"},
    {"Software\\Quorvik\\Wortwise\\Grain", "Grain 3"},
    {"Software\\Quorvik\\Wortwise\\Grain", "Grain 4"},
    {"Software\\Quorvik\\Wortwise\\Wort", "OG"},
    {"Software\\Quorvik\\Wortwise\\Wort", "Volume"},
    {"Software\\Quorvik\\Wortwise\\Wort", "TG"},
};

bool SaveAll(const std::string& text) {
  TRegistry registry;
  bool ok = true;
  for (const StoredItem& item : kWortwiseItems) {
    // As the window's save does it: each item closes the key and opens its own.
    registry.CloseKey();
    if (!registry.OpenKey(item.key, true)) {
      ok = false;
      continue;
    }
    try {
      registry.WriteString(item.name, text);
    } catch (const ERegistryException&) {
      ok = false;
    }
  }
  // Commit stands first so that it runs even after an item failed; the result is false all the
  // same.
  return registry.Commit() && ok;
}

std::vector<std::string> LoadAll() {
  std::vector<std::string> texts;
  TRegistry registry;
  for (const StoredItem& item : kWortwiseItems) {
    registry.CloseKey();
    // Asking ValueExists first keeps an absent value apart from one saved as empty text. Each item
    // adds one entry, so positions match kWortwiseItems.
    if (registry.OpenKey(item.key, false) && registry.ValueExists(item.name)) {
      texts.push_back(registry.ReadString(item.name));
    } else {
      texts.push_back("<missing>");
    }
  }
  return texts;
}

}  // namespace wortwise::testing
