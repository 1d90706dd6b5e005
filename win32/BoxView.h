#pragma once

#include <windows.h>

namespace wortwise {

// What an EDIT box shows of a text too long for it, as the controls' rule has it (TBoxMoment):
// from its first character while it has no focus, with a cue at its right edge while more
// follows. A box's window procedure passes its messages through here to the EDIT's own
// (`edit_proc`).
LRESULT BoxViewProc(HWND box, UINT message, WPARAM w, LPARAM l, WNDPROC edit_proc);
// Shows the box's text from its first character, the caret there and nothing selected.
void ViewFromStart(HWND box);
// Whether the box's last paint showed the cue that more follows.
bool ShowedMoreCue(HWND box);

// A label that overlaps the frame of a group box beside it (the layout's footer runs one pixel
// into the frame above it) goes behind the group box and leaves it the pixels they share: the
// frame is drawn whole, and the label's text, which begins below its cell's top row, too. For
// every label among the children of `window`, at any depth.
void LabelsBehindFrames(HWND window);

}  // namespace wortwise
