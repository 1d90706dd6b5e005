// wortwise.exe itself, started as a user starts it: typed into through window
// messages, closed or ended with the session, and started again. What it
// remembers is read with Windows' own reg tool from the registry of the
// (throw-away) Wine prefix, where the program keeps it.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
#include "tests/support/StartProcess.h"
#include "tests/win32/WindowTestSupport.h"
#include "win32/FormWindow.h"

namespace wortwise {
namespace {

using testing::ClassOf;
using testing::ShownBox;
using testing::TextOf;

// A deadline that only catches a hang; a cold Wine start takes its time.
constexpr auto kPatience = std::chrono::seconds(60);

std::string WindowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // Wine shows the Unix file system as drive Z:.
  return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}

std::string ProgramPath() {
  const char* chosen = std::getenv("WORTWISE_PROGRAM");
  return WindowsPath(chosen != nullptr && *chosen != '\0' ? chosen : WORTWISE_PROGRAM);
}

// Runs a command line to its end; returns its exit code and what it wrote.
int RunCommand(std::string command_line, std::string* output = nullptr) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  if (testing::StartProcess(command_line.data(), true, nullptr, startup, process) != 0) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return -1;
  }
  CloseHandle(write_end);
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (output != nullptr) *output = text;
  return static_cast<int>(code);
}

// The text reg.exe reports for a value, or "" when there is none.
std::string RegQuery(const std::string& key, const std::string& value) {
  std::string output;
  if (RunCommand(
          "reg.exe query \"HKCU\\Software\\Quorvik\\Wortwise\\" + key + "\" /v \"" + value + "\"",
          &output) != 0) {
    return "";
  }
  const std::string marker = "REG_SZ";
  const std::size_t at = output.find(marker);
  if (at == std::string::npos) return "(not a text: " + output + ")";
  std::size_t start = output.find_first_not_of(' ', at + marker.size());
  std::size_t end = output.find_first_of("\r\n", start);
  return start == std::string::npos ? "" : output.substr(start, end - start);
}

// The window ids of the boxes, as the program gives them.
int IdOf(const char* name) {
  SetErrorDisplay([](const std::string&, const std::string&) {});
  TFormWortwiseMain model(nullptr);
  return ControlId(*model.FindComponent(name));
}

template <typename F>
bool WaitFor(F ready) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

struct Found {
  DWORD process;
  const char* window_class;
  HWND hwnd;
};

HWND TopLevelWindowOf(DWORD process, const char* window_class) {
  Found found{process, window_class, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto& f = *reinterpret_cast<Found*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == f.process && ClassOf(hwnd) == f.window_class && IsWindowVisible(hwnd)) {
          f.hwnd = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.hwnd;
}

HWND ChildWithId(HWND parent, int id) {
  std::pair<int, HWND> wanted{id, nullptr};
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto& w = *reinterpret_cast<std::pair<int, HWND>*>(data);
        if (GetDlgCtrlID(hwnd) == w.first) {
          w.second = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&wanted));
  return wanted.second;
}

// One run of the program.
class TProgram {
 public:
  TProgram() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string command_line = "\"" + ProgramPath() + "\"";
    started_ = testing::StartProcess(command_line.data(), false, nullptr, startup, process_) == 0;
  }
  ~TProgram() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }

  bool Started() const { return started_; }
  DWORD Id() const { return process_.dwProcessId; }

  // The main window, once it is up; error boxes shown before it are read and
  // closed on the way.
  HWND Window() {
    HWND window = nullptr;
    WaitFor([&] {
      CloseErrorBoxes();
      window = TopLevelWindowOf(Id(), "TFormWortwiseMain");
      return window != nullptr;
    });
    return window;
  }
  void CloseErrorBoxes() {
    while (HWND box = TopLevelWindowOf(Id(), "#32770")) {
      shown.push_back(testing::ReadMessageBox(box));
      SendMessageA(box, WM_COMMAND, IDOK, 0);
      WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
    }
  }
  HWND Box(const char* name) { return ChildWithId(Window(), IdOf(name)); }

  // Types the text over the box's text, a key at a time, each taken in
  // before the next. An error box that a key brings up stays up.
  void TypeOver(const char* name, const std::string& text) {
    HWND box = Box(name);
    SendMessageA(box, EM_SETSEL, 0, -1);
    for (char c : text) {
      PostMessageA(box, WM_CHAR, static_cast<unsigned char>(c), 1);
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
    }
    // A message sent to the window overtakes the keys still waiting in its queue (the end of
    // the session does), so the test goes on once the box holds them all.
    WaitFor([&] { return TextOf(box) == text; });
  }

  bool Ended() {
    return WaitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; });
  }

  std::vector<ShownBox> shown;

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

