// The files and the terminal wortwise-reg reads and writes: an export's file is new and its own
// until it is put in place, an import file is a regular file within the bound, and only a real
// terminal is asked a question.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tools/wortwise-reg/Files.h"

namespace wortwise::reg {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Bytes no text mode would keep as they are.
const std::string kBytes = "\xff\xfeW\0\r\n\0x\x1a\n"s;

// A fresh folder for each test, gone after it.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("wortwise-files-" + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(folder_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path At(const std::string& name) const { return folder_ / name; }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.flush()) << path;
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

// The suffixes given, in turn.
NewFileBeside::Suffixes InTurn(std::vector<std::string> suffixes) {
  return [suffixes, next = std::size_t{0}]() mutable { return suffixes.at(next++); };
}

TEST_F(Files, TheNewFileTakesTheTargetsPlaceOnlyWhenKept) {
  const fs::path target = At("out.reg");
  WriteFile(target, "old");
  {
    NewFileBeside out(target);
    EXPECT_EQ(out.Path().parent_path(), folder_);
    EXPECT_EQ(out.Path().filename().string().rfind("out.reg.partial-", 0), 0u) << out.Path();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out.Path())));
    out.Write(kBytes);
    EXPECT_EQ(ReadFile(target), "old") << "untouched until kept";
    out.Keep();
  }
  EXPECT_EQ(ReadFile(target), kBytes);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.reg"});
}

TEST_F(Files, ANewFileNotKeptGoesAndLeavesTheTarget) {
  {
    NewFileBeside out(At("out.reg"));
    out.Write(kBytes);
  }
  EXPECT_TRUE(Entries().empty());
  WriteFile(At("out.reg"), "old");
  {
    NewFileBeside out(At("out.reg"));
    out.Write(kBytes);
  }
  EXPECT_EQ(ReadFile(At("out.reg")), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.reg"});
}

// What someone else put where the new file would go is passed over, never opened or followed:
// the file is written under the next free name.
TEST_F(Files, ANameTakenIsPassedOverNeverWrittenThrough) {
  const fs::path target = At("out.reg");
  WriteFile(At("victim"), "not to be overwritten");
  std::vector<std::string> suffixes = {".file"};
  WriteFile(At("out.reg.file"), "planted");
#ifndef _WIN32
  // Links, to a file and to where a file would be created, and a folder.
  fs::create_symlink(At("victim"), At("out.reg.link"));
  fs::create_symlink(At("created-through-a-link"), At("out.reg.dangling"));
  fs::create_directory(At("out.reg.folder"));
  suffixes.insert(suffixes.end(), {".link", ".dangling", ".folder"});
#endif
  suffixes.push_back(".free");
  const std::vector<std::string> planted = Entries();
  {
    NewFileBeside out(target, InTurn(suffixes));
    EXPECT_EQ(out.Path(), At("out.reg.free"));
    out.Write(kBytes);
    out.Keep();
  }
  EXPECT_EQ(ReadFile(target), kBytes);
  EXPECT_EQ(ReadFile(At("victim")), "not to be overwritten");
  EXPECT_EQ(ReadFile(At("out.reg.file")), "planted");
  std::vector<std::string> expected = planted;
  expected.push_back("out.reg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected) << "nothing created through a link, nothing planted removed";
}

TEST_F(Files, NoFreeNameIsAPlainError) {
  WriteFile(At("out.reg.taken"), "planted");
  try {
    NewFileBeside out(At("out.reg"), [] { return ".taken"s; });
    ADD_FAILURE() << "wrote " << out.Path();
  } catch (const FileError& error) {
    EXPECT_EQ(error.what(), "cannot write " + At("out.reg").string() +
                                ": no free name for a temporary file beside it");
  }
  EXPECT_EQ(ReadFile(At("out.reg.taken")), "planted");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.reg.taken"});
}

// A target that cannot be written is refused with the system's reason, before the file is made
// or when it is put in place; either way nothing of it is left.
TEST_F(Files, ATargetThatCannotBeWrittenIsAPlainError) {
  fs::create_directory(At("a folder"));
  struct Case {
    const char* what;
    fs::path target;
  } const cases[] = {
      {"in a folder that does not exist", At("missing") / "out.reg"},
      {"a folder", At("a folder")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = "cannot write " + c.target.string() + ": ";
    try {
      NewFileBeside out(c.target);
      out.Write(kBytes);
      out.Keep();
      ADD_FAILURE() << "kept " << c.target;
    } catch (const FileError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
      EXPECT_GT(message.size(), expected.size()) << "and why";
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"a folder"});
    EXPECT_TRUE(fs::is_empty(At("a folder")));
  }
}

#ifndef _WIN32
TEST_F(Files, KeepReplacesALinkAtTheTargetAndNotWhatItLeadsTo) {
  WriteFile(At("victim"), "not to be overwritten");
  fs::create_symlink(At("victim"), At("out.reg"));
  {
    NewFileBeside out(At("out.reg"));
    out.Write(kBytes);
    out.Keep();
  }
  EXPECT_EQ(ReadFile(At("victim")), "not to be overwritten");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(At("out.reg"))));
  EXPECT_EQ(ReadFile(At("out.reg")), kBytes);
}
#endif

