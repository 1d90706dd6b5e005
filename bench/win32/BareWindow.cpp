// The baseline of the Windows start-up benchmark: a plain Win32 window holding
// as many group boxes, labels and edit boxes as Wortwise's, in the same font,
// with nothing behind them. It carries the program's manifest
// (BareWindow.rc.in), so its controls are the same version-6 controls in the
// same DPI mode: what differs from wortwise.exe is the program's own code.

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, w, l);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = "BareWindow";
  RegisterClassExA(&window_class);
  HWND window = CreateWindowExA(0, "BareWindow", "Bare window", WS_OVERLAPPEDWINDOW, 355, 130, 287,
                                434, nullptr, nullptr, instance, nullptr);
  HFONT font =
      CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  auto make = [&](const char* window_class_name, const char* text, DWORD style, DWORD ex_style,
                  int left, int top, int width, int height, HWND parent) {
    HWND child = CreateWindowExA(ex_style, window_class_name, text, WS_CHILD | WS_VISIBLE | style,
                                 left, top, width, height, parent, nullptr, instance, nullptr);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
  };
  // Six group boxes, as in Wortwise: three on the window, three inside the second.
  HWND boxes[6];
  for (int i = 0; i < 6; ++i) {
    char caption[16];
    std::snprintf(caption, sizeof caption, "Group %d", i + 1);
    boxes[i] = make("BUTTON", caption, BS_GROUPBOX, 0, 8, 8 + (i % 3) * 130, 260, 120,
                    i >= 3 ? boxes[1] : window);
  }
  for (int i = 0; i < 19; ++i) {
    char caption[16];
    std::snprintf(caption, sizeof caption, "Label %d", i + 1);
    make("STATIC", caption, SS_LEFT, 0, 8 + (i / 6) * 60, 24, 56, 13, boxes[i % 6]);
  }
  for (int i = 0; i < 29; ++i) {
    char text[24];
    std::snprintf(text, sizeof text, "%.15g", 1.0 + i / 7.0);
    make("EDIT", text, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 8 + (i / 6) * 48,
         44 + (i % 2) * 26, 44, 21, boxes[i % 6]);
  }
  ShowWindow(window, show_command);
  UpdateWindow(window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DeleteObject(font);
  return 0;
}
