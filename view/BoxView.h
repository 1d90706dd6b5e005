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

  // Leaving the box for another of its window returns its view to the start.
  void FocusOut(Qt::FocusReason reason);
  // Over the box as painted: the cue that more follows, in the box's own colours.
  void Paint();

 private:
  QLineEdit& line_;
};

// Whether the box's last paint showed the cue that more follows.
bool ShowedMoreCue(const QLineEdit& line);

}  // namespace wortwise
