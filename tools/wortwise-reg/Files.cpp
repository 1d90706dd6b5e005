/*
 * Writes a file so that its target is replaced in one step, and reads an import file within a size
 * limit. NewFileBeside creates a temporary file in its constructor, Write() appends to it, and
 * Keep() flushes, closes and renames it over the target; without a successful Keep() the
 * destructor deletes it. ReadImportFile refuses whatever is not a regular file and counts the
 * bytes as they arrive. Failures surface as FileError with a message that names the file.
 */
#include "tools/wortwise-reg/Files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

namespace wortwise::reg {
namespace {

#ifdef _WIN32
std::string SystemMessage() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
#endif

std::string RandomSuffix() {
  static std::random_device random;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix = ".partial-";
  // The array's size includes the terminating zero, so one is taken off to draw from the 36
  // characters alone.
  for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

std::string TooLarge(const std::string& file) {
  return "cannot import " + file + ": it is larger than 16 MiB (" +
         std::to_string(kMaxImportBytes) + " bytes), the most a .reg file may hold here";
}

}  // namespace

bool InputIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return isatty(0) != 0;
#endif
}

// Tries up to 100 names and moves on to another only when the name is taken; any other error ends
// the search at once. Fail() throws out of the constructor, so the destructor does not run and a
// file that already had the name is left alone.
NewFileBeside::NewFileBeside(const std::filesystem::path& target, const Suffixes& suffixes)
    : target_(target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = target;
    path_ += suffixes ? suffixes() : RandomSuffix();
#ifdef _WIN32
    const HANDLE handle = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) Fail(SystemMessage());
#else
    // O_EXCL with O_CREAT also refuses a symbolic link, dangling or not.
    handle_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle_ >= 0) return;
    if (errno != EEXIST) Fail(std::strerror(errno));
#endif
  }
  Fail("no free name for a temporary file beside it");
}

NewFileBeside::~NewFileBeside() {
  // Still open when Keep() was not called or its flush failed. The file is closed before it is
  // removed because on Windows it was opened without sharing, which would block the removal.
  if (open_) Close();
  if (!kept_) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
}

void NewFileBeside::Write(std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 MiB; the loop
    // also copes with a piece written in part.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(AsHandle(handle_), bytes.data(), chunk, &written, nullptr)) {
      Fail(SystemMessage());
    }
#else
    const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 is reported as EIO, since retrying it could loop for ever.
    if (written <= 0) Fail(std::strerror(written < 0 ? errno : EIO));
#endif
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void NewFileBeside::Keep() {
#ifdef _WIN32
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (!FlushFileBuffers(AsHandle(handle_))) Fail(SystemMessage());
  Close();
  if (!MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Fail(SystemMessage());
  }
#else
  if (::fsync(static_cast<int>(handle_)) != 0) Fail(std::strerror(errno));
  Close();
  if (::rename(path_.c_str(), target_.c_str()) != 0) Fail(std::strerror(errno));
#endif
  // Set last: if the move fails, the destructor still deletes the temporary file and the old
  // target stays as it was.
  kept_ = true;
}

void NewFileBeside::Fail(const std::string& reason) const {
  throw FileError("cannot write " + target_.string() + ": " + reason);
}

void NewFileBeside::Close() {
  open_ = false;
#ifdef _WIN32
  CloseHandle(AsHandle(handle_));
#else
  ::close(static_cast<int>(handle_));
#endif
}

std::string ReadImportFile(const std::string& file) {
  const std::string folder = "cannot import " + file + ": it is a folder, not a .reg file";
  const std::string not_regular = "cannot import " + file +
                                  ": it is not a regular file (a device, pipe or socket), "
                                  "so it is not a .reg file";
  std::string bytes;
#ifdef _WIN32
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) throw FileError(folder);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw FileError(not_regular);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw FileError("cannot read " + file + ": " + std::strerror(errno));
  char chunk[65536];
  // A short last chunk sets the stream's fail state but still delivers bytes, hence the gcount()
  // test. For 70000 bytes the reads give 65536, then 4464, then 0, which ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxImportBytes) throw FileError(TooLarge(file));
  }
  if (in.bad()) throw FileError("cannot read " + file);
#else
  // Without waiting for a writer, should it be a named pipe.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw FileError("cannot read " + file + ": " + std::strerror(errno));
  // Closes the descriptor on each way out of the function, the throws below included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks are about the very file that is read.
  if (::fstat(fd, &info) != 0) {
    throw FileError("cannot read " + file + ": " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) throw FileError(folder);
  if (!S_ISREG(info.st_mode)) throw FileError(not_regular);
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxImportBytes) throw FileError(TooLarge(file));
  // The file may grow while it is read: no more than the limit is read either way.
  char chunk[65536];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError("cannot read " + file + ": " + std::strerror(errno));
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > kMaxImportBytes) throw FileError(TooLarge(file));
  }
#endif
  return bytes;
}

}  // namespace wortwise::reg
