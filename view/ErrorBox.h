#pragma once

#include <string>

namespace wortwise {

// The error box every escaped error is shown in: the critical icon, one OK
// button, the caption and text given. Application-modal: the program's other
// windows take no input while it is up, and the window that was active before
// is made active again once it is closed.
void ShowErrorBox(const std::string& caption, const std::string& text);

// Lets go of any mouse or keyboard grab, so that the error box gets the input.
void ReleaseCapture();

// Makes the application show its escaped errors in the error box.
void InstallErrorBox();

}  // namespace wortwise
