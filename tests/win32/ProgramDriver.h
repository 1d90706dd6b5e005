#pragma once

// wortwise.exe started from a Windows test as a user starts it, and its windows found from
// outside, as another program (a screen reader, automation) finds them.

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/WindowTestSupport.h"

namespace wortwise::testing {

// A deadline that only catches a hang; a cold Wine start takes its time.
inline constexpr auto kPatience = std::chrono::seconds(60);

// Asks `ready` every 50 ms until it says yes or the deadline passes; says whether it did.
template <typename F>
bool WaitFor(F ready) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The program under test: WORTWISE_PROGRAM from the environment (the installed copy), else the
// one built beside the tests; as Windows names it.
std::string ProgramPath();

// Runs a command line to its end; returns its exit code and what it wrote.
int RunCommand(std::string command_line, std::string* output = nullptr);

// The window id the program gives the control of that name.
int IdOf(const char* name);

// One run of the program, ended when this goes if it has not ended itself.
class TProgram {
 public:
  TProgram();
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return process_.dwProcessId; }

  // The main window, once it is up; error boxes shown before it are read and
  // closed on the way.
  HWND Window();
  void CloseErrorBoxes();
  HWND Box(const char* name);

  // Types the text over the box's text, a key at a time, each taken in
  // before the next. An error box that a key brings up stays up.
  void TypeOver(const char* name, const std::string& text);

  bool Ended();

  std::vector<ShownBox> shown;

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

}  // namespace wortwise::testing
