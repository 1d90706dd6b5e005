#include "view/BoxView.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "controls/Controls.h"

namespace wortwise {

namespace {

constexpr int kLineEditMargin = 2;

// Where a line edit lays out its text: its contents inside the frame, less its text margins
// and the two pixels a side the line edit keeps free of text.
QRect TextRoom(const QLineEdit& line) {
  QStyleOptionFrame option;
  option.initFrom(&line);
  option.rect = line.rect();
  option.lineWidth =
      line.hasFrame() ? line.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &line) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (line.isReadOnly()) option.state |= QStyle::State_ReadOnly;
  return line.style()
      ->subElementRect(QStyle::SE_LineEditContents, &option, &line)
      .marginsRemoved(line.textMargins())
      .adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
}

constexpr const char* kCueShown = "wortwiseMoreCue";

}  // namespace

void TBoxView::FocusOut(Qt::FocusReason reason) {
  // A window that goes inactive (another program's, the error box) or a menu of the box's own
  // takes the focus only for a while: it comes back to the box as the box was, selection and
  // caret, as the box still is its window's focus.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  if (ViewReturnsToStart(TBoxMoment::kLeft)) line_.setCursorPosition(0);
}

void TBoxView::Paint() {
  const QRect room = TextRoom(line_);
  const QFontMetrics metrics = line_.fontMetrics();
  const bool focused = line_.hasFocus() || line_.window()->focusWidget() == &line_;
  const bool cue =
      ShowsMoreCue(focused, metrics.horizontalAdvance(line_.displayText()), room.width());
  if (ShowedMoreCue(line_) != cue) line_.setProperty(kCueShown, cue);
  if (!cue) return;
  // Three dots at the end of what shows, on the box's own background from the end of the last
  // character that shows whole: no stray part of one cut at the edge reads as a digit. Drawn,
  // not set in the font: a sans face's ellipsis is as wide as two digits, which the narrow
  // boxes cannot spare. A dot is a pixel at the layout's size, and grows with the font.
  const int dot = std::max(1, static_cast<int>(std::lround(metrics.height() / 13.0)));
  const int cue_left = room.right() + 1 - 5 * dot;
  const QString text = line_.displayText();
  int shown = 0;
  for (qsizetype n = 1; n <= text.size(); ++n) {
    const int width = metrics.horizontalAdvance(text.left(n));
    if (room.left() + width >= cue_left - dot) break;
    shown = width;
  }
  QPainter painter(&line_);
  // The line edit paints its text into its margin too, up to its contents' edge; above and
  // below, it keeps a pixel free of text, where a style shades the frame's inside.
  painter.fillRect(QRect(QPoint(room.left() + shown, room.top() + 1),
                         QPoint(room.right() + kLineEditMargin, room.bottom() - 1)),
                   line_.palette().brush(QPalette::Base));
  // On the text's base line, where the line edit sets it: centred in its room.
  const int top = room.top() + (room.height() - metrics.height() + 1) / 2;
  const int base = top + metrics.ascent();
  for (int i = 0; i < 3; ++i) {
    painter.fillRect(cue_left + 2 * i * dot, base - dot, dot, dot,
                     line_.palette().color(QPalette::Text));
  }
}

bool ShowedMoreCue(const QLineEdit& line) { return line.property(kCueShown).toBool(); }

}  // namespace wortwise
