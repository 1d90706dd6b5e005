#include "win32/ErrorBox.h"

#include <vector>

#include "controls/Application.h"

namespace wortwise {

namespace {

constexpr const char* kApplicationClass = "TApplication";
bool g_session_ending = false;

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // The window owns every error box, and lives as long as the program: a
  // close another program asks for would leave the boxes without an owner.
  if (message == WM_CLOSE) return 0;
  LRESULT result = 0;
  CatchAll([&] { result = DefWindowProcA(hwnd, message, w, l); });
  return result;
}

std::string WindowText(HWND hwnd) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), int(text.size()))));
  return text;
}

}  // namespace

HWND ApplicationWindow() {
  static HWND window = [] {
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &ApplicationProc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = kApplicationClass;
    window_class.hIcon = LoadIconA(window_class.hInstance, "MAINICON");
    RegisterClassExA(&window_class);
    // Never shown: a popup with no size, only there to carry the title and
    // to own the boxes.
    return CreateWindowExA(0, kApplicationClass, Application().Title().c_str(), WS_POPUP, 0, 0, 0,
                           0, nullptr, nullptr, window_class.hInstance, nullptr);
  }();
  return window;
}

void CancelMouseCapture() {
  if (HWND holder = GetCapture()) SendMessageA(holder, WM_CANCELMODE, 0, 0);
}

void ShowErrorBox(const std::string& text) {
  HWND application = ApplicationWindow();
  // The title lives in the application object; its window carries it, and
  // the caption is read back from there.
  if (WindowText(application) != Application().Title()) {
    SetWindowTextA(application, Application().Title().c_str());
  }
  const std::string caption = WindowText(application);
  if (g_session_ending) {
    OutputDebugStringA((caption + ": " + text + "\n").c_str());
    return;
  }

  HWND previous = GetActiveWindow();
  struct Disabled {
    HWND application;
    std::vector<HWND> windows;
  } disabled{application, {}};
  // Owning the box disables only its owner, the hidden window; the form is
  // not the owner, so it and every other window of ours are disabled here.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto& d = *reinterpret_cast<Disabled*>(data);
        if (hwnd != d.application && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
          EnableWindow(hwnd, FALSE);
          d.windows.push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled));

  MessageBoxA(application, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);

  for (HWND hwnd : disabled.windows) {
    if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
  }
  if (previous != nullptr && IsWindow(previous) && IsWindowVisible(previous)) {
    SetActiveWindow(previous);
  }
}

// The hidden window is left to the first box: a window more before the
// program's first frame costs it time, and it may never be needed.
void InstallErrorBox() {
  Application().SetErrorDisplay(
      [](const std::string&, const std::string& text) { ShowErrorBox(text); });
  Application().SetReleaseCapture(&CancelMouseCapture);
}

void SetSessionEnding(bool ending) { g_session_ending = ending; }
bool SessionEnding() { return g_session_ending; }

}  // namespace wortwise
