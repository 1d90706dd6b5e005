/*
 * Reads the message boxes of the current thread and dismisses them, so that code which shows a
 * modal box can run unattended. A TBoxCloser installs a CBT hook; when a dialog is activated, the
 * hook has ReadMessageBox collect its contents, appends them to `shown`, runs `while_up` and posts
 * OK. The hook is a plain callback that finds its object through g_closer, so at most one
 * TBoxCloser may be alive at a time.
 */
#include "tests/win32/WindowTestSupport.h"

namespace wortwise::testing {

namespace {
TBoxCloser* g_closer = nullptr;
}

std::string TextOf(HWND hwnd) {
  // WM_GETTEXT, not GetWindowText: only the message reaches the text of a
  // control of another process.
  const LRESULT length = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
  // The size passed with WM_GETTEXT counts the terminating zero, while the count returned leaves
  // it out.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied = SendMessageA(hwnd, WM_GETTEXT, text.size(), LPARAM(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

ShownBox ReadMessageBox(HWND box) {
  ShownBox shown;
  shown.caption = TextOf(box);
  shown.owner = GetWindow(box, GW_OWNER);
  HICON error_icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_HAND));
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::string cls = ClassOf(child);
    const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
    if (!(style & WS_VISIBLE)) continue;
    if (_stricmp(cls.c_str(), "Button") == 0) {
      shown.buttons.push_back(TextOf(child));
    } else if (_stricmp(cls.c_str(), "Static") == 0) {
      // The system icon is loaded as a shared one, so comparing handles is enough to recognise it.
      if ((style & SS_TYPEMASK) == SS_ICON) {
        shown.error_icon =
            reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)) == error_icon;
      } else if (!TextOf(child).empty()) {
        shown.text = TextOf(child);
      }
    }
  }
  return shown;
}

TBoxCloser::TBoxCloser() {
  g_closer = this;
  hook_ = SetWindowsHookExA(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
}

TBoxCloser::~TBoxCloser() {
  UnhookWindowsHookEx(hook_);
  g_closer = nullptr;
}

std::vector<std::string> TBoxCloser::Texts() const {
  std::vector<std::string> texts;
  for (const ShownBox& box : shown) texts.push_back(box.text);
  return texts;
}

LRESULT CALLBACK TBoxCloser::Hook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE && g_closer != nullptr) {
    HWND hwnd = reinterpret_cast<HWND>(w);
    if (ClassOf(hwnd) == "#32770") {
      ShownBox box = ReadMessageBox(hwnd);
      if (g_closer->watched != nullptr) {
        box.watching = true;
        box.owner_window_enabled = IsWindowEnabled(g_closer->watched) != FALSE;
      }
      g_closer->shown.push_back(box);
      if (g_closer->while_up) g_closer->while_up(hwnd);
      // Posted rather than sent, so that activation finishes first and the box handles the command
      // in its own message loop.
      PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

}  // namespace wortwise::testing
