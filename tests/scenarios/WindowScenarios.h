#pragma once

// One table of what is done to the window and what must come of it. The Qt window's suite
// (tests/view/WindowScenarioTest.cpp, on a real X display) and the Windows window's
// (tests/win32/WindowTest.cpp, under Wine) both drive their real window through every row of it,
// each with the key strokes and messages of its platform; neither has a table of its own for
// what the rows cover.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "registry/Registry.h"

namespace wortwise::scenarios {

// One thing the user, another program or the program's own code does.
enum class Act {
  kTypeOver,          // `box` focused, all of its text selected, `text` typed key by key
  kType,              // `text` typed key by key into the focused box, at its caret or selection
  kSelect,            // `box` focused, its characters `from` to `to` selected (to -1: to the end)
  kPaste,             // the clipboard holds `text`, pasted into the focused box with Ctrl+V
  kUndo,              // Ctrl+Z in the focused box
  kDelete,            // the Delete key in the focused box
  kBackspace,         // the Backspace key in the focused box
  kCut,               // Ctrl+X in the focused box
  kCopy,              // Ctrl+C in the focused box; what the clipboard then holds is recorded
  kTab,               // Tab; the box that takes the focus is recorded
  kShiftTab,          // Shift+Tab; the same
  kAssign,            // the program's code assigns `text` to `box`
  kWriteFromOutside,  // another program (automation, a screen reader) writes `text` into `box`
  kSettingsChange,    // the system says its settings changed: the separator is read again
  kClose,             // the user closes the window
  kEndSession,        // the user's session ends (a logout)
  kEndSessionAtNextError,  // the session ends while the next error box is up
  kResize,  // the window is made `from` x `to` pixels of the layout, frame included, if it allows
};

struct Step {
  Act act;
  std::string box;  // kTypeOver, kSelect, kAssign, kWriteFromOutside
  std::string text;
  int from = 0, to = -1;  // kSelect; kResize: width and height
};

// A value in the store, by the box it belongs to (its key and value name are the window's own).
struct Stored {
  std::string box;
  RegistryType type = RegistryType::String;
  std::string data;
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

inline void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << "x" << size.height;
}

struct BoxText {
  std::string box;
  std::string text;
};

// How often a box's change event ran.
struct Fired {
  std::string box;
  int times;
};

// What the close handler does: the form's own (saves the figures), or one a row puts in place.
enum class CloseHandler { kFormsOwn, kRefuses, kFails };

struct Scenario {
  std::string what;
  // The store before the start; the window's other values are not there.
  std::vector<Stored> stored;
  // The program's decimal separator when the window is made.
  char separator = '.';
  CloseHandler close_handler = CloseHandler::kFormsOwn;
  std::vector<Step> steps;

  // After every step, each box's window shows exactly what its model holds. At the end:
  std::vector<BoxText> shown;               // these boxes hold these texts
  std::vector<std::string> errors;          // the error boxes, in order (all captioned "Wortwise")
  std::optional<std::vector<Fired>> fired;  // the change events the steps ran; unnamed: none
  std::vector<std::string> focused;         // the box focused after each Tab or Shift+Tab
  std::vector<std::string> copied;          // the clipboard after each copy
  std::vector<Size> sizes;  // the window's outer size after each resize, in pixels of the layout
  // Every box without the focus shows its text from the first character, after every step. At
  // the end, the cue that more follows shows on the first boxes and not on the second:
  std::vector<std::string> cued, uncued;
  // Controls that stand in one column: the same left edge and width.
  std::vector<std::vector<std::string>> columns;
  bool closed = false;              // the window is closed
  std::vector<BoxText> remembered;  // what the store then holds, as text values
  // Where the platforms' outcome may differ, and why. No other difference is allowed.
  std::string differs;
};

// The rows.
const std::vector<Scenario>& WindowScenarios();

// The caption of every error box.
inline constexpr const char* kErrorCaption = "Wortwise";

// A row's name as GoogleTest takes it: letters and digits only.
std::string ScenarioName(const Scenario& scenario);
// How GoogleTest shows a row: by what it is.
void PrintTo(const Scenario& scenario, std::ostream* out);

}  // namespace wortwise::scenarios
