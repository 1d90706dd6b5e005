// Wortwise on Windows: the brewing calculator's one window, drawn by Windows
// itself. The program takes no arguments.

// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <exception>
#include <memory>

#include "app/WortwiseForm.h"
#include "controls/Application.h"
#include "win32/ErrorBox.h"
#include "win32/FormWindow.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show_command) {
  using namespace wortwise;
  try {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    // Before the form: an error in its creation handler is shown in a box,
    // before the window exists.
    Application().SetTitle(kApplicationTitle);
    InstallErrorBox();

    std::unique_ptr<TFormWortwiseMain> form = CreateMainForm();
    int exit_code = 0;
    {
      // Destroyed before the form, as the window requires.
      TFormWindow window(*form);
      window.SetOnClosed([] { PostQuitMessage(0); });
      window.Show(show_command);
      exit_code = RunMessageLoop();
      // Another program may end the loop with a quit of its own while the
      // window is open: what was typed is saved all the same.
      if (!window.Closed()) window.CloseAtExit();
    }
    return exit_code;
  } catch (const std::exception& error) {
    // Only the window's own making can fail here; everything after it runs
    // under the catch-all of the window procedures. It is shown as every
    // other error is, and the program ends failing.
    Application().ShowException(error);
    return 1;
  }
}
