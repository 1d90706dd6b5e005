#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/Controls.h"
#include "controls/WidthStretch.h"
#include "win32/FontsAndColours.h"

namespace wortwise {

class TWin32Peer;
class TFormPeer;
class TEditPeer;
class TLabelPeer;

// Gives a form model and every control on it a window of its own: the form a
// top-level window, group boxes BUTTON group boxes, labels STATIC, edit boxes
// EDIT. The models stay the truth: the windows show what the models hold, and
// an edit box's change notification (EN_CHANGE) tells its model of every
// change the user makes to its text; a result box puts its figure back
// whatever another program writes into it. A paste into an input box keeps what
// comes before the pasted text's first line break. Each edit box's hint is
// its tooltip, and names it for screen readers through a hidden label just
// before it.
//
// Texts are single-byte texts of the system's ANSI code page all the way:
// the windows are ANSI windows, made, subclassed, read and written with the
// A functions. A window that cannot be made is an error (std::runtime_error)
// the constructor throws, having taken down what it made.
//
// The window must be destroyed before the form it shows.
class TFormWindow {
 public:
  // Lays the form out for `dots_per_inch`; 0 takes the resolution of the
  // screen the window opens on. The layout itself is designed at 96.
  explicit TFormWindow(TForm& form, int dots_per_inch = 0);
  ~TFormWindow();
  TFormWindow(const TFormWindow&) = delete;
  TFormWindow& operator=(const TFormWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  // The window of the control of that name; null when there is none.
  HWND ControlHandle(std::string_view name) const;
  // The tooltip window that shows the boxes' hints; made when the window is
  // first shown, once it has been painted.
  HWND Tooltip() const { return tooltip_; }

  int DotsPerInch() const { return dpi_; }
  // A length of the design, in pixels at the window's resolution.
  int Scaled(int design_pixels) const;

  // Shows the form: its controls get their windows (in the model's sense),
  // then the window appears and the first box in the tab order takes the
  // focus; the first time, the window's icons and the boxes' hints come last.
  void Show(int show_command = SW_SHOWNORMAL);
  // Whether the window has been closed (by the user, or as the session ends).
  bool Closed() const { return closed_; }
  // Runs once the window has closed.
  void SetOnClosed(std::function<void()> on_closed) { on_closed_ = std::move(on_closed); }
  // The program ends with the window still open (a quit that another program
  // posted ended the message loop): the figures are saved as at the end of
  // the session, with no box to hold up the end.
  void CloseAtExit() { EndSession(); }

  // The window's keyboard handling (Tab, Shift+Tab) for a message taken from
  // the queue; false when the message is not for this window, or not a key
  // the window handles itself. The mouse's messages are passed on to the
  // tooltip on the way, for the boxes' hints.
  bool PreTranslate(MSG& message);

 private:
  friend class TWin32Peer;
  friend class TFormPeer;
  friend class TEditPeer;
  friend class TLabelPeer;
  static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l);
  // WM_COMMAND and the colour requests of the children, whichever of the
  // windows they reach first.
  bool ChildMessage(UINT message, WPARAM w, LPARAM l, LRESULT& result);
  void Build(TControl& control, HWND parent);
  // What the destructor does: the models forget their peers, the windows go.
  void TakeDown();
  void CloseRequested();
  void EndSession();
  void DpiChanged(int dpi, const RECT* suggested);
  // The controls placed again for a client area `client_width` pixels wide.
  void Stretch(int client_width);
  void AfterFirstFrame();
  TWin32Peer* PeerOf(HWND hwnd) const;
  // The font that shows `font` at the window's resolution.
  HFONT FontFor(const TFont& font);
  // The width of `text` in `font` at the window's resolution, in pixels.
  int TextWidth(const TFont& font, const std::string& text);
  LRESULT EraseBackground(HWND hwnd, HDC dc, TColor color);

  TForm& form_;
  int dpi_ = 96;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND focus_ = nullptr;  // the box that had the focus when the window went inactive
  std::vector<std::unique_ptr<TWin32Peer>> peers_;
  TWidthStretch stretch_;
  TFontsAndBrushes fonts_and_brushes_;
  std::function<void()> on_closed_;
  bool closed_ = false;
  bool painted_once_ = false;  // Show has run once
};

// A control's window id: fixed by its place among its owner's components, so
// that a program that drives the window from outside finds a box by name.
int ControlId(const TComponent& control);

// Runs the message loop until WM_QUIT; returns its exit code.
int RunMessageLoop();
// Processes every message waiting in the queue the way the loop does, then
// returns. The window tests use it after posting key strokes.
void ProcessPendingMessages();

}  // namespace wortwise
