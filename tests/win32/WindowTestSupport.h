#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wortwise::testing {

// What one message box showed, read from its windows while it was up.
struct ShownBox {
  std::string caption;
  std::string text;
  bool error_icon = false;
  std::vector<std::string> buttons;  // the captions of the visible buttons
  bool watching = false;             // a window was watched while the box was up
  bool owner_window_enabled = true;  // the watched window, while the box was up
  HWND owner = nullptr;              // the window that owns the box
};

// Watches this thread's message boxes: each one is read as soon as it is
// active and then closed with its OK button, as a user would.
class TBoxCloser {
 public:
  TBoxCloser();
  ~TBoxCloser();
  TBoxCloser(const TBoxCloser&) = delete;
  TBoxCloser& operator=(const TBoxCloser&) = delete;

  std::vector<std::string> Texts() const;

  std::vector<ShownBox> shown;
  // The window whose state is recorded while a box is up.
  HWND watched = nullptr;
  // Runs while a box is up, before it is closed.
  std::function<void(HWND box)> while_up;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l);
  HHOOK hook_ = nullptr;
};

// A message box's contents, read from its windows (of this or another process).
ShownBox ReadMessageBox(HWND box);

// The text of a window of this or another process.
std::string TextOf(HWND hwnd);
std::string ClassOf(HWND hwnd);

}  // namespace wortwise::testing
