#pragma once

#include <QAccessibleWidget>
#include <QString>

class QLineEdit;

namespace wortwise {

// What a screen reader reads of a box: its name and description (the widget's), its figure,
// and the text interface a reader walks the figure with. Written here rather than taken from
// the toolkit's line edit, whose answers a reader cannot use whole: with Qt 6.4 its attribute
// runs are empty, so a reader that joins them drops the last character, and asking for the word
// at the end of the text never returns (the event loop spins, no signal gets through and
// nothing typed since the start can be saved any more).
//
// Every answer is worked out in one pass over the text, so every query ends.
class TEditAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit TEditAccessible(QLineEdit* edit);

  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text t, const QString& text) override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType t) override;

  // The text interface.
  QString text(int start_offset, int end_offset) const override;
  int characterCount() const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                       int* end_offset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                           int* end_offset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                          int* end_offset) const override;
  QString attributes(int offset, int* start_offset, int* end_offset) const override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  int selectionCount() const override;
  void selection(int selection_index, int* start_offset, int* end_offset) const override;
  void addSelection(int start_offset, int end_offset) override;
  void removeSelection(int selection_index) override;
  void setSelection(int selection_index, int start_offset, int end_offset) override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start_index, int end_index) override;

  // The editable text interface: each edit is the user's, as typing is.
  void deleteText(int start_offset, int end_offset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int start_offset, int end_offset, const QString& text) override;

 private:
  QLineEdit* Edit() const;
  // Puts a text in the box as an edit of the user's; a result box takes none.
  void Write(const QString& text);
};

// Which of the text's segments of one kind holds an offset. Segments tile the text: characters,
// words (each with the blanks after it), and one sentence, line or paragraph for a one-line box.
// Past the text there is no character or word, but the line (sentence, paragraph) still ends
// there, as a caret after the last character stands on it. A segment that is not there is
// empty, with both offsets -1.
enum class TSegmentAt { kBefore, kAt, kAfter };
QString TextSegment(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                    TSegmentAt where, int* start_offset, int* end_offset);

}  // namespace wortwise
