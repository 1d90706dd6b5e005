// wortwise-reg as a user runs it: the built program, its output and exit code, and what it
// leaves in the store.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "registry/Registry.h"
#include "tests/support/StartProcess.h"
#include "tests/support/StoreEncoding.h"
#include "tests/support/StoreFixture.h"

namespace wortwise::testing {
namespace {

using namespace std::string_literals;

struct ToolRun {
  int exit_code;
  std::string out;
  std::string err;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

#ifdef _WIN32
// One argument as the C run time of the started program splits its command line.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      quoted.append(backslashes * 2, '\\');
      break;
    }
    quoted.append(arg[i] == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += arg[i];
  }
  return quoted + "\"";
}

// The built tool's path as Wine's drive Z: (the Linux root) shows it; a Windows path stays.
std::string ToolPath() {
  std::string path = WORTWISE_REG_PATH;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// ASCII text as it stands in a UTF-16 LE file.
std::string Widen(const std::string& ascii) { return testing::Latin1ToUtf16Le(ascii); }

// Replaces every `from` in a file's bytes, in UTF-16 LE (after its byte order mark) or in
// single bytes, as the file is written.
std::string ReplaceInFile(std::string bytes, const std::string& from, const std::string& to) {
  const bool utf16 = bytes.rfind("\xFF\xFE", 0) == 0;
  const std::string wide_from = utf16 ? Widen(from) : from;
  const std::string wide_to = utf16 ? Widen(to) : to;
  for (std::size_t at = bytes.find(wide_from); at != std::string::npos;
       at = bytes.find(wide_from, at)) {
    if (utf16 && at % 2 != 0) {
      ++at;
      continue;
    }
    bytes.replace(at, wide_from.size(), wide_to);
    at += wide_to.size();
  }
  return bytes;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}
#endif

#ifndef _WIN32
// In a forked child: becomes the tool, run in `folder` so that tests can name files as a user in
// that folder would.
[[noreturn]] void ExecTool(const std::string& folder, const std::vector<std::string>& args) {
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  std::vector<char*> argv{const_cast<char*>(WORTWISE_REG_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(WORTWISE_REG_PATH, argv.data());
  ::_exit(127);
}
#endif

// The tool runs in the test's folder, root_.
class WortwiseReg : public StoreFixture {
 protected:
#ifdef _WIN32
  // The test's roots are stand-ins that only this process sees, so the tool, which sees the real
  // ones, is pointed at the stand-in for HKEY_CURRENT_USER by its real path: it goes into every
  // key the tool is given (arguments and files to import) and comes out of everything the tool
  // prints and writes. The tool's CR LF line ends become "\n".
  ToolRun Run(const std::vector<std::string>& args) { return RunProgram(ToolPath(), args); }

  // A file name as the started program, which runs in root_, finds it.
  std::string InTestFolder(const std::string& name) const {
    const bool absolute =
        (name.size() > 1 && name[1] == ':') || name.rfind("\\", 0) == 0 || name.rfind("/", 0) == 0;
    return absolute ? name : root_ + "/" + name;
  }

  // The same for any program that takes keys and .reg files as wortwise-reg does (reg.exe).
  ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    const std::string scratch = scratch_->CurrentUserPath();
    std::vector<std::string> given = args;
    for (std::string& arg : given) {
      for (const std::string root : {"HKCU\\", "HKEY_CURRENT_USER\\"}) {
        if (StartsWithIgnoringCase(arg, root)) arg.insert(root.size(), scratch + "\\");
      }
    }
    const bool importing = given.size() >= 2 && given[0] == "import";
    const std::string import_file = importing ? InTestFolder(given[1]) : std::string();
    const bool rewritten = importing && std::filesystem::is_regular_file(import_file);
    const std::string original = rewritten ? ReadBytes(import_file) : std::string();
    if (rewritten) {
      std::string moved = original;
      for (const std::string opening : {"[HKEY_CURRENT_USER\\", "[-HKEY_CURRENT_USER\\"}) {
        moved = ReplaceInFile(moved, opening, opening + scratch + "\\");
      }
      WriteBytes(import_file, moved);
    }

    std::string command_line = QuoteArgument(program);
    for (const std::string& arg : given) command_line += " " + QuoteArgument(arg);
    const std::string out_file = root_ + "/stdout", err_file = root_ + "/stderr";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // No console to ask on: questions are answered "no".
    const HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileA(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, 0, nullptr);
    const HANDLE err = CreateFileA(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    DWORD exit_code = static_cast<DWORD>(-1);
    const DWORD error = StartProcess(command_line.data(), true, root_.c_str(), startup, process);
    if (error == 0) {
      if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
      }
      GetExitCodeProcess(process.hProcess, &exit_code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      ADD_FAILURE() << "cannot start " << command_line << ": error " << error;
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);

    if (rewritten) WriteBytes(import_file, original);
    // What an export wrote ("export KEY FILE", or the registry editor's "/e FILE KEY").
    const std::string written = given.size() < 3       ? std::string()
                                : given[0] == "export" ? InTestFolder(given[2])
                                : given[0] == "/e"     ? InTestFolder(given[1])
                                                       : std::string();
    if (!written.empty() && PathExists(written)) {
      WriteBytes(written, ReplaceInFile(ReadBytes(written), "\\" + scratch, ""));
    }
    const auto shown = [&](const std::string& file) {
      return ReplaceAll(ReplaceAll(ReadBytes(file), "\r\n", "\n"), "\\" + scratch, "");
    };
    return {static_cast<int>(exit_code), shown(out_file), shown(err_file)};
  }
#else
  // Standard output goes to `out_to` when one is given (what it got is then not read back).
  ToolRun Run(const std::vector<std::string>& args, const std::string& out_to = {}) {
    const std::string out_file = out_to.empty() ? root_ + "/stdout" : out_to;
    const std::string err_file = root_ + "/stderr";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      // No terminal: questions are answered "no".
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ExecTool(root_, args);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            out_to.empty() ? ReadBytes(out_file) : std::string(), ReadBytes(err_file)};
  }
#endif

  void Seed() {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", true));
    registry.WriteString("OG", "1.050");
    registry.WriteString("Volume", "23");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvik\\Wortwise\\Grain", true));
    registry.WriteString("Grain 1", "4.5");
  }
};

constexpr const char* kWort = "HKCU\\Software\\Quorvik\\Wortwise\\Wort";

// An exported file's text in UTF-8, its encoding checked: UTF-16 LE with its byte order mark,
// the only form in which the registry editor and reg import read a version 5 file. The tests'
// texts are within the Basic Multilingual Plane.
std::string ExportedText(const std::string& bytes) {
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned unit =
        static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else if (unit < 0x800) {
      text += static_cast<char>(0xC0 | unit >> 6);
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | unit >> 12);
      text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return text;
}

TEST_F(WortwiseReg, AddThenQueryShowsValuesAndSubkeys) {
  Seed();
  const std::vector<std::vector<std::string>> adds = {
      {"add", kWort, "/v", "TG", "/d", "1.010"},
      {"add", kWort, "/v", "Count", "/t", "REG_DWORD", "/d", "42"},
      {"add", kWort, "/v", "Mask", "/t", "reg_dword", "/d", "0xFFFFFFFF"},
      {"add", kWort, "/v", "Raw", "/t", "REG_BINARY", "/d", "00ff1A"},
      {"add", kWort, "/ve", "/t", "REG_EXPAND_SZ", "/d", "%HOME%\\brew"},
      {"add", "HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort\\Notes"},
      {"add", "HKCU\\Software\\Quorvik\\Wortwise\\Wort\\Notes\\Old", "/v", "tg", "/d", "1.012"},
  };
  for (const auto& args : adds) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "The operation completed successfully.\n");
  }
  const std::map<std::string, std::string> lines = {
      {"OG", "    OG    REG_SZ    1.050\n"},
      {"Volume", "    Volume    REG_SZ    23\n"},
      {"TG", "    TG    REG_SZ    1.010\n"},
      {"Count", "    Count    REG_DWORD    0x2a\n"},
      {"Mask", "    Mask    REG_DWORD    0xffffffff\n"},
      {"Raw", "    Raw    REG_BINARY    00FF1A\n"},
      {"", "    (Default)    REG_EXPAND_SZ    %HOME%\\brew\n"},
  };
  // The values come in the order the store lists them: the order of writing on the SQLite store
  // and on Windows, by name under Wine.
  std::string listed;
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
    const std::vector<RegistryValue> values = registry.Values();
    ASSERT_EQ(values.size(), lines.size());
    for (const RegistryValue& value : values) listed += lines.at(value.name);
  }
  const ToolRun query = Run({"query", kWort});
  EXPECT_EQ(query.exit_code, 0) << query.err;
  EXPECT_EQ(query.out, "\nHKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort\n" + listed +
                           "\nHKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort\\Notes\n");

