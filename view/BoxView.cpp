#include "view/BoxView.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>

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
  line_.setProperty(kCueShown, cue);
  if (!cue) return;
  // An ellipsis over the end of what shows, on a pixel of the box's own background: the last
  // character showing, cut at the edge, is what it covers.
  const QString ellipsis(QChar(0x2026));
  const int width = metrics.horizontalAdvance(ellipsis) + 1;
  QRect mark = room;
  mark.setLeft(room.right() + 1 - width);
  QPainter painter(&line_);
  // The line edit paints its text into its margin too, up to its contents' edge.
  painter.fillRect(mark.adjusted(0, 0, kLineEditMargin, 0), line_.palette().brush(QPalette::Base));
  painter.setPen(line_.palette().color(QPalette::Text));
  painter.setFont(line_.font());
  painter.drawText(mark, Qt::AlignRight | Qt::AlignVCenter, ellipsis);
}

bool ShowedMoreCue(const QLineEdit& line) { return line.property(kCueShown).toBool(); }

}  // namespace wortwise
