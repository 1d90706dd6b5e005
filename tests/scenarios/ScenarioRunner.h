#pragma once

// Runs a row of the window scenario table against a real window. What differs between the two
// windows is only how a thing is done to them: each suite gives a driver that does it with its
// platform's key strokes and messages; the runner does the rest, the same for both.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/WortwiseForm.h"
#include "tests/scenarios/WindowScenarios.h"

namespace wortwise::scenarios {

// An error box as it was seen while it was up.
struct SeenError {
  std::string caption;
  std::string text;
};

class TWindowDriver {
 public:
  virtual ~TWindowDriver() = default;

  // Gives the form its window, shows it and makes it active; the first box in the tab order has
  // the focus.
  virtual void Open(TFormWortwiseMain& form) = 0;
  // Takes the window away (before the form goes), closed or not.
  virtual void Destroy() = 0;
  // Whether the window has been closed.
  virtual bool Closed() = 0;

  // What the box's window shows.
  virtual std::string Shown(const std::string& box) = 0;
  // Whether the box's window shows its text from the first character, as its window reports
  // where that character stands.
  virtual bool ShowsFromStart(const std::string& box) = 0;
  // Whether the box, painted now, shows the cue that more follows.
  virtual bool ShowsMoreCue(const std::string& box) = 0;
  // A length of the layout in the window's pixels.
  virtual int Scaled(int layout_pixels) = 0;
  // Asks for the window's outer size, in pixels; returns once the window has taken the size
  // it allows.
  virtual void Resize(int width, int height) = 0;
  // The window's outer size, frame included.
  virtual Size OuterSize() = 0;
  // A control's left edge in the window's client area, and its width; in pixels.
  virtual std::pair<int, int> Column(const std::string& control) = 0;
  // The name of the box that has the focus; "(none)" when no box has it.
  virtual std::string Focused() = 0;

  virtual void Focus(const std::string& box) = 0;
  // Selects characters `from` to `to` (-1: to the end) of the focused box.
  virtual void Select(int from, int to) = 0;
  // Types each character of `text` as its own key stroke into the focused box.
  virtual void Type(const std::string& text) = 0;
  virtual void SetClipboard(const std::string& text) = 0;
  virtual std::string Clipboard() = 0;
  // The key strokes of Act: Ctrl+V, Ctrl+Z, Delete, Backspace, Ctrl+X, Ctrl+C, Tab, Shift+Tab.
  virtual void Key(Act act) = 0;
  virtual void WriteFromOutside(const std::string& box, const std::string& text) = 0;
  // The platform's notice that the system's settings changed, taken by the window; returns once
  // the window has read the decimal separator again.
  virtual void SettingsChange() = 0;
  // The user's close: the window's close button.
  virtual void Close() = 0;
  // The end of the user's session, as the platform tells the program of it; returns once the
  // window has closed.
  virtual void EndSession() = 0;
  // `during` runs once, while the next error box is up.
  virtual void WhileNextErrorIsUp(std::function<void()> during) = 0;

  // The error boxes shown since the window was made; each one's look (icon, buttons, owner) the
  // driver checks itself.
  virtual std::vector<SeenError> Errors() = 0;
  virtual void ForgetErrors() = 0;
};

// Runs the row: the store as the row has it, the form made and its window opened through the
// driver, the steps, then every check.
void RunScenario(const Scenario& scenario, TWindowDriver& driver);

}  // namespace wortwise::scenarios
