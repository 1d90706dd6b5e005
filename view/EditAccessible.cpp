#include "view/EditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace wortwise {

namespace {

// Where each segment of the kind starts, in order; the first at 0. A character is a grapheme (a
// letter and its accents, a surrogate pair); a word runs from its first character to the next
// word's (the blanks and signs after it included), as readers expect of a word-start boundary.
std::vector<int> SegmentStarts(const QString& text, QAccessible::TextBoundaryType boundary) {
  const int length = static_cast<int>(text.size());
  std::vector<int> starts;
  if (length == 0) return starts;
  starts.push_back(0);
  QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
  bool words = false;
  switch (boundary) {
    case QAccessible::CharBoundary:
      break;
    case QAccessible::WordBoundary:
      type = QTextBoundaryFinder::Word;
      words = true;
      break;
    case QAccessible::SentenceBoundary:
      type = QTextBoundaryFinder::Sentence;
      break;
    default:  // a line, a paragraph, the whole text: one box, one line
      return starts;
  }
  QTextBoundaryFinder finder(type, text);
  // The finder only moves on, and stops at the end: one pass over the text.
  for (qsizetype at = finder.toNextBoundary(); at > starts.back() && at < length;
       at = finder.toNextBoundary()) {
    if (!words || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
      starts.push_back(static_cast<int>(at));
    }
  }
  return starts;
}

bool IsLineLike(QAccessible::TextBoundaryType boundary) {
  return boundary != QAccessible::CharBoundary && boundary != QAccessible::WordBoundary;
}

}  // namespace

QString TextSegment(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                    TSegmentAt where, int* start_offset, int* end_offset) {
  *start_offset = *end_offset = -1;
  const int length = static_cast<int>(text.size());
  if (offset == -1) offset = length;  // a reader's way of saying the end
  if (offset < 0 || offset > length) return {};
  const std::vector<int> starts = SegmentStarts(text, boundary);
  const int count = static_cast<int>(starts.size());
  // The segment holding the offset; at the end of the text, the line still stands there, but a
  // character or a word lies beyond the last one (index count).
  int index = count;
  if (offset < length) {
    index =
        static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) -
        1;
  } else if (IsLineLike(boundary) && count > 0) {
    index = count - 1;
  }
  if (where == TSegmentAt::kBefore) --index;
  if (where == TSegmentAt::kAfter) ++index;
  if (index < 0 || index >= count) {
    // An empty box is one empty line.
    if (where == TSegmentAt::kAt && length == 0 && IsLineLike(boundary)) {
      *start_offset = *end_offset = 0;
    }
    return {};
  }
  *start_offset = starts[index];
  *end_offset = index + 1 < count ? starts[index + 1] : length;
  return text.mid(*start_offset, *end_offset - *start_offset);
}

TEditAccessible::TEditAccessible(QLineEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QLineEdit* TEditAccessible::Edit() const { return static_cast<QLineEdit*>(widget()); }

void TEditAccessible::Write(const QString& text) {
  // The box's own change report makes this the user's edit (and keeps a result's figure).
  Edit()->setText(text);
}

QString TEditAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return Edit()->text();
  return QAccessibleWidget::text(t);
}

void TEditAccessible::setText(QAccessible::Text t, const QString& text) {
  if (t != QAccessible::Value) return QAccessibleWidget::setText(t, text);
  Write(text);
}

QAccessible::State TEditAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = true;
  state.readOnly = Edit()->isReadOnly();
  state.selectableText = true;
  return state;
}

void* TEditAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (t == QAccessible::EditableTextInterface) {
    return static_cast<QAccessibleEditableTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(t);
}

QString TEditAccessible::text(int start_offset, int end_offset) const {
  const QString text = Edit()->text();
  start_offset = std::clamp(start_offset, 0, static_cast<int>(text.size()));
  end_offset = end_offset < 0 ? static_cast<int>(text.size())
                              : std::clamp(end_offset, start_offset, static_cast<int>(text.size()));
  return text.mid(start_offset, end_offset - start_offset);
}

