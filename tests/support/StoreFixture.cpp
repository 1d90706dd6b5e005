#include "tests/support/StoreFixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace wortwise {

void PrintTo(const RegistryValue& value, std::ostream* out) {
  *out << "{\"" << value.name << "\", type " << static_cast<unsigned>(value.type) << ", ";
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

namespace {

// A new folder of its own under the temporary folder.
std::string MakeTemporaryFolder() {
#ifdef _WIN32
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder =
        fs::temp_directory_path() / ("wortwise-registry-" + std::to_string(random() % 1000000000));
    std::error_code error;
    if (fs::create_directory(folder, error)) return folder.string();
  }
  return {};
#else
  std::string pattern = (fs::temp_directory_path() / "wortwise-registry-XXXXXX").string();
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
#endif
}

}  // namespace

void StoreFixture::SetUp() {
  root_ = MakeTemporaryFolder();
  ASSERT_FALSE(root_.empty());
#ifndef _WIN32
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
    had_xdg_ = true;
    saved_xdg_ = xdg;
  }
#endif
  UseFreshStore("config");
}

void StoreFixture::UseFreshStore(const std::string& name) {
  config_ = root_ + "/" + name;
  folder_ = config_ + "/wortwise";
  db_ = folder_ + "/registry.db";
#ifdef _WIN32
  scratch_.reset();  // the outer keys stand in again before the new ones take over
  scratch_ = std::make_unique<ScratchRegistry>();
#else
  ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
#endif
}

StoreFixture::State StoreFixture::CaptureStore() const {
  State state{TakeSnapshot(), {}};
#ifndef _WIN32
  state.file_bytes = ReadBytes(db_);
#endif
  return state;
}

void StoreFixture::TearDown() {
#ifdef _WIN32
  scratch_.reset();
#else
  if (had_xdg_) {
    ::setenv("XDG_CONFIG_HOME", saved_xdg_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
#endif
  if (root_.empty()) return;
  std::error_code error;
#ifndef _WIN32
  // Tests take permissions away; give them back so the folder can go.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A link's target may lie outside the folder, or the link may name no file at all.
    if (it->is_symlink(error)) continue;
    ::chmod(it->path().c_str(), it->is_directory(error) ? 0700 : 0600);
  }
  ::chmod(root_.c_str(), 0700);
#endif
  fs::remove_all(root_, error);
}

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

bool PathExists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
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

#ifndef _WIN32
unsigned FileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}
#endif

Snapshot TakeSnapshot(RegistryRoot root) {
  Snapshot snapshot;
  TRegistry registry;
  registry.SetRootKey(root);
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

#ifndef _WIN32
int RunInChild(const std::function<int()>& body) {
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
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

bool SaveAll(const std::string& text) {
  TRegistry registry;
  bool ok = true;
  for (const RememberedItem& item : RememberedItems()) {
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
  return registry.Commit() && ok;
}

BoxTexts LoadAll() {
  BoxTexts texts;
  TRegistry registry;
  for (const RememberedItem& item : RememberedItems()) {
    registry.CloseKey();
    if (registry.OpenKey(item.key, false) && registry.ValueExists(item.name)) {
      texts[item.box] = registry.ReadString(item.name);
    } else {
      texts[item.box] = "<missing>";
    }
  }
  return texts;
}

BoxTexts Repeated(const std::string& text) {
  BoxTexts texts;
  for (const RememberedItem& item : RememberedItems()) texts[item.box] = text;
  return texts;
}

}  // namespace wortwise::testing
