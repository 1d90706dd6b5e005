#pragma once

// The files and the terminal wortwise-reg reads and writes: an export written to a file of its
// own and put in place only when complete, an import file read whole within a bound, and whether
// someone is at the terminal to answer a question.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wortwise::reg {

// A file that could not be written or read. Its message names the file as given and says why,
// ready to be shown: "cannot write out.reg: Permission denied".
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether standard input is someone at a terminal. On Windows only a console counts: the C run
// time's test also takes the NUL device for a terminal.
bool InputIsTerminal();

// A file created new beside `target`, under a name no one else chose: it is never an existing
// file or a link someone planted there, so nothing but this file is written. Removed unless
// Keep() renamed it over the target. Throws FileError.
class NewFileBeside {
 public:
  // What follows the target's name in the file's, a new one each time it is called; a name
  // taken is passed over for the next. By default ".partial-" and eight random letters.
  using Suffixes = std::function<std::string()>;

  explicit NewFileBeside(const std::filesystem::path& target, const Suffixes& suffixes = {});
  ~NewFileBeside();

  NewFileBeside(const NewFileBeside&) = delete;
  NewFileBeside& operator=(const NewFileBeside&) = delete;

  // Where it is written until Keep().
  const std::filesystem::path& Path() const { return path_; }

  void Write(std::string_view bytes);
  // Makes the file durable and puts it in the target's place; a link there is replaced, not
  // followed.
  void Keep();

 private:
  [[noreturn]] void Fail(const std::string& reason) const;
  void Close();

  std::filesystem::path target_;
  std::filesystem::path path_;
  // The open file: a HANDLE on Windows, a descriptor elsewhere.
  std::intptr_t handle_ = -1;
  bool open_ = true;
  bool kept_ = false;
};

// Far above any export of the figures (a few kilobytes) and of any key a person keeps, and low
// enough that reading and checking a file of that size stays within a desktop's memory.
inline constexpr std::uintmax_t kMaxImportBytes = 16u << 20;

// The bytes of a regular file of at most kMaxImportBytes. Throws FileError for a folder, a
// device, a pipe or a socket (without waiting for a pipe's writer), a larger file, or one that
// cannot be read.
std::string ReadImportFile(const std::string& file);

}  // namespace wortwise::reg
