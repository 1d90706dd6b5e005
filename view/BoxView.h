#pragma once

#include <Qt>

class QLineEdit;

namespace wortwise {

// What a box shows of a text too long for it, as the controls' rule has it (TBoxMoment): from
// its first character while it has no focus, with a cue at its right edge while more follows.
// A line edit calls these after its own handling of the same event.
class TBoxView {
 public:
  explicit TBoxView(QLineEdit& line) : line_(line) {}

  // Leaving the box returns its view to the start. A window that goes inactive takes the focus
  // from its box only for a while: the selection and the caret come back with the window.
  void FocusOut(Qt::FocusReason reason);
  void FocusIn(Qt::FocusReason reason);
  // Over the box as painted: the cue that more follows, in the box's own colours.
  void Paint();

 private:
  QLineEdit& line_;
  bool kept_ = false;  // a selection waits for the window to come back
  int kept_start_ = 0, kept_length_ = 0, kept_cursor_ = 0;
};

// Whether the box's last paint showed the cue that more follows.
bool ShowedMoreCue(const QLineEdit& line);

}  // namespace wortwise
