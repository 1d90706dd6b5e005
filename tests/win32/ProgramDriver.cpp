/*
 * Starts wortwise.exe as a separate process and drives it with window messages, finding its
 * windows by process id, class name and control id. A TProgram owns the process from constructor
 * to destructor. TypeOver() finds its target through Box(), and Box() through Window(), which also
 * reads and closes error boxes on the way. Polling goes through WaitFor and its deadline, while
 * RunCommand blocks until its command ends.
 */
#include "tests/win32/ProgramDriver.h"

#include <cstdlib>
#include <utility>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
#include "tests/support/StartProcess.h"
#include "win32/FormWindow.h"

namespace wortwise::testing {

namespace {

// A path with a drive keeps it: "C:/a/b.exe" becomes "C:\a\b.exe", while "/a/b.exe" becomes
// "Z:\a\b.exe".
std::string WindowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  // Wine shows the Unix file system as drive Z:.
  return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}

struct Found {
  DWORD process;
  const char* window_class;
  HWND hwnd;
};

HWND TopLevelWindowOf(DWORD process, const char* window_class) {
  Found found{process, window_class, nullptr};
  // The callback gets the local through LPARAM and returns FALSE at the first match, which stops
  // the enumeration; with no match hwnd stays null. Hidden windows are passed over, so a caller
  // that polls waits until the window is visible.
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

// EnumChildWindows also visits the children of children, so a box inside a group box is found from
// the main window.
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

}  // namespace

std::string ProgramPath() {
  const char* chosen = std::getenv("WORTWISE_PROGRAM");
  return WindowsPath(chosen != nullptr && *chosen != '\0' ? chosen : WORTWISE_PROGRAM);
}

// Returns -1 and leaves output alone when the command cannot be started. Standard output and error
// share one pipe, so their texts come back mixed.
int RunCommand(std::string command_line, std::string* output) {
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
  if (StartProcess(command_line.data(), true, nullptr, startup, process) != 0) {
    CloseHandle(read_end);
    CloseHandle(write_end);
    return -1;
  }
  // The parent's own write end has to go first: while it is open, ReadFile would never see the end
  // of the pipe. Reading comes before waiting because a child that fills the pipe blocks until
  // someone reads.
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

// The name must be that of a component of the form, as the result is dereferenced. The silent
// error display set here stays set after the call.
int IdOf(const char* name) {
  SetErrorDisplay([](const std::string&, const std::string&) {});
  TFormWortwiseMain model(nullptr);
  return ControlId(*model.FindComponent(name));
}

TProgram::TProgram() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string command_line = "\"" + ProgramPath() + "\"";
  started_ = StartProcess(command_line.data(), false, nullptr, startup, process_) == 0;
}

TProgram::~TProgram() {
  if (!started_) return;
  // A zero timeout only asks whether the process still runs. One that does is ended with exit code
  // 99 and waited for before its handles are closed.
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, INFINITE);
  }
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
}

HWND TProgram::Window() {
  HWND window = nullptr;
  WaitFor([&] {
    CloseErrorBoxes();
    window = TopLevelWindowOf(Id(), "TFormWortwiseMain");
    return window != nullptr;
  });
  return window;
}

void TProgram::CloseErrorBoxes() {
  while (HWND box = TopLevelWindowOf(Id(), "#32770")) {
    shown.push_back(ReadMessageBox(box));
    SendMessageA(box, WM_COMMAND, IDOK, 0);
    // Without this wait the loop could find the same box again and record it twice.
    WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
  }
}

HWND TProgram::Box(const char* name) { return ChildWithId(Window(), IdOf(name)); }

void TProgram::TypeOver(const char* name, const std::string& text) {
  HWND box = Box(name);
  // Selecting everything makes the first character replace the old text.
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

bool TProgram::Ended() {
  return WaitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; });
}

}  // namespace wortwise::testing