struct ReadCase {
  const char* what;
  std::string file;
  std::function<void(const fs::path&)> make;
  std::optional<std::string> bytes;  // what is read; nothing when it is refused
  std::string error;                 // the refusal, "F" standing for the file's name
};

TEST_F(Files, AnImportFileIsARegularFileWithinTheBound) {
  const auto sized = [](std::uintmax_t size) {
    return [size](const fs::path& path) {
      WriteFile(path, "");
      fs::resize_file(path, size);
    };
  };
  const ReadCase cases[] = {
      {"an ordinary file", "ordinary.reg", [](const fs::path& p) { WriteFile(p, kBytes); }, kBytes,
       ""},
      {"an empty file", "empty.reg", [](const fs::path& p) { WriteFile(p, ""); }, ""s, ""},
      {"as large as may be", "largest.reg", sized(kMaxImportBytes),
       std::string(kMaxImportBytes, '\0'), ""},
      {"a byte larger", "larger.reg", sized(kMaxImportBytes + 1), std::nullopt,
       "cannot import F: it is larger than 16 MiB (16777216 bytes), the most a .reg file may "
       "hold here"},
      {"a folder", "folder", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt,
       "cannot import F: it is a folder, not a .reg file"},
      {"a file that is not there", "missing.reg", [](const fs::path&) {}, std::nullopt,
       "cannot read F: " + std::error_code(ENOENT, std::generic_category()).message()},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = At(c.file).string();
    c.make(file);
    try {
      const std::string bytes = ReadImportFile(file);
      ASSERT_TRUE(c.bytes) << "read " << bytes.size() << " bytes";
      EXPECT_EQ(bytes.size(), c.bytes->size());
      EXPECT_TRUE(bytes == *c.bytes);
    } catch (const FileError& error) {
      EXPECT_FALSE(c.bytes) << error.what();
      std::string expected = c.error;
      expected.replace(expected.find(" F"), 2, " " + file);
      EXPECT_EQ(error.what(), expected);
    }
  }
}

#ifndef _WIN32
TEST_F(Files, AnImportFileThatIsADeviceOrPipeIsRefusedWithoutWaiting) {
  const std::string kNotRegular =
      ": it is not a regular file (a device, pipe or socket), so it is not a .reg file";
  const std::string pipe = At("pipe.reg").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& file : {"/dev/null"s, pipe}) {
    SCOPED_TRACE(file);
    std::future<std::string> message = std::async(std::launch::async, [file] {
      try {
        return "read " + std::to_string(ReadImportFile(file).size()) + " bytes";
      } catch (const FileError& error) {
        return std::string(error.what());
      }
    });
    if (message.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting for a writer after 10 s";
      // A writer, so that the read ends.
      const int writer = ::open(file.c_str(), O_WRONLY);
      message.wait();
      ::close(writer);
    }
    EXPECT_EQ(message.get(), "cannot import " + file + kNotRegular);
  }
}
#endif

// Standard input for the length of a test, taken back after it.
class StandardInput {
 public:
#ifdef _WIN32
  StandardInput() : saved_(GetStdHandle(STD_INPUT_HANDLE)) {}
  ~StandardInput() { SetStdHandle(STD_INPUT_HANDLE, saved_); }
  void From(HANDLE handle) { SetStdHandle(STD_INPUT_HANDLE, handle); }

 private:
  HANDLE saved_;
#else
  StandardInput() : saved_(::dup(0)) {}
  ~StandardInput() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }
  void From(int fd) { ::dup2(fd, 0); }

 private:
  int saved_;
#endif
};

TEST_F(Files, OnlyATerminalIsSomeoneToAsk) {
  WriteFile(At("answers"), "yes\n");
  StandardInput input;
#ifdef _WIN32
  const auto open = [](const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE nul = open("NUL");
  HANDLE file = open(At("answers").string());
  HANDLE read_end = INVALID_HANDLE_VALUE;
  HANDLE write_end = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The NUL device, which the C run time takes for a terminal.
  const std::pair<const char*, HANDLE> not_terminals[] = {
      {"NUL", nul}, {"a file", file}, {"a pipe", read_end}};
  for (const auto& [what, handle] : not_terminals) {
    input.From(handle);
    EXPECT_FALSE(InputIsTerminal()) << what;
  }
  for (HANDLE handle : {nul, file, read_end, write_end}) CloseHandle(handle);
#else
  const int null = ::open("/dev/null", O_RDONLY);
  const int file = ::open(At("answers").c_str(), O_RDONLY);
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // A pseudo terminal, as a terminal window gives its shell.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int user_side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(user_side, 0);
  const std::pair<const char*, int> not_terminals[] = {
      {"/dev/null", null}, {"a file", file}, {"a pipe", pipe_ends[0]}};
  for (const auto& [what, fd] : not_terminals) {
    input.From(fd);
    EXPECT_FALSE(InputIsTerminal()) << what;
  }
  input.From(user_side);
  EXPECT_TRUE(InputIsTerminal()) << "a pseudo terminal";
  for (int fd : {null, file, pipe_ends[0], pipe_ends[1], terminal, user_side}) ::close(fd);
#endif
}

}  // namespace
}  // namespace wortwise::reg