  const ToolRun one = Run({"query", "hkcu\\software\\quorvik\\wortwise\\wort", "/V", "tg"});
  EXPECT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(
      one.out,
      "\nHKEY_CURRENT_USER\\software\\quorvik\\wortwise\\wort\n    TG    REG_SZ    1.010\n\n");

  // With /s, the value in the key and in every key below it that has one of that name.
  const ToolRun everywhere = Run({"query", "HKCU\\Software\\Quorvik", "/v", "TG", "/s"});
  EXPECT_EQ(everywhere.exit_code, 0) << everywhere.err;
  EXPECT_EQ(everywhere.out,
            "\nHKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort\n    TG    REG_SZ    1.010\n"
            "\nHKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort\\Notes\\Old\n"
            "    tg    REG_SZ    1.012\n\n");

  // Stored exactly: text without a terminating zero, numbers little-endian.
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
  EXPECT_EQ(registry.ReadValue("TG")->data, "1.010");
  EXPECT_EQ(registry.ReadValue("Count")->data, "\x2a\0\0\0"s);
  EXPECT_EQ(registry.ReadValue("")->type, RegistryType::ExpandString);
}

TEST_F(WortwiseReg, AddOverwritesOnlyWhenForced) {
  Seed();
  const ToolRun refused = Run({"add", kWort, "/v", "og", "/d", "1.060"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "ERROR: The value og exists; add /f to overwrite it.\n");
  EXPECT_EQ(LoadAll().at("EditOG"), "1.050");

  const ToolRun forced = Run({"add", kWort, "/v", "og", "/d", "1.060", "/f"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(LoadAll().at("EditOG"), "1.060");
}

TEST_F(WortwiseReg, DeleteRemovesValuesAndKeys) {
  Seed();
  ToolRun run = Run({"delete", kWort, "/v", "OG", "/f"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(LoadAll().at("EditOG"), "<missing>");
  EXPECT_EQ(LoadAll().at("EditVol"), "23");

  run = Run({"delete", kWort, "/va", "/f"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(LoadAll().at("EditVol"), "<missing>");

  run = Run({"delete", "HKCU\\Software\\Quorvik", "/f"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const Snapshot left = TakeSnapshot();
  EXPECT_EQ(left.size(), 2u) << "the root and Software";
  EXPECT_EQ(LoadAll().at("EditGrain1"), "<missing>");
}

struct ErrorCase {
  const char* what;
  std::vector<std::string> args;
  std::string message;  // the start of what stderr says
};

TEST_F(WortwiseReg, MistakesAreExplainedAndChangeNothing) {
  Seed();
  const State before = CaptureStore();
  // One byte over the limit; a file of the limit itself is read.
  constexpr std::uintmax_t kLimit = 16u << 20;
  const std::string big = root_ + "/big.reg";
  WriteBytes(big, "");
  std::filesystem::resize_file(big, kLimit + 1);
  // A key one level deeper than any key may lie, to add and to import.
  std::string deep = "HKEY_CURRENT_USER";
  for (std::size_t level = 0; level <= kMaxKeyDepth; ++level) deep += "\\K";
  WriteBytes(root_ + "/deep.reg",
             "Windows Registry Editor Version 5.00\r\n\r\n[" + deep + "]\r\n\"a\"=\"b\"\r\n");
  const ErrorCase cases[] = {
      {"a key too deep to add", {"add", deep, "/v", "X", "/d", "1"}, "ERROR: The key " + deep},
      {"a key too deep to import",
       {"import", "deep.reg"},
       "ERROR: deep.reg, line 3: the key " + deep},
      {"unknown root", {"query", "HKXX\\Software"}, "ERROR: 'HKXX\\Software' is not a key."},
      {"empty part", {"add", "HKCU\\Software\\\\X"}, "ERROR: 'HKCU\\Software\\\\X' is not a key."},
      {"missing key",
       {"query", "HKCU\\Software\\Nope"},
       "ERROR: The key HKEY_CURRENT_USER\\Software\\Nope was not found."},
      {"missing value",
       {"query", kWort, "/v", "Colour"},
       "ERROR: The value Colour was not found in HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise"
       "\\Wort."},
      // Without /f or /y and with no terminal to ask on, the answer is no.
      {"delete a value without /f",
       {"delete", kWort, "/v", "OG"},
       "ERROR: Add /f to delete the registry value OG.\n"},
      {"delete every value without /f",
       {"delete", kWort, "/va"},
       "ERROR: Add /f to delete all values under the registry key "
       "HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort.\n"},
      {"delete a key without /f",
       {"delete", "HKCU\\Software\\Quorvik"},
       "ERROR: Add /f to delete the key HKEY_CURRENT_USER\\Software\\Quorvik with everything "
       "under it.\n"},
      {"missing value to delete",
       {"delete", kWort, "/v", "Colour", "/f"},
       "ERROR: The value Colour was not found"},
      {"missing key to delete",
       {"delete", "HKCU\\Software\\Nope", "/f"},
       "ERROR: The key HKEY_CURRENT_USER\\Software\\Nope was not found."},
      {"root key", {"delete", "HKCU", "/f"}, "ERROR: A root key cannot be deleted."},
      {"unknown option", {"query", kWort, "/x"}, "ERROR: Unknown option '/x'."},
      {"option of another command",
       {"query", kWort, "/f"},
       "ERROR: Option '/f' cannot be used with query."},
      {"option without its operand",
       {"add", kWort, "/v"},
       "ERROR: Option '/v' needs a value after it."},
      {"contradicting options",
       {"delete", kWort, "/v", "OG", "/va", "/f"},
       "ERROR: Option '/va' repeats or contradicts an earlier one."},
      {"unknown command", {"copy", kWort}, "ERROR: Unknown command 'copy'."},
      {"one argument too many", {"query", kWort, "Wort"}, "ERROR: Unexpected argument 'Wort'.\n"},
      {"a type without a value", {"add", kWort, "/t", "REG_SZ"}, "ERROR: /t and /d need /v NAME"},
      {"no key", {"query"}, "ERROR: Missing key after 'query'."},
      {"no file to export to", {"export", kWort}, "ERROR: Missing file after 'export'."},
      {"nothing to export", {"export"}, "ERROR: Missing key and file after 'export'."},
      {"a value in no key below",
       {"query", "HKCU\\Software\\Quorvik", "/v", "Colour", "/s"},
       "ERROR: The value Colour was not found in HKEY_CURRENT_USER\\Software\\Quorvik or the keys "
       "below it.\n"},
      {"unknown type",
       {"add", kWort, "/v", "X", "/t", "REG_WORD", "/d", "1"},
       "ERROR: Unknown type 'REG_WORD'"},
      {"number too big",
       {"add", kWort, "/v", "X", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: '4294967296' is not a REG_DWORD"},
      {"odd hex digits",
       {"add", kWort, "/v", "X", "/t", "REG_BINARY", "/d", "abc"},
       "ERROR: 'abc' is not REG_BINARY data"},
      {"value name too long",
       {"add", kWort, "/v", std::string(16384, 'n'), "/d", "1"},
       "ERROR: The value name is longer than 16383 characters.\n"},
      {"import a folder",
       {"import", "."},
       "ERROR: Cannot import .: it is a folder, not a .reg file.\n"},
#ifndef _WIN32
      {"import a device",
       {"import", "/dev/zero"},
       "ERROR: Cannot import /dev/zero: it is not a regular file (a device, pipe or socket), so it "
       "is not a .reg file.\n"},
#endif
      {"import more than 16 MiB",
       {"import", "big.reg"},
       "ERROR: Cannot import big.reg: it is larger than 16 MiB (16777216 bytes), the most a .reg "
       "file may hold here.\n"},
      {"unknown code page",
       {"import", "big.reg", "/cp", "NO-SUCH-PAGE"},
       "ERROR: Unknown code page 'NO-SUCH-PAGE'; give "},
      {"export into a missing folder",
       {"export", kWort, "missing/out.reg"},
       "ERROR: Cannot write missing/out.reg: "},
      {"missing import file",
       {"import", "/nonexistent/file.reg"},
       "ERROR: Cannot read /nonexistent/file.reg"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(CaptureStore() == before);
  // The too deep key is named as such, not only as one that could not be created; the import
  // still says that nothing was imported, or on Windows, where the registry keeps each change
  // as it is made, what it keeps. (Windows counts the levels of that name its own way.)
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", deep, "/v", "X", "/d", "1"}, {"import", "deep.reg"}}) {
    const std::string err = Run(args).err;
    EXPECT_NE(err.find(" levels below its root, deeper than the 512 a key may lie"),
              std::string::npos)
        << args[0];
#ifndef _WIN32
    EXPECT_NE(err.find(deep + " lies 513 levels below"), std::string::npos) << err;
#endif
    if (args[0] == "import") {
#ifdef _WIN32
      EXPECT_TRUE(err.ends_with(". The registry keeps what the import changed until then.\n"))
          << err;
#else
      EXPECT_TRUE(err.ends_with(". Nothing was imported.\n")) << err;
#endif
    }
  }

  std::string largest = "Windows Registry Editor Version 5.00\r\n;";
  largest.resize(kLimit, 'x');
  WriteBytes(big, largest);
  const ToolRun read = Run({"import", "big.reg"});
  EXPECT_EQ(read.exit_code, 0) << read.err;
}

#ifndef _WIN32
// The SQLite store's own failure; the registry has no file of its own to damage.
TEST_F(WortwiseReg, ADamagedStoreIsNamedAndLeftAlone) {
  Seed();
  WriteBytes(db_, "not a store at all");
  const ToolRun run = Run({"query", kWort});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "ERROR: The key HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort was not "
            "found: " +
                db_ +
                " is damaged or was written by a newer program; the next "
                "change moves it aside.\n");
  EXPECT_EQ(ReadBytes(db_), "not a store at all");
}

// A query whose output cannot be written (a full disk) fails instead of saying nothing.
TEST_F(WortwiseReg, OutputThatCannotBeWrittenIsAFailure) {
  Seed();
  const ToolRun run = Run({"query", kWort, "/s"}, "/dev/full");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "ERROR: The output could not be written.\n");
}

// A store another program holds locked cannot be read; what it may hold is not "not found".
TEST_F(WortwiseReg, ADeletionFromAStoreThatCannotBeReadFails) {
  Seed();
  const std::string file = root_ + "/changes.reg";
  WriteBytes(file,
             "Windows Registry Editor Version 5.00\r\n"
             "[-HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Grain]\r\n");
  const std::string locked = db_ + " cannot be read (permissions, or locked).\n";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const ToolRun import = Run({"import", file});
  const ToolRun remove = Run({"delete", "HKCU\\Software\\Quorvik\\Wortwise\\Grain", "/f"});
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_EQ(import.exit_code, 1);
  EXPECT_EQ(import.err, "ERROR: " + file +
                            ", line 2: the key "
                            "HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Grain could not "
                            "be deleted: " +
                            db_ +
                            " cannot be read (permissions, or locked). Nothing was imported.\n");
  EXPECT_EQ(remove.exit_code, 1);
  EXPECT_EQ(remove.err,
            "ERROR: The key HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Grain was not found: " +
                locked);
  EXPECT_EQ(LoadAll().at("EditGrain1"), "4.5");
}
#endif

#ifndef _WIN32
// Without an absolute XDG_CONFIG_HOME or HOME the store has no place: a change fails and says
// which, and nothing is written relative to the folder the tool was started in.
TEST_F(WortwiseReg, WithoutAPlaceForTheStoreAChangeSaysWhy) {
  struct SavedVariable {
    const char* name;
    std::string value;
    bool set;
    explicit SavedVariable(const char* n) : name(n), set(std::getenv(n) != nullptr) {
      if (set) value = std::getenv(n);
    }
    ~SavedVariable() { set ? ::setenv(name, value.c_str(), 1) : ::unsetenv(name); }
  };
  const SavedVariable config("XDG_CONFIG_HOME"), home("HOME");
  const std::string added =
      "ERROR: The key HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort could "
      "not be created or opened in the store (the store has no place: ";
  const struct {
    const char* what;
    const char* home;  // null: not set
    std::string message;
  } cases[] = {
      {"a relative HOME", "brewing",
       added + "HOME (brewing) is not an absolute path, and XDG_CONFIG_HOME does not name one "
               "either).\n"},
      {"no HOME", nullptr,
       added + "neither XDG_CONFIG_HOME nor HOME is set to an absolute path).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unsetenv("XDG_CONFIG_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    const ToolRun run = Run({"add", kWort, "/v", "OG", "/d", "1.060"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(PathExists(root_ + "/brewing"));
  }
}
#endif

#ifndef _WIN32
// Runs the tool on a terminal of its own; once it asks, `typed` is typed on it. Gives what the
// terminal showed (the question, the echo of the answer and any error), its line ends as "\n".
ToolRun RunOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                      const std::string& typed) {
  std::fflush(nullptr);
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) {
    ADD_FAILURE() << "no terminal for the tool";
    return {-1, "", ""};
  }
  if (child == 0) ExecTool(folder, args);
  std::string shown;
  bool answered = false;
  while (true) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 30000) <= 0) {
      ADD_FAILURE() << "the tool neither asked nor ended; it showed: " << shown;
      ::kill(child, SIGKILL);
      break;
    }
    char buffer[512];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // the tool ended and closed its side
    shown.append(buffer, static_cast<std::size_t>(got));
    if (!answered && shown.find("? ") != std::string::npos) {
      answered = ::write(terminal, typed.data(), typed.size()) == ssize_t(typed.size());
    }
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReplaceAll(shown, "\r\n", "\n"), ""};
}

// On a terminal the tool asks before it overwrites or deletes anything; only "y" or "yes", in
// any case, goes on. Anything else, an end of input included, changes nothing.
TEST_F(WortwiseReg, OnATerminalOnlyAYesGoesOn) {
  struct Case {
    std::vector<std::string> args;
    std::string question;
    std::string typed;
    bool done;
    std::string item;   // the remembered box the command changes
    std::string after;  // what it then holds
  };
  const Case cases[] = {
      {{"add", kWort, "/v", "OG", "/d", "1.060"},
       "Value OG exists, overwrite (Yes/No)? ",
       "yes\n",
       true,
       "EditOG",
       "1.060"},
      {{"add", kWort, "/v", "OG", "/d", "1.060"},
       "Value OG exists, overwrite (Yes/No)? ",
       "no\n",
       false,
       "EditOG",
       "1.050"},
      {{"add", kWort, "/v", "OG", "/d", "1.060"},
       "Value OG exists, overwrite (Yes/No)? ",
       "yess\n",
       false,
       "EditOG",
       "1.050"},
      {{"delete", kWort, "/v", "Volume"},
       "Delete the registry value Volume (Yes/No)? ",
       "Y\n",
       true,
       "EditVol",
       "<missing>"},
      {{"delete", kWort, "/va"},
       "Delete all values under the registry key "
       "HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort (Yes/No)? ",
       "\x04",
       false,
       "EditOG",
       "1.050"},  // Ctrl-D: the end of input
      {{"delete", "HKCU\\Software\\Quorvik\\Wortwise\\Grain"},
       "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise"
       "\\Grain (Yes/No)? ",
       "YES\n",
       true,
       "EditGrain1",
       "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question + c.typed);
    Seed();
    const ToolRun run = RunOnTerminal(root_, c.args, c.typed);
    EXPECT_EQ(run.out.rfind(c.question, 0), 0u) << run.out;
    EXPECT_EQ(run.exit_code, c.done ? 0 : 1) << run.out;
    EXPECT_EQ(run.out.find("ERROR: Cancelled; nothing was changed.\n") != std::string::npos,
              !c.done)
        << run.out;
    EXPECT_EQ(LoadAll().at(c.item), c.after);
  }

  // An export over a file that is there.
  WriteBytes(root_ + "/wort.reg", "old");
  ToolRun run = RunOnTerminal(root_, {"export", kWort, "wort.reg"}, "n\n");
  EXPECT_EQ(run.out.rfind("File wort.reg already exists. Overwrite it (Yes/No)? ", 0), 0u)
      << run.out;
  EXPECT_EQ(ReadBytes(root_ + "/wort.reg"), "old");
  run = RunOnTerminal(root_, {"export", kWort, "wort.reg"}, "y\n");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(ReadBytes(root_ + "/wort.reg").substr(0, 2), "\xFF\xFE");
}
#endif

TEST_F(WortwiseReg, ShowsUsage) {
  const ToolRun help = Run({"/?"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage:\n  wortwise-reg query", 0), 0u) << help.out;
  const ToolRun bare = Run({});
  EXPECT_EQ(bare.exit_code, 1);
  EXPECT_EQ(bare.err, help.out);
  EXPECT_EQ(Run({"export", "/?"}).out, help.out);
}

TEST_F(WortwiseReg, ExportThenImportIntoAnEmptyStoreGivesTheSameValues) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", true));
    registry.WriteString("OG", "1.050");
    registry.WriteString("Empty", "");
    registry.WriteString("", "unnamed");
    registry.WriteString("Say \"when\"", "C:\\brew\\\"x\"");
    registry.WriteString(InStoreEncoding("Stammw\xC3\xBCrze"), InStoreEncoding("12 \xC2\xB0P"));
    registry.WriteString("Two lines", "a\r\nb");
    registry.WriteString("Name on\r\ntwo lines", "x");
    registry.WriteString(std::string(16383, 'n'), "the longest name");
    registry.WriteValue("Zero inside", RegistryType::String, "ab\0c\0"s);
    registry.WriteValue("Path", RegistryType::ExpandString, "%HOME%\\M\xC3\xBCnze\0"s);
    registry.WriteValue("Count", RegistryType::DWord, "\x2a\0\0\x80"s);
    registry.WriteValue("Short dword", RegistryType::DWord, "\x01\x02"s);
    registry.WriteValue("List", RegistryType::MultiString, "one\0two\0\0"s);
    registry.WriteValue("Big", RegistryType::QWord, "\x01\x02\x03\x04\x05\x06\x07\x08"s);
    registry.WriteValue("Nothing", RegistryType::Binary, "");
    std::string long_binary;
    for (int i = 0; i < 300; ++i) long_binary += static_cast<char>(i);
    registry.WriteValue("Long", RegistryType::Binary, long_binary);
    registry.WriteValue("Typeless", RegistryType::None, "\x7f");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvik\\Wortwise\\Grain\\Empty key", true));
    ASSERT_TRUE(registry.OpenKey("\\Software\\Other", true));
    registry.WriteString("Not exported", "x");
  }
  const Snapshot exported = TakeSnapshot();
  const std::string file = root_ + "/backup.reg";
  const ToolRun out = Run({"export", "HKEY_CURRENT_USER\\Software\\Quorvik", file});
  ASSERT_EQ(out.exit_code, 0) << out.err;
  const std::string text = ExportedText(ReadBytes(file));
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software"
                       "\\Quorvik]\r\n",
                       0),
            0u);
  EXPECT_NE(text.find("\r\n\"OG\"=\"1.050\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n\"Count\"=dword:8000002a\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n@=\"unnamed\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n\"Stammw\xC3\xBCrze\"=\"12 \xC2\xB0P\"\r\n"), std::string::npos);
  // Line ends in a name are escaped; in data they go out as hex(1), which every tool reads.
  EXPECT_NE(text.find("\r\n\"Name on\\r\\ntwo lines\"=\"x\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n\"Two lines\"=hex(1):61,00,0d,00,0a,00,62,00\r\n"), std::string::npos);

  const ToolRun again = Run({"export", "HKCU\\Software\\Quorvik", file});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "ERROR: The file " + file + " exists; add /y to overwrite it.\n");
  EXPECT_EQ(Run({"export", "HKCU\\Software\\Quorvik", file, "/y"}).exit_code, 0);

  UseFreshStore("restored");
  const ToolRun in = Run({"import", file});
  ASSERT_EQ(in.exit_code, 0) << in.err;
  Snapshot imported = TakeSnapshot();
  Snapshot expected = exported;
  expected.erase("Software\\Other");
  EXPECT_EQ(imported, expected);
}

// A key line ends at a line break, and a .reg file has no escape for one in a key's name: such a
// key is named, shown with the break escaped, and the file is not written (an old one stays).
TEST_F(WortwiseReg, AKeyWhoseNameHoldsALineBreakIsNotExported) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"Two\nlines", "Two\\nlines"},
      {"Two\r\nlines", "Two\\r\\nlines"},
      {"Ends with\r", "Ends with\\r"},
  };
  int store = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    UseFreshStore("line-break-" + std::to_string(++store));
    {
      TRegistry registry;
      ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\" + c.name + "\\Below", true));
      registry.WriteString("OG", "1.050");
    }
    const std::string file = root_ + "/backup.reg";
    WriteBytes(file, "the last backup");
    const ToolRun out = Run({"export", "HKCU\\Software\\Quorvik", file, "/y"});
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_NE(out.err.find("ERROR: Cannot export the key "), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("\\Software\\Quorvik\\" + c.shown +
                           ": a .reg file cannot hold a line break in a key's name. Nothing was "
                           "exported.\n"),
              std::string::npos)
        << out.err;
    EXPECT_EQ(ReadBytes(file), "the last backup");
  }
}

#ifdef _WIN32
// A key the user may not open is there all the same: deleting it fails and says why.
TEST_F(WortwiseReg, AKeyTheUserMayNotOpenIsNotTakenForMissing) {
  // No entry in its access list: nobody may open it, but its owner may change the list.
  SECURITY_DESCRIPTOR closed;
  ACL nobody;
  ASSERT_TRUE(InitializeSecurityDescriptor(&closed, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(InitializeAcl(&nobody, sizeof nobody, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&closed, TRUE, &nobody, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &closed, FALSE};
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Closed", 0, nullptr, 0, KEY_READ,
                            &attributes, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const auto reopen = [] {
    SECURITY_DESCRIPTOR open;
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);  // everyone, everything
    HKEY owned = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Closed", 0, WRITE_DAC, &owned) ==
        ERROR_SUCCESS) {
      RegSetKeySecurity(owned, DACL_SECURITY_INFORMATION, &open);
      RegCloseKey(owned);
    }
  };
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Closed", 0, KEY_ALL_ACCESS, &key) ==
      ERROR_SUCCESS) {
    RegCloseKey(key);
    reopen();
    GTEST_SKIP() << "this system does not enforce a key's access list";
  }
  WriteBytes(root_ + "/closed.reg",
             "Windows Registry Editor Version 5.00\r\n[-HKEY_CURRENT_USER\\Software\\Closed]\r\n");
  const ToolRun import = Run({"import", "closed.reg"});
  const ToolRun remove = Run({"delete", "HKCU\\Software\\Closed", "/f"});
  reopen();
  EXPECT_EQ(import.exit_code, 1);
  EXPECT_EQ(import.err,
            "ERROR: closed.reg, line 2: the key HKEY_CURRENT_USER\\Software\\Closed could not be "
            "deleted: access to it is denied. The registry keeps what the import changed until "
            "then.\n");
  EXPECT_EQ(remove.exit_code, 1);
  EXPECT_EQ(remove.err,
            "ERROR: The key HKEY_CURRENT_USER\\Software\\Closed was not found: access to it is "
            "denied.\n");
  TRegistry registry;
  EXPECT_TRUE(registry.KeyExists("Software\\Closed"));
}
#endif

// A change the store refuses, after others: the SQLite store takes them all back, the registry
// has kept them, and the message says which.
TEST_F(WortwiseReg, AnImportStoppedPartWaySaysWhatItKept) {
  Seed();
  const std::string too_long = "HKEY_CURRENT_USER\\Software\\" + std::string(256, 'k');
  WriteBytes(root_ + "/stops.reg",
             "Windows Registry Editor Version 5.00\r\n"
             "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n"
             "\"OG\"=\"1.060\"\r\n"
             "[" +
                 too_long + "]\r\n");
  const ToolRun run = Run({"import", "stops.reg"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(
      run.err.rfind("ERROR: stops.reg, line 4: the key " + too_long + " could not be created", 0),
      0u)
      << run.err;
#ifdef _WIN32
  EXPECT_TRUE(run.err.ends_with(". The registry keeps what the import changed until then.\n"))
      << run.err;
  EXPECT_EQ(LoadAll().at("EditOG"), "1.060");
#else
  EXPECT_TRUE(run.err.ends_with(". Nothing was imported.\n")) << run.err;
  EXPECT_EQ(LoadAll().at("EditOG"), "1.050");
#endif
}

// A value or key that is not there is as good as deleted: the rest of the file is imported.
TEST_F(WortwiseReg, ImportDeletesWhatTheFileSaysToDelete) {
  Seed();
  const std::string file = root_ + "/changes.reg";
  WriteBytes(file,
             "Windows Registry Editor Version 5.00\r\n"
             "\r\n"
             "; figures for the next brew\r\n"
             "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n"
             "\"OG\"=-\r\n"
             "\"Gone\"=-\r\n"
             "\"Volume\" = \"25\"\r\n"
             "\r\n"
             "[-HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Grain]\r\n"
             "[-HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Never There]\r\n");
  const ToolRun run = Run({"import", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const BoxTexts texts = LoadAll();
  EXPECT_EQ(texts.at("EditOG"), "<missing>");
  EXPECT_EQ(texts.at("EditVol"), "25");
  EXPECT_FALSE(TakeSnapshot().count("Software\\Quorvik\\Wortwise\\Grain"));
}

struct MalformedCase {
  const char* what;
  std::string body;  // after a good first section
  std::vector<std::string> options;
  const char* message;  // as the reader gives it, from "line N: "
};

// Every fault the reader finds, each with its exact message and line, is in
// tests/tools/RegFileReaderTest.cpp; here the program names the file and the line and changes
// nothing, not even what the lines before the fault ask for.
TEST_F(WortwiseReg, AMalformedFileIsReportedWithItsLineAndChangesNothing) {
  Seed();
  const State before = CaptureStore();
  const std::string good =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n"
      "\"OG\"=\"1.099\"\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Grain]\r\n"
      "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n";
  const MalformedCase cases[] = {
      {"unterminated text", "\"TG\"=\"1.010\r\n", {}, "line 7: a quoted text has no closing '\"'"},
      {"value after a deletion",
       "[-HKEY_CURRENT_USER\\Software\\X]\r\n\"A\"=\"1\"\r\n",
       {},
       "line 8: a value follows a [-key] line, which deletes its key"},
      {"bytes that are no character of the code page named",
       "\"Unit\"=\"\xFF\"\r\n",
       {"/cp", "UTF-8"},
       "line 7: this line has bytes that are no character in code page UTF-8"},
  };
  // Named as given, relative to the folder the tool runs in, and never capitalised.
  const std::string file = "bad.reg";
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(root_ + "/" + file, good + c.body);
    std::vector<std::string> args = {"import", file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "ERROR: " + file + ", " + c.message + ". Nothing was imported.\n");
    EXPECT_TRUE(CaptureStore() == before);
  }

  WriteBytes(root_ + "/" + file,
             "Windows Registry Editor Version 4.00\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n");
  ToolRun run = Run({"import", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(", line 1: not a registry file: the first line must be"),
            std::string::npos)
      << run.err;
  WriteBytes(root_ + "/" + file, "");
  run = Run({"import", file});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(", line 1: the file is empty"), std::string::npos) << run.err;
  EXPECT_TRUE(CaptureStore() == before);
}

// Each byte of the text as one UTF-16 code unit: ASCII, and Latin-1 for the rest.
std::string Utf16Le(const std::string& latin1) {
  return "\xFF\xFE" + testing::Latin1ToUtf16Le(latin1);
}

TEST_F(WortwiseReg, Utf16TextArrivesInTheStoresEncoding) {
  const std::string file = root_ + "/in.reg";
  WriteBytes(file, Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\M\xFCnze]\r\n"
                           "\"Gr\xFC\xDF"
                           "e\"=\"s\xFC\xDF\"\r\n"
                           "\"Path\"=hex(2):4d,00,fc,00,00,00\r\n"));
  const ToolRun run = Run({"import", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\" + InStoreEncoding("M\xC3\xBCnze"), false));
  EXPECT_EQ(registry.ReadString(InStoreEncoding("Gr\xC3\xBC\xC3\x9F"
                                                "e")),
            InStoreEncoding("s\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(registry.ReadValue("Path")->data, InStoreEncoding("M\xC3\xBC") + "\0"s);
#ifdef _WIN32
  // Programs that read the registry in Unicode see the same characters.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\M\u00FCnze", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  wchar_t text[16] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  EXPECT_EQ(RegQueryValueExW(key, L"Gr\u00FC\u00DFe", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::wstring(text, size / sizeof(wchar_t)), L"s\u00FC\u00DF");
#endif
}

struct CodePageCase {
  const char* what;
  std::string file;
  std::vector<std::string> options;
  std::string name, data;  // the value Wort\Unit as it must arrive, in UTF-8
};

TEST_F(WortwiseReg, FilesWithoutAByteOrderMarkAreReadInTheirCodePage) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n";
  const std::string v4 = "REGEDIT4\r\n\r\n" + key;
  const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n" + key;
  const std::vector<CodePageCase> cases = {
      // Windows-1252, the ANSI code page of Western Windows, unless the command names another.
      {"REGEDIT4",
       v4 + "\"Gr\xFC\xDF\"=\"caf\xE9 \x80 \xBD\"\r\n",
       {},
       "Gr\xC3\xBC\xC3\x9F",
       "caf\xC3\xA9 \xE2\x82\xAC \xC2\xBD"},
      {"Windows-1251 named",
       v4 + "\"Unit\"=\"\xCF\xE8\xE2\xEE\"\r\n",
       {"/cp", "1251"},
       "Unit",
       "\xD0\x9F\xD0\xB8\xD0\xB2\xD0\xBE"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!StoreEncodingHolds(c.name + c.data)) continue;
    UseFreshStore("store");
    WriteBytes(root_ + "/in.reg", c.file);
    std::vector<std::string> args = {"import", "in.reg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = Run(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", false));
    const std::optional<RegistryValue> value = registry.ReadValue(InStoreEncoding(c.name));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, InStoreEncoding(c.data));
  }
}

TEST_F(WortwiseReg, QueryAndExportWalkADeepTree) {
  // A chain of keys "k" with a key "z" beside every tenth: with names of letters, the snapshot's
  // order by path is the walk's order, parents before children.
  {
    TRegistry registry;
    std::string path = "Software\\Quorvik\\Deep";
    // Deep enough for a walk to go wrong, shallow enough for the whole path to fit the length
    // that Wine's registry takes in one call.
    for (int level = 0; level < 60; ++level) {
      ASSERT_TRUE(registry.OpenKey("\\" + path, true));
      registry.WriteString("v", std::to_string(level));
      if (level % 10 == 0) {
        ASSERT_TRUE(registry.OpenKey("\\" + path + "\\z", true));
        registry.WriteString("v", "z" + std::to_string(level));
      }
      path += "\\k";
    }
  }
  const Snapshot stored = TakeSnapshot();
  std::string expected;
  for (const auto& [path, values] : stored) {
    if (path.rfind("Software\\Quorvik\\Deep", 0) != 0) continue;
    expected += "\nHKEY_CURRENT_USER\\" + path + "\n";
    for (const RegistryValue& value : values) {
      expected += "    " + value.name + "    REG_SZ    " + value.data + "\n";
    }
  }
  const ToolRun query = Run({"query", "HKCU\\Software\\Quorvik\\Deep", "/s"});
  ASSERT_EQ(query.exit_code, 0) << query.err;
  EXPECT_EQ(query.out, expected);

  const ToolRun exported = Run({"export", "HKCU\\Software\\Quorvik", "deep.reg"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  UseFreshStore("imported");
  const ToolRun imported = Run({"import", "deep.reg"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(TakeSnapshot(), stored);
}

#ifndef _WIN32
TEST_F(WortwiseReg, ExportWritesOnlyAFileOfItsOwn) {
  Seed();
  // A link planted where an export used to write its temporary file, in a folder others can
  // write to.
  const std::string victim = root_ + "/victim";
  WriteBytes(victim, "not to be overwritten");
  ASSERT_EQ(::symlink(victim.c_str(), (root_ + "/out.reg.partial").c_str()), 0);
  const ToolRun run = Run({"export", kWort, "out.reg"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(victim), "not to be overwritten");
  struct stat info {};
  ASSERT_EQ(::lstat((root_ + "/out.reg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "the export itself, not the link";
  EXPECT_EQ(ExportedText(ReadBytes(root_ + "/out.reg"))
                .rfind("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER", 0),
            0u);
  std::vector<std::string> left;
  for (const std::string& name : FolderEntries(root_)) {
    if (name.rfind("out.reg", 0) == 0) left.push_back(name);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"out.reg", "out.reg.partial"}))
      << "the temporary file is gone, the planted link left alone";
}
#endif

#ifdef _WIN32
// Windows' own registry tool (Wine's, under Wine).
std::string SystemRegTool() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\reg.exe";
}

// The registry editor (Wine's, under Wine).
std::string RegistryEditor() {
  char folder[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\regedit.exe";
}

// The values as a read gives them: Windows' reg import stores a text with its terminating zero.
Snapshot AsRead(Snapshot snapshot) {
  for (auto& [key, values] : snapshot) {
    for (RegistryValue& value : values) {
      if (value.type == RegistryType::String || value.type == RegistryType::ExpandString) {
        value.data = value.data.substr(0, value.data.find('\0'));
      }
    }
  }
  return snapshot;
}

TEST_F(WortwiseReg, WindowsOwnRegToolAndThisOneReadEachOthersExports) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvik\\Wortwise\\Wort", true));
    registry.WriteString("OG", "1.050");
    registry.WriteString("Empty", "");
    registry.WriteString("", "unnamed");
    registry.WriteString("Say \"when\"", "C:\\brew\\\"x\"");
    registry.WriteString(InStoreEncoding("Stammw\xC3\xBCrze"), InStoreEncoding("12 \xC2\xB0P"));
    registry.WriteString("Two lines", "1.010\r\nx");
    registry.WriteValue("Count", RegistryType::DWord, "\x2a\0\0\x80"s);
    registry.WriteValue("Raw", RegistryType::Binary, "\xde\xad\0\xef"s);
    registry.WriteValue("Path", RegistryType::ExpandString, "%HOME%\\brew\0"s);
    registry.WriteValue("List", RegistryType::MultiString, "one\0two\0\0"s);
    registry.WriteValue("Big", RegistryType::QWord, "\x01\x02\x03\x04\x05\x06\x07\x08"s);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quorvik\\Wortwise\\Grain", true));
    registry.WriteString("Grain 1", "4.5");
  }
  const Snapshot original = AsRead(TakeSnapshot());

  const std::string ours = root_ + "/ours.reg";
  const ToolRun exported = Run({"export", "HKCU\\Software\\Quorvik", ours});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  UseFreshStore("imported by reg");
  const ToolRun imported = RunProgram(SystemRegTool(), {"import", ours});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(AsRead(TakeSnapshot()), original);
  // The registry editor writes a text with line ends in quotes, escaped. It takes a text to end
  // in a zero and leaves its last character out, so it exports texts as reg import stored them.
  const std::string edited = root_ + "/regedit.reg";
  const ToolRun regedit_export =
      RunProgram(RegistryEditor(), {"/e", edited, "HKEY_CURRENT_USER\\Software\\Quorvik"});
  ASSERT_EQ(regedit_export.exit_code, 0) << regedit_export.err;
  EXPECT_NE(ExportedText(ReadBytes(edited)).find("\"Two lines\"=\"1.010\\r\\nx\"\r\n"),
            std::string::npos);

  const std::string theirs = root_ + "/theirs.reg";
  const ToolRun reg_export =
      RunProgram(SystemRegTool(), {"export", "HKCU\\Software\\Quorvik", theirs, "/y"});
  ASSERT_EQ(reg_export.exit_code, 0) << reg_export.err;
  UseFreshStore("imported by wortwise-reg");
  const ToolRun ours_import = Run({"import", theirs});
  ASSERT_EQ(ours_import.exit_code, 0) << ours_import.err;
  EXPECT_EQ(AsRead(TakeSnapshot()), original);

  UseFreshStore("imported from the registry editor");
  const ToolRun edited_import = Run({"import", edited});
  ASSERT_EQ(edited_import.exit_code, 0) << edited_import.err;
  EXPECT_EQ(AsRead(TakeSnapshot()), original);
}
#endif

}  // namespace
}  // namespace wortwise::testing
