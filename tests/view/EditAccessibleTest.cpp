#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <limits>
#include <string>

#include "view/EditAccessible.h"

namespace wortwise {
namespace {

// What a reader gets asked for a piece of a box's text: the segment, and where it lies.
struct SegmentCase {
  const char* what;
  const char* text;
  int offset;
  QAccessible::TextBoundaryType boundary;
  TSegmentAt where;
  const char* segment;
  int start, end;
};

constexpr auto kChar = QAccessible::CharBoundary;
constexpr auto kWord = QAccessible::WordBoundary;
constexpr auto kLine = QAccessible::LineBoundary;
constexpr auto kAt = TSegmentAt::kAt;
constexpr auto kBefore = TSegmentAt::kBefore;
constexpr auto kAfter = TSegmentAt::kAfter;

const SegmentCase kSegments[] = {
    {"the first character", "90", 0, kChar, kAt, "9", 0, 1},
    {"the last character", "90", 1, kChar, kAt, "0", 1, 2},
    {"no character past the end", "90", 2, kChar, kAt, "", -1, -1},
    {"the last character, before the end", "90", 2, kChar, kBefore, "0", 1, 2},
    {"nothing before the first character", "90", 0, kChar, kBefore, "", -1, -1},
    {"the character after", "90", 0, kChar, kAfter, "0", 1, 2},
    {"nothing after the last character", "90", 1, kChar, kAfter, "", -1, -1},
    {"a letter with its accent is one character", "e\u0301x", 0, kChar, kAt, "e\u0301", 0, 2},
    {"a figure is one word", "21.2103204316518", 5, kWord, kAt, "21.2103204316518", 0, 16},
    {"no word past the end (the query that hung)", "21.2103204316518", 16, kWord, kAt, "", -1, -1},
    {"the last word, before the end", "21.2103204316518", 16, kWord, kBefore, "21.2103204316518", 0,
     16},
    {"a word takes the blanks after it", "ab cd", 1, kWord, kAt, "ab ", 0, 3},
    {"the word after", "ab cd", 1, kWord, kAfter, "cd", 3, 5},
    {"the line at the start", "1.050", 0, kLine, kAt, "1.050", 0, 5},
    {"the line at the end, where the caret stands after typing", "1.050", 5, kLine, kAt, "1.050", 0,
     5},
    {"the end said as -1", "1.050", -1, kLine, kAt, "1.050", 0, 5},
    {"one line, nothing before it", "1.050", 3, kLine, kBefore, "", -1, -1},
    {"one line, nothing after it", "1.050", 3, kLine, kAfter, "", -1, -1},
    {"an empty box is an empty line", "", 0, kLine, kAt, "", 0, 0},
    {"an empty box has no character", "", 0, kChar, kAt, "", -1, -1},
    {"an offset past the end", "1.050", 6, kLine, kAt, "", -1, -1},
    {"a negative offset", "1.050", -2, kChar, kAt, "", -1, -1},
};

TEST(EditAccessibleTest, EachSegmentOfABoxsText) {
  for (const SegmentCase& c : kSegments) {
    SCOPED_TRACE(c.what);
    int start = -2, end = -2;
    const QString got =
        TextSegment(QString::fromUtf8(c.text), c.offset, c.boundary, c.where, &start, &end);
    EXPECT_EQ(got.toStdString(), c.segment);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

// A long text answers every query in one pass; 40,000 characters is what a box may be restored
// with.
TEST(EditAccessibleTest, TheWordAtTheEndOfALongTextAnswers) {
  const QString text(40000, u'7');
  int start = 0, end = 0;
  EXPECT_TRUE(TextSegment(text, 40000, kWord, kAt, &start, &end).isEmpty());
  EXPECT_EQ(TextSegment(text, 40000, kWord, kBefore, &start, &end).size(), 40000);
}

// Where a reader finds each character on screen, and which character it finds at a point, agree
// with each other and with where the box draws its text, scrolled or not.
TEST(EditAccessibleTest, CharactersStandWhereTheBoxDrawsThem) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  edit->setGeometry(10, 10, 60, 24);
  edit->setText("21.2103204316518");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  TEditAccessible accessible(edit);
  for (const int cursor : {0, 16}) {  // from the start, and scrolled to the end
    SCOPED_TRACE(cursor);
    edit->setCursorPosition(cursor);
    const QRect box(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    int previous_left = std::numeric_limits<int>::min();
    for (int i = 0; i < 16; ++i) {
      const QRect character = accessible.characterRect(i);
      ASSERT_FALSE(character.isEmpty()) << i;
      EXPECT_GT(character.left(), previous_left) << i;
      previous_left = character.left();
      if (box.contains(character.center())) {
        EXPECT_EQ(accessible.offsetAtPoint(character.center()), i) << i;
      }
    }
    EXPECT_TRUE(accessible.characterRect(16).isEmpty());
    EXPECT_EQ(accessible.offsetAtPoint(box.topLeft() - QPoint(5, 5)), -1);
  }
}

}  // namespace
}  // namespace wortwise