enum class Ending { kCloseMessage, kSystemMenu, kEndOfSession, kQuitFromOutside };

TEST(ProgramTest, WhatIsTypedIsRememberedAndComesBackAtTheNextStart) {
  struct Case {
    const char* what;
    const char* box;
    const char* key;
    const char* value;
    const char* typed;
    Ending ending;
    std::vector<std::string> errors_at_next_start;
  };
  const Case cases[] = {
      {"closed by a program", "EditOG", "Wort", "OG", "1.055", Ending::kCloseMessage, {}},
      {"closed from the system menu (Alt+F4)",
       "EditVol",
       "Wort",
       "Volume",
       "13",
       Ending::kSystemMenu,
       {}},
      {"the session ends", "EditGrain2", "Grain", "Grain 2", "35", Ending::kEndOfSession, {}},
      {"the session ends while an error box is up",
       "EditHopQuantity1",
       "Hop Addition 1",
       "Quantity",
       "2x",
       Ending::kEndOfSession,
       // Each further start reports the text until it is mended.
       {"'2x' is not a valid floating point value."}},
      {"another program posts a quit",
       "EditTG",
       "Wort",
       "TG",
       "1.014",
       Ending::kQuitFromOutside,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunCommand("reg.exe delete \"HKCU\\Software\\Quorvik\\Wortwise\" /f");
    {
      TProgram program;
      ASSERT_TRUE(program.Started()) << ProgramPath();
      HWND window = program.Window();
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(TextOf(window), "Wortwise                     rev 2.0");
      program.TypeOver(c.box, c.typed);
      switch (c.ending) {
        case Ending::kCloseMessage:
          PostMessageA(window, WM_CLOSE, 0, 0);
          break;
        case Ending::kSystemMenu:
          PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
        case Ending::kEndOfSession:
          EXPECT_EQ(RunCommand("wineboot.exe --end-session"), 0);
          break;
        case Ending::kQuitFromOutside:
          PostMessageA(window, WM_QUIT, 0, 0);
          break;
      }
      EXPECT_TRUE(program.Ended());
    }
    EXPECT_EQ(RegQuery(c.key, c.value), c.typed);

    TProgram next;
    ASSERT_TRUE(next.Started());
    HWND window = next.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(TextOf(next.Box(c.box)), c.typed);
    std::vector<std::string> errors;
    for (const ShownBox& box : next.shown) errors.push_back(box.text);
    EXPECT_EQ(errors, c.errors_at_next_start);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(next.Ended());
  }
}

// The program carries its icon in every size, its version and its manifest.
TEST(ProgramTest, TheProgramCarriesItsResources) {
  HMODULE program = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  auto resource = [&](LPCSTR name, LPCSTR type) -> std::string {
    HRSRC found = FindResourceA(program, name, type);
    if (found == nullptr) return {};
    const auto* data = static_cast<const char*>(LockResource(LoadResource(program, found)));
    return std::string(data, SizeofResource(program, found));
  };
  const std::string icon_group = resource("MAINICON", reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
  ASSERT_GE(icon_group.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(icon_group[4]), 6u);  // 16 to 256 pixels
  const std::string manifest = resource(MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
  EXPECT_FALSE(resource(MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_VERSION)).empty());
  FreeLibrary(program);
}

}  // namespace
}  // namespace wortwise
