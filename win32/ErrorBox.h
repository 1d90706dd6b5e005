#pragma once

#include <windows.h>

#include <string>

namespace wortwise {

// The application's hidden main window. Its text is the application's title,
// which names the program and captions the error boxes, and it owns those
// boxes. Made on first use.
HWND ApplicationWindow();

// Shows an escaped error the way the program always has: a modal box with
// the error icon and one OK button, captioned with the application window's
// text and owned by that window. While it is up every other visible and
// enabled top-level window of the program is disabled; afterwards they are
// enabled again and the window that was active is made active again.
void ShowErrorBox(const std::string& text);

// The mouse capture, if a window of ours holds it, is given up: its holder is
// told to cancel its mode.
void CancelMouseCapture();

// Makes the application object show its errors in the boxes above.
void InstallErrorBox();

// From the end of the session on, an error is not shown in a box: nobody
// would close it, and it would hold up the logoff. It goes to the debugger's
// output instead.
void SetSessionEnding(bool ending);
bool SessionEnding();

}  // namespace wortwise