int TEditAccessible::characterCount() const { return static_cast<int>(Edit()->text().size()); }

QString TEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                      int* start_offset, int* end_offset) const {
  return TextSegment(Edit()->text(), offset, boundary, TSegmentAt::kAt, start_offset, end_offset);
}

QString TEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* start_offset, int* end_offset) const {
  return TextSegment(Edit()->text(), offset, boundary, TSegmentAt::kBefore, start_offset,
                     end_offset);
}

QString TEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                         int* start_offset, int* end_offset) const {
  return TextSegment(Edit()->text(), offset, boundary, TSegmentAt::kAfter, start_offset,
                     end_offset);
}

// A box's text has one look throughout: one run, from its start to its end, which a reader joins
// into the whole figure.
QString TEditAccessible::attributes(int offset, int* start_offset, int* end_offset) const {
  const int length = characterCount();
  if (offset == -1) offset = length;
  if (offset < 0 || offset > length) {
    *start_offset = *end_offset = -1;
    return {};
  }
  *start_offset = 0;
  *end_offset = length;
  return {};
}

int TEditAccessible::cursorPosition() const { return Edit()->cursorPosition(); }

void TEditAccessible::setCursorPosition(int position) { Edit()->setCursorPosition(position); }

int TEditAccessible::selectionCount() const { return Edit()->hasSelectedText() ? 1 : 0; }

void TEditAccessible::selection(int selection_index, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = 0;
  if (selection_index != 0 || !Edit()->hasSelectedText()) return;
  *start_offset = Edit()->selectionStart();
  *end_offset = Edit()->selectionEnd();
}

void TEditAccessible::addSelection(int start_offset, int end_offset) {
  setSelection(0, start_offset, end_offset);
}

void TEditAccessible::removeSelection(int selection_index) {
  if (selection_index == 0) Edit()->deselect();
}

void TEditAccessible::setSelection(int selection_index, int start_offset, int end_offset) {
  if (selection_index != 0) return;
  Edit()->setSelection(start_offset, end_offset - start_offset);
}

// Where a character stands on screen: measured from the caret, which the box places itself,
// its scrolling included, by the widths of the characters between the two.
QRect TEditAccessible::characterRect(int offset) const {
  const QString text = Edit()->text();
  if (offset < 0 || offset >= text.size()) return {};
  const QFontMetrics metrics(Edit()->font());
  const QRect caret = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const int cursor = Edit()->cursorPosition();
  const int x = (caret.left() + caret.right() + 1) / 2 +
                metrics.horizontalAdvance(text.left(offset)) -
                metrics.horizontalAdvance(text.left(cursor));
  const QRect rect(x, caret.top(), metrics.horizontalAdvance(text.mid(offset, 1)), caret.height());
  return QRect(Edit()->mapToGlobal(rect.topLeft()), rect.size());
}

// The character under the point. The box gives the caret position nearest to it, which in a
// character's right half is the one after it.
int TEditAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint local = Edit()->mapFromGlobal(point);
  if (!Edit()->rect().contains(local)) return -1;
  const int offset = Edit()->cursorPositionAt(local);
  if (offset > 0 && !characterRect(offset).contains(point) &&
      characterRect(offset - 1).contains(point)) {
    return offset - 1;
  }
  return offset;
}

void TEditAccessible::scrollToSubstring(int start_index, int end_index) {
  Edit()->setCursorPosition(end_index);
  Edit()->setCursorPosition(start_index);
}

void TEditAccessible::deleteText(int start_offset, int end_offset) {
  replaceText(start_offset, end_offset, {});
}

void TEditAccessible::insertText(int offset, const QString& text) {
  replaceText(offset, offset, text);
}

void TEditAccessible::replaceText(int start_offset, int end_offset, const QString& text) {
  QString now = Edit()->text();
  const int length = static_cast<int>(now.size());
  start_offset = std::clamp(start_offset, 0, length);
  end_offset = std::clamp(end_offset, start_offset, length);
  Write(now.replace(start_offset, end_offset - start_offset, text));
}

}  // namespace wortwise
