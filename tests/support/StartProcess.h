#pragma once

// Starting a program from a test on Windows.

#ifdef _WIN32
#include <windows.h>

namespace wortwise::testing {

// CreateProcessA with the given handles and working folder (null: the test's own). Wine on a
// loaded machine now and then fails to start a process with an internal error, or takes the
// program for no program at all (ERROR_BAD_EXE_FORMAT) though it started it a moment before;
// that is Wine's, not the program's, and a later try starts it. Gives 0 once started, else the
// last error.
inline DWORD StartProcess(char* command_line, bool inherit_handles, const char* folder,
                          STARTUPINFOA& startup, PROCESS_INFORMATION& process) {
  DWORD error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) Sleep(500);
    if (CreateProcessA(nullptr, command_line, nullptr, nullptr, inherit_handles ? TRUE : FALSE, 0,
                       nullptr, folder, &startup, &process) != FALSE) {
      return 0;
    }
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR && error != ERROR_BAD_EXE_FORMAT) break;
  }
  return error;
}

}  // namespace wortwise::testing
#endif
